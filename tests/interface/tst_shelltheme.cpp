/*
 * Runs a real panel against a fake Spotify and a local TLS server that serves two plain covers,
 * once with the desktop's animations on and once with them off. The test waits until the first
 * cover's colours have reached the shell, then switches to the second and notes, at each published
 * swatch, whether the shell's accent already equals the theme's. With less motion it must match at
 * once; with animations it must still lag and catch up later.
 */
#include "FakeSpotify.h"
#include "Panel.h"
#include "PngBytes.h"
#include "PortalSettings.h"
#include "TlsServer.h"
#include "desktop/ReducedMotion.h"
#include "playback/Player.h"
#include "theme/AlbumTheme.h"
#include "websearch/Account.h"
#include "websearch/Search.h"

#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The panel's colours follow the art that plays, eased unless the desktop asks for less motion.
class ShellThemeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void coloursFollowTheArt_data();
    void coloursFollowTheArt();
};

namespace {

// Milliseconds a wait may last before it fails; it ends as soon as its condition holds.
constexpr int patience = 10'000;

} // namespace

void ShellThemeTest::initTestCase()
{
    Panel::prepare();
    QSettings().clear();
}

void ShellThemeTest::cleanup()
{
    PortalSettings::stop();
}

void ShellThemeTest::coloursFollowTheArt_data()
{
    QTest::addColumn<bool>("animations");
    QTest::newRow("animated") << true;
    QTest::newRow("reduced motion") << false;
}

void ShellThemeTest::coloursFollowTheArt()
{
    QFETCH(bool, animations);
    PortalSettings portal;
    // The desktop's value says whether animations are enabled, the opposite of reduced(), hence
    // the negations further down.
    portal.values[{ReducedMotion::gnomeNamespace, ReducedMotion::gnomeKey}] = animations;
    QVERIFY(portal.start());

    TlsServer server;
    server.trustInThisProcess();
    server.setHandler([red = plainPng(QColor(200, 30, 30)), blue = plainPng(QColor(30, 60, 200))](
                          const HttpRequest &request) {
        if (request.path == "/red.png")
            return HttpReply{200, red, "image/png"};
        if (request.path == "/blue.png")
            return HttpReply{200, blue, "image/png"};
        return HttpReply{404, "none", "text/plain"};
    });
    const QString base = server.baseUrl().toString();

    FakeSpotify spotify;
    QVERIFY(spotify.start({{u"artUrl"_s, base + u"/red.png"_s}}));
    Player player;
    QTRY_VERIFY_WITH_TIMEOUT(player.available(), patience);
    Account account(QUrl(u"https://127.0.0.1:9"_s));
    Search search(&account, QUrl(u"https://127.0.0.1:9"_s));
    Panel panel(&player, &search);
    panel.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.view.get()));
    QQuickItem *shell = panel.shell();
    auto *theme = shell->findChild<AlbumTheme *>(u"theme"_s);
    auto *motion = shell->findChild<ReducedMotion *>(u"reducedMotion"_s);
    QTRY_COMPARE_WITH_TIMEOUT(motion->reduced(), !animations, patience);
    QTRY_VERIFY_WITH_TIMEOUT(!(theme->swatch() == AlbumSwatch::fallback()), patience);
    // The easing to red must be over before the switch, or a running animation would blur the
    // comparisons made for blue.
    QTRY_COMPARE_WITH_TIMEOUT(shell->property("accent").value<QColor>(), theme->accent(), patience);
    const QColor red = theme->accent();

    // What the panel shows at the moment each new swatch is published.
    QList<bool> atOnce;
    connect(theme, &AlbumTheme::swatchChanged, this,
        [&] { atOnce.append(shell->property("accent").value<QColor>() == theme->accent()); });
    QVERIFY(spotify.configure({{u"artUrl"_s, base + u"/blue.png"_s}}));
    // The fallback is ruled out as well, since its accent could differ from red without the blue
    // cover having arrived.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(theme->swatch() == AlbumSwatch::fallback()) && theme->accent() != red, patience);
    // An empty list would pass the next comparison without proving anything.
    QVERIFY(!atOnce.isEmpty());
    QCOMPARE(atOnce, QList<bool>(atOnce.size(), !animations));
    QTRY_COMPARE_WITH_TIMEOUT(shell->property("accent").value<QColor>(), theme->accent(), patience);
    QCOMPARE(shell->property("background").value<QColor>(), theme->background());
    QCOMPARE(panel.item(u"playButton"_s)->property("accent").value<QColor>(), theme->accent());
}

QTEST_MAIN(ShellThemeTest)
#include "tst_shelltheme.moc"
