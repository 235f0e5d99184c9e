#include "PrintStatus.h"
#include "playback/PlayerStatus.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

class PlayerStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void parsesOnlyAWholeNumber_data();
    void parsesOnlyAWholeNumber();
    void readsSevenItems_data();
    void readsSevenItems();
    void ignoresRepliesOfAnotherShape_data();
    void ignoresRepliesOfAnotherShape();
};

void PlayerStatusTest::parsesOnlyAWholeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("number");
    const std::optional<double> none;
    QTest::newRow("decimal") << u"12.5"_s << std::optional(12.5);
    QTest::newRow("integer") << u"3600"_s << std::optional(3600.0);
    QTest::newRow("negative") << u"-3"_s << std::optional(-3.0);
    QTest::newRow("explicit plus") << u"+3"_s << std::optional(3.0);
    QTest::newRow("exponent") << u"1e3"_s << std::optional(1000.0);
    QTest::newRow("no leading digit") << u".5"_s << std::optional(0.5);
    QTest::newRow("no trailing digit") << u"5."_s << std::optional(5.0);
    QTest::newRow("leading space") << u" 12.5"_s << none;
    QTest::newRow("leading tab") << u"\t12.5"_s << none;
    QTest::newRow("leading line feed") << u"\n12.5"_s << none;
    QTest::newRow("leading vertical tab") << u"\v12.5"_s << none;
    QTest::newRow("leading form feed") << u"\f12.5"_s << none;
    QTest::newRow("leading carriage return") << u"\r12.5"_s << none;
    QTest::newRow("leading NUL") << QString(QChar(0)) + u"12.5"_s << none;
    QTest::newRow("trailing letter") << u"12.5a"_s << none;
    QTest::newRow("trailing space") << u"12.5 "_s << none;
    QTest::newRow("trailing NUL") << u"12.5"_s + QChar(0) << none;
    QTest::newRow("decimal comma") << u"12,5"_s << none;
    QTest::newRow("two signs") << u"+-3"_s << none;
    QTest::newRow("empty") << QString() << none;
    QTest::newRow("word") << u"abc"_s << none;
}

void PlayerStatusTest::parsesOnlyAWholeNumber()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, number);
    QCOMPARE(parseNumber(text), number);
}

void PlayerStatusTest::readsSevenItems_data()
{
    QTest::addColumn<QVariantList>("items");
    QTest::addColumn<PlayerStatus>("status");
    const QVariant missing;

    QTest::newRow("playing") << QVariantList{u"Song"_s, u"Band"_s, u"https://art/1"_s, true, u"12.5"_s,
        u"225000"_s, 64} << PlayerStatus{u"Song"_s, u"Band"_s, u"https://art/1"_s, true, 12.5, 225, 64};
    QTest::newRow("stopped") << QVariantList{QString(), QString(), QString(), false, u"0"_s, u"1000"_s, 37}
                             << PlayerStatus{u"Ready when you are"_s, QString(), QString(), false, 0, 1, 37};
    QTest::newRow("every item missing") << QVariantList{missing, missing, missing, missing, missing, missing,
        missing} << PlayerStatus{u"Ready when you are"_s, QString(), QString(), false, 0, 1, 50};
    QTest::newRow("short track") << QVariantList{u"S"_s, u"A"_s, QString(), true, u"0"_s, u"250"_s, 10}
                                 << PlayerStatus{u"S"_s, u"A"_s, QString(), true, 0, 1, 10};
    QTest::newRow("3600 ms") << QVariantList{u"S"_s, u"A"_s, QString(), true, u"0"_s, u"3600"_s, 10}
                             << PlayerStatus{u"S"_s, u"A"_s, QString(), true, 0, 3.6, 10};
    QTest::newRow("duration no number") << QVariantList{u"S"_s, u"A"_s, QString(), true, u"0"_s, u"long"_s,
        10} << PlayerStatus{u"S"_s, u"A"_s, QString(), true, 0, 1, 10};
    QTest::newRow("duration not a number") << QVariantList{u"S"_s, u"A"_s, QString(), true, u"0"_s, u"nan"_s,
        10} << PlayerStatus{u"S"_s, u"A"_s, QString(), true, 0, 1, 10};
    QTest::newRow("position with leading space") << QVariantList{u"S"_s, u"A"_s, QString(), true, u" 12.5"_s,
        u"225000"_s, 10} << PlayerStatus{u"S"_s, u"A"_s, QString(), true, 0, 225, 10};
    QTest::newRow("position followed by a letter") << QVariantList{u"S"_s, u"A"_s, QString(), true,
        u"12.5s"_s, u"225000"_s, 10} << PlayerStatus{u"S"_s, u"A"_s, QString(), true, 0, 225, 10};
    QTest::newRow("items of the wrong kind") << QVariantList{42, false, 7, u"true"_s, 12.5, 225000,
        u"64"_s} << PlayerStatus{u"Ready when you are"_s, QString(), QString(), false, 0, 1, 50};
    QTest::newRow("volume beyond 32 bits") << QVariantList{u"S"_s, u"A"_s, QString(), true, u"0"_s,
        u"225000"_s, qlonglong(1) << 40} << PlayerStatus{u"S"_s, u"A"_s, QString(), true, 0, 225, 50};
}

void PlayerStatusTest::readsSevenItems()
{
    QFETCH(QVariantList, items);
    QFETCH(PlayerStatus, status);
    const std::optional<PlayerStatus> read = PlayerStatus::read(ScriptReply{items});
    QVERIFY(read);
    QCOMPARE(*read, status);
}

void PlayerStatusTest::ignoresRepliesOfAnotherShape_data()
{
    QTest::addColumn<QVariantList>("items");
    QTest::newRow("six") << QVariantList{u"S"_s, u"A"_s, QString(), true, u"0"_s, u"1000"_s};
    QTest::newRow("eight") << QVariantList{u"S"_s, u"A"_s, QString(), true, u"0"_s, u"1000"_s, 50, 1};
    QTest::newRow("empty") << QVariantList{};
}

void PlayerStatusTest::ignoresRepliesOfAnotherShape()
{
    QFETCH(QVariantList, items);
    QVERIFY(!PlayerStatus::read(ScriptReply{items}));
}

QTEST_GUILESS_MAIN(PlayerStatusTest)
#include "tst_playerstatus.moc"
