// Shows the panel against the fake Spotify and the test web services, in one of its states, and
// saves what it draws: quillo-preview full|tiny|settings|results|loading|unavailable|long-error|focus-light|
// focus-dark|rtl OUT.png [SECONDS]; the focus states show the keyboard's ring on the play button
// under a light and a dark album. Run inside
// scripts/session; the window stays up for a few seconds so the screen can be captured too.
#include "FakeSpotify.h"
#include "Panel.h"
#include "PngBytes.h"
#include "SpotifyServices.h"
#include "playback/Player.h"
#include "websearch/Account.h"
#include "websearch/Search.h"
#include "websearch/SecretStore.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQuickItem>
#include <QSettings>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A warm orange square with a darker disc: something with a clear colour for the swatch.
QByteArray art(QColor base, QColor disc)
{
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(base);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(disc);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(150, 150), 90, 90);
    // Ending here finishes the painting before the image is encoded.
    painter.end();
    return pngBytes(image);
}

QByteArray results(const QString &artBase)
{
    // Each entry is a name, its artists and how many cover images it gets. Between them they cover
    // a long name, several artists, no artist at all and no image at all.
    const QList<std::tuple<QString, QStringList, int>> songs{
        {u"Around the World"_s, {u"Daft Punk"_s}, 2},
        {u"One More Time"_s, {u"Daft Punk"_s}, 1},
        {u"Get Lucky (feat. Pharrell Williams and Nile Rodgers)"_s,
            {u"Daft Punk"_s, u"Pharrell Williams"_s, u"Nile Rodgers"_s}, 3},
        {u"Instant Crush"_s, {u"Daft Punk"_s, u"Julian Casablancas"_s}, 0},
        {u"Harder, Better, Faster, Stronger"_s, {}, 1},
    };
    QJsonArray items;
    int n = 0;
    for (const auto &[name, artists, images] : songs) {
        QJsonArray artistList;
        for (const QString &artist : artists)
            artistList.append(QJsonObject{{u"name"_s, artist}});
        QJsonArray imageList;
        // The two covers alternate from a start that shifts with the song: the first song (n = 0,
        // two images) lists art0 then art1, the second (n = 1, one image) lists art1, and the
        // third (n = 2, three images) lists art0, art1, art0.
        for (int i = 0; i < images; ++i)
            imageList.append(QJsonObject{{u"url"_s, artBase + u"/art%1.png"_s.arg((n + i) % 2)}});
        // Raised after the images are listed, so the covers count from 0 while the ids and URIs
        // start at id1.
        ++n;
        items.append(QJsonObject{{u"id"_s, u"id%1"_s.arg(n)}, {u"name"_s, name},
            {u"uri"_s, u"spotify:track:id%1"_s.arg(n)}, {u"artists"_s, artistList},
            {u"album"_s, QJsonObject{{u"images"_s, imageList}}}});
    }
    return QJsonDocument(QJsonObject{{u"tracks"_s, QJsonObject{{u"items"_s, items}}}}).toJson();
}

} // namespace

