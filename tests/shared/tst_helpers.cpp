/*
 * Checks small shared helpers: the problem value, the mint colour, opening a URL and the shared
 * network client. The URL test registers a catcher in place of the desktop for two schemes, opens
 * a text and then looks at what the catcher received.
 */
#include "shared/Colors.h"
#include "shared/Network.h"
#include "shared/Problem.h"
#include "shared/Urls.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

// Stands in for the desktop's URL opener for the schemes the tests register.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls its handler by name through the meta-object, so this must stay a slot
    // taking one QUrl, with the name given to setUrlHandler.
    void open(const QUrl &url) { opened.append(url); }
};

class HelpersTest : public QObject
{
    Q_OBJECT

private slots:
    void problemCarriesTheTextAsDescription();
    void mintIsTheSharedGreen();
    void openURL_data();
    void openURL();
    void networkIsOneClientWithATimeout();
};

void HelpersTest::problemCarriesTheTextAsDescription()
{
    const Problem p = problem(u"Spotify search is busy."_s);
    QCOMPARE(p.description, u"Spotify search is busy."_s);
    QCOMPARE(p.domain, u"Quillo"_s);
    QCOMPARE(p.code, 1);
}

void HelpersTest::mintIsTheSharedGreen()
{
    const QColor c = mint();
    // QColor stores channels as integers, so 0.40 may not come back exactly; the channels are
    // compared in whole hundredths.
    QCOMPARE(qRound(c.redF() * 100), 40);
    QCOMPARE(qRound(c.greenF() * 100), 94);
    QCOMPARE(qRound(c.blueF() * 100), 65);
    QCOMPARE(c.alphaF(), 1.0f);
}

void HelpersTest::openURL_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("opened");

    QTest::newRow("bare scheme") << u"spotify:"_s << u"spotify:"_s;
    QTest::newRow("search with an encoded query") << u"spotify:search:a%20b"_s << u"spotify:search:a%20b"_s;
    QTest::newRow("https page") << u"https://example.test/dashboard"_s << u"https://example.test/dashboard"_s;
    QTest::newRow("empty text") << QString() << QString();
    // The raw space must make the text invalid, not be quietly turned into %20 as Qt's tolerant
    // parsing would.
    QTest::newRow("not a URL: raw space") << u"spotify:search:a b"_s << QString();
    QTest::newRow("not a URL: no scheme") << u"just words"_s << QString();
}

void HelpersTest::openURL()
{
    QFETCH(QString, text);
    QFETCH(QString, opened);

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"spotify"_s, &catcher, "open");
    QDesktopServices::setUrlHandler(u"https"_s, &catcher, "open");
    ::openURL(text);
    // Handlers hold for the whole process, so they go before the checks, which leave the method at
    // the first failure.
    QDesktopServices::unsetUrlHandler(u"spotify"_s);
    QDesktopServices::unsetUrlHandler(u"https"_s);

    if (opened.isEmpty()) {
        QVERIFY(catcher.opened.isEmpty());
    } else {
        QCOMPARE(catcher.opened.size(), 1);
        // The default form of toString() would decode %20 to a space and hide a change in the
        // encoding.
        QCOMPARE(catcher.opened.first().toString(QUrl::FullyEncoded), opened);
    }
}

void HelpersTest::networkIsOneClientWithATimeout()
{
    QNetworkAccessManager &first = network();
    // Comparing addresses shows that both calls give the same object, not two set up alike.
    QCOMPARE(&network(), &first);
    QCOMPARE(first.transferTimeout(), 60'000);
}

QTEST_MAIN(HelpersTest)
#include "tst_helpers.moc"
