/*
 * Checks encoded(), which keeps letters, marks and numbers of any script and writes every other
 * character as the percent-encoded bytes of its UTF-8 form. Text with an unpaired surrogate has no
 * valid UTF-8 form and gives an empty string.
 */
#include "shared/Encoding.h"

#include <QTest>

using namespace Qt::StringLiterals;

class EncodingTest : public QObject
{
    Q_OBJECT

private slots:
    void encodes_data();
    void encodes();
};

void EncodingTest::encodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ascii letters and digits") << u"abcXYZ019"_s << u"abcXYZ019"_s;
    QTest::newRow("space and hyphen") << u"a b-c"_s << u"a%20b%2Dc"_s;
    QTest::newRow("every unreserved URL character too") << u"._~"_s << u"%2E%5F%7E"_s;
    QTest::newRow("form delimiters") << u"&=+?/#%"_s << u"%26%3D%2B%3F%2F%23%25"_s;
    QTest::newRow("letters of other scripts") << u"Ωmégaß日本語"_s << u"Ωmégaß日本語"_s;
    QTest::newRow("combining mark stays") << u"e\u0301"_s << u"e\u0301"_s;
    QTest::newRow("digits of other scripts and number forms") << u"٣²Ⅻ"_s << u"٣²Ⅻ"_s;
    // « is U+00AB, in UTF-8 the two bytes C2 AB, so one character becomes two escapes.
    QTest::newRow("punctuation outside ASCII") << u"«»"_s << u"%C2%AB%C2%BB"_s;
    QTest::newRow("emoji outside the BMP") << u"a😀"_s << u"a%F0%9F%98%80"_s;
    // Like the emoji, this letter takes two UTF-16 units, so it must be classified by code point;
    // neither half is a letter alone.
    QTest::newRow("letter outside the BMP") << u"𝐀"_s << u"𝐀"_s;
    QTest::newRow("control and NUL") << QString(QChar(0)) + u"\n"_s << u"%00%0A"_s;
    QTest::newRow("unpaired high surrogate") << u"ab"_s + QChar(0xD83D) << QString();
    QTest::newRow("unpaired low surrogate") << QChar(0xDE00) + u"ab"_s << QString();
    // Both halves are there, but the low one comes first, so they form no pair.
    QTest::newRow("reversed pair") << QString(QChar(0xDE00)) + QChar(0xD83D) << QString();
}

void EncodingTest::encodes()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(encoded(text), expected);
}

QTEST_APPLESS_MAIN(EncodingTest)
#include "tst_encoding.moc"