int main(int argc, char **argv)
{
    Panel::prepare();
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        qFatal("usage: quillo-preview "
               "full|tiny|settings|results|loading|unavailable|episode|refused|long-error|"
               "focus-light|focus-dark|rtl OUT.png");
    // The name "full" is compared nowhere below: it is the panel as it stands when no other state
    // changes it.
    const QString state = args.at(1);

    TlsServer artServer;
    artServer.trustInThisProcess();
    // The four pictures are drawn once, as the handler is made, and the handler keeps them; a
    // request only picks one by its path, and any other path gets a 404.
    artServer.setHandler(
        [orange = art(QColor(214, 96, 40), QColor(120, 40, 20)),
            blue = art(QColor(40, 90, 200), QColor(230, 230, 240)),
            light = art(QColor(250, 232, 120), QColor(255, 245, 200)),
            dark = art(QColor(20, 24, 70), QColor(40, 30, 110))](const HttpRequest &request) {
            if (request.path == "/art0.png")
                return HttpReply{200, orange, "image/png"};
            if (request.path == "/art1.png")
                return HttpReply{200, blue, "image/png"};
            if (request.path == "/light.png")
                return HttpReply{200, light, "image/png"};
            if (request.path == "/dark.png")
                return HttpReply{200, dark, "image/png"};
            return HttpReply{404, "none", "text/plain"};
        });
    SpotifyServices services;
    services.server().trustInThisProcess();
    // The covers' addresses contain the art server's own, so that server has to exist before the
    // results are written.
    services.searchBody = results(artServer.baseUrl().toString());

    FakeSpotify spotify;
    // In the unavailable state the fake is never started, so the player finds no Spotify to show.
    if (state != u"unavailable"_s) {
        const bool rtl = state == u"rtl"_s;
        const QString artPath = state == u"focus-light"_s ? u"/light.png"_s
            : state == u"focus-dark"_s                    ? u"/dark.png"_s
                                                          : u"/art0.png"_s;
        // The repeated text is 40 characters with its trailing space, so 2000 copies make 80,000.
        const QString title = rtl      ? u"שלום עולם, מה שלומך היום"_s
            : state == u"long-error"_s ? u"Veridis Quo (Live at the Festival Hall) "_s.repeated(2000)
                                       : u"Veridis Quo"_s;
        // Position and length are in microseconds: 83,000,000 is 1:23 and 345,000,000 is 5:45. The
        // volume is a fraction of 1.
        if (!spotify.start(
                {{u"title"_s, title}, {u"artists"_s, QStringList{rtl ? u"فيروز"_s : u"Daft Punk"_s}},
                    {u"artUrl"_s, artServer.baseUrl().toString() + artPath}, {u"status"_s, u"Playing"_s},
                    {u"position"_s, qint64(83'000'000)}, {u"length"_s, qint64(345'000'000)},
                    {u"volume"_s, 0.64}}))
            qWarning("the fake Spotify did not start");
    }
    // An episode on a Spotify without the shuffle and repeat switches.
    if (state == u"episode"_s
        && !spotify.configure(
            {{u"content"_s, u"episode"_s}, {u"missing"_s, QStringList{u"Shuffle"_s, u"LoopStatus"_s}}}))
        qWarning("the fake Spotify did not take the episode");
    if (state == u"refused"_s) {
        services.searchStatus = 403;
        services.searchBody = SpotifyServices::userNotRegistered();
    }
    Player player;
    Account account(services.baseUrl());
    Search search(&account, services.baseUrl());
    // These states need a signed-in account; in the others no client ID is set and no connection
    // restored.
    const bool connected
        = state == u"results"_s || state == u"settings"_s || state == u"loading"_s || state == u"refused"_s;
    // Far longer than the pause before the picture is taken, so the search is still waiting for
    // its reply then.
    if (state == u"loading"_s)
        services.searchDelayMs = 8000;
    if (connected) {
        // A token left by an earlier run is removed first. The new token and the client ID must
        // both be in place before the connection is restored from them.
        SecretStore::remove();
        SecretStore::add("refresh-1");
        account.setClientID(services.clientID);
        account.restoreConnection();
        // Like the other waits here, a failure only warns: the picture is still saved and shows
        // how far the panel got.
        if (!QTest::qWaitFor([&] { return account.connected(); }, 5000))
            qWarning("the stored connection was not restored");
    }
    if (state == u"tiny"_s) {
        // Written before the panel is made, so that it starts in the right mode. The other branch
        // writes false because the setting outlives the process, and an earlier tiny run would
        // otherwise carry over.
        QSettings().setValue(u"tinyPlayer"_s, true);
    } else {
        QSettings().setValue(u"tinyPlayer"_s, false);
    }

    Panel panel(&player, &search);
    panel.view->setPosition(40, 40);
    panel.view->show();
    // The unavailable state passes at once, since no player will ever appear.
    if (!QTest::qWaitFor([&] { return player.available() || state == u"unavailable"_s; }, 5000))
        qWarning("the player did not see the fake Spotify");
    // A title 80,000 characters long, then Spotify answers every call with an error of 100,000.
    if (state == u"long-error"_s) {
        // Whole sentences of 36 characters are added until the limit is reached: 2778 of them,
        // 100,008 characters.
        QString failure;
        while (failure.size() < 100'000)
            failure += u"Spotify failed to answer this call. "_s;
        // The wait compares the full text, so it ends only once the error has reached the player
        // uncut.
        if (!spotify.configure({{u"mode"_s, u"fail"_s}, {u"failure"_s, failure}})
            || !QTest::qWaitFor([&] { return player.error() == failure; }, 5000))
            qWarning("the fake Spotify did not fail");
    }
    if (state == u"settings"_s)
        QMetaObject::invokeMethod(panel.item(u"settingsButton"_s), "clicked");
    // Setting the view's query stands in for typing in the search field. It comes after the
    // connection is restored, as the search needs the account.
    if (state == u"results"_s || state == u"loading"_s || state == u"refused"_s)
        panel.item(u"quilloView"_s)->setProperty("query", u"daft punk"_s);
    if (state == u"refused"_s && !QTest::qWaitFor([&] { return search.refused(); }, 5000))
        qWarning("the service did not refuse");
    if (state == u"results"_s && !QTest::qWaitFor([&] { return search.songs()->count() > 0; }, 5000))
        qWarning("no results came");
    if (state.startsWith(u"focus"_s)) {
        // From the keyboard to the play button: the four header buttons, the position slider,
        // shuffle, previous, play.
        panel.view->requestActivate();
        // Key presses move the focus ring only in an active window, so the Tabs wait for that.
        if (!QTest::qWaitFor([&] { return panel.view->isActive(); }, 5000))
            qWarning("the panel did not become active");
        // Four header buttons, one slider and three transport buttons make eight Tabs; a control
        // added before the play button in the tab order changes this number.
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(panel.view.get(), Qt::Key_Tab);
    }
    // Nothing above waits for the artwork, so this fixed pause gives it and any running
    // transitions time to finish.
    QTest::qWait(1500);
    panel.view->grabWindow().save(args.at(2));
    QTest::qWait(args.size() > 3 ? args.at(3).toInt() : 0);
    return 0;
}
