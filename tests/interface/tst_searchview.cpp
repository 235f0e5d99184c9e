/*
 * Drives the panel's search field, result list and settings with synthetic clicks and keys, then
 * checks item properties, the requests the fake service recorded and the links that were opened.
 * Before each test init() empties the settings and the keyring and makes new services. The test
 * then calls open(), which builds player, account, search and panel on top of them and returns
 * once the window is active. What must shape the connection is set on m_services before open(),
 * what must shape a search before type(). Replies, keyring changes and player state arrive
 * asynchronously, so they are polled for, and cleanup() takes everything down with users before
 * what they use.
 */
#include "FakeSpotify.h"
#include "Panel.h"
#include "SpotifyServices.h"
#include "UrlRecorder.h"
#include "interface/TinyMode.h"
#include "playback/Player.h"
#include "websearch/Account.h"
#include "websearch/Search.h"
#include "websearch/SecretStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSettings>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <memory>

using namespace Qt::StringLiterals;

// The search and settings half of the panel against the Web API played by the TLS fixture, the
// keyring of the test session and the fake Spotify.
class SearchViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typingWhileConnectedSendsOneRequest();
    void onlyTheLastTextsResultsShow();
    void theSpinnerAndTheResultsAreMadeWithTheFirstSearch();
    void connectionChangesSearchTheSameTextAgain();
    void externalSearch_data();
    void externalSearch();
    void heightFollowsSettingsAndResults();
    void resultRowsShowAndPlayTheirSong();
    void clickOnTheFieldsRectangleFocusesIt();
    void clearSearchIsAFullSymbolButtonTarget_data();
    void clearSearchIsAFullSymbolButtonTarget();
    void escapeClearsThenHides();
    void focusRequestsNeedAPresentedActivePanel_data();
    void focusRequestsNeedAPresentedActivePanel();
    void foldingTakesTheFocus();
    void connectionButtonsFollowTheState_data();
    void connectionButtonsFollowTheState();
    void settingsStepsOpenTheDashboardAndCopyTheRedirect();
    void refusedSearchOpensInSpotify_data();
    void refusedSearchOpensInSpotify();
    void expiredSignInOffersConnectingAgain();
    void songChosenWhileSpotifyIsAbsentStartsSpotifyAtIt();

private:
    // None leaves the account unconnected. Restored puts a refresh token in the keyring and lets
    // the account pick it up before the panel exists.
    enum class Connection { None, Restored };
    void open(Connection connection);
    // Gives null for an item that has not been made yet, which some tests rely on, so look an item
    // up only after the step that creates it.
    QQuickItem *item(const QString &name) const { return m_panel->item(name); }
    QPoint centre(QQuickItem *item) const;
    void click(QQuickItem *item);
    // The search view's QML item, whose properties the tests read and set; m_panel->view is the
    // window that receives the events.
    QQuickItem *view() const { return item(u"quilloView"_s); }
    void type(const QString &text);
    QStringList resultNames() const;
    // The window sizes asked of the host so far, oldest first, as strings such as "resize
    // 370x460".
    QStringList resizes() const { return m_panel->host->callsStartingWith(u"resize"_s); }

    // The tests own all of these. Search is handed a plain pointer to the account, and Panel plain
    // pointers to the player and the search, so those must outlive their users.
    std::unique_ptr<SpotifyServices> m_services;
    std::unique_ptr<FakeSpotify> m_spotify;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<Account> m_account;
    std::unique_ptr<Search> m_search;
    std::unique_ptr<Panel> m_panel;
};

namespace {

// Milliseconds allowed for waits on the service, the keyring or the player. QTRY macros without an
// explicit timeout use Qt Test's shorter default.
constexpr int patience = 10'000;

// Builds one track as compact JSON. The name also serves as the id and the end of the URI, so a
// test can derive the expected URI from it. Images count from 1: "Three" with 3 images gives
// Three-1.png to Three-3.png, and 0 gives an empty list.
QByteArray song(const QString &name, const QStringList &artists, int images)
{
    QJsonArray artistList;
    for (const QString &artist : artists)
        artistList.append(QJsonObject{{u"name"_s, artist}});
    QJsonArray imageList;
    for (int i = 1; i <= images; ++i)
        imageList.append(QJsonObject{{u"url"_s, u"https://127.0.0.1:9/%1-%2.png"_s.arg(name).arg(i)}});
    return QJsonDocument(
        QJsonObject{{u"id"_s, name}, {u"name"_s, name}, {u"uri"_s, u"spotify:track:"_s + name},
            {u"artists"_s, artistList}, {u"album"_s, QJsonObject{{u"images"_s, imageList}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

void SearchViewTest::initTestCase()
{
    Panel::prepare();
}

void SearchViewTest::init()
{
    // Stored settings outlive a test, so they are emptied before open() constructs anything that
    // might read them.
    QSettings().clear();
    m_services = std::make_unique<SpotifyServices>();
    m_services->server().trustInThisProcess();
    // The keyring outlives the process too. A token left by an interrupted run would otherwise
    // still be there for a test that expects none.
    SecretStore::remove();
}

void SearchViewTest::cleanup()
{
    // The panel goes first because it was given the player and the search, and the search goes
    // before the account it points to. The services go last, as account and search were built on
    // their address. Resetting a pointer that was never filled does nothing, so this also works
    // after a test that stopped early.
    m_panel.reset();
    m_spotify.reset();
    m_player.reset();
    m_search.reset();
    m_account.reset();
    m_services.reset();
    SecretStore::remove();
}

void SearchViewTest::open(Connection connection)
{
    m_spotify = std::make_unique<FakeSpotify>();
    // The fake is running before the player is made, so the player has something to find; the last
    // line here waits until it has.
    QVERIFY(m_spotify->start({{u"artUrl"_s, QString()}}));
    m_player = std::make_unique<Player>();
    m_account = std::make_unique<Account>(m_services->baseUrl());
    m_search = std::make_unique<Search>(m_account.get(), m_services->baseUrl());
    m_account->setClientID(m_services->clientID);
    if (connection == Connection::Restored) {
        // The token has to be in the keyring before restoreConnection() looks for it, and the
        // client ID is set before both.
        QVERIFY(SecretStore::add("refresh-1"));
        m_account->restoreConnection();
        QTRY_VERIFY_WITH_TIMEOUT(m_account->connected(), patience);
    }
    // Made only after the connection has settled, so the panel starts in the state the test asked
    // for.
    m_panel = std::make_unique<Panel>(m_player.get(), m_search.get());
    // A fixed place keeps the panel clear of the second window in the focus test: 100 plus a width
    // of 370 ends at 470, and that window starts at 700.
    m_panel->view->setPosition(100, 100);
    m_panel->view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel->view.get()));
    // An exposed window need not be active, and without activation no item can report active
    // focus, which type() checks.
    m_panel->view->requestActivate();
    QTRY_VERIFY(m_panel->view->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(m_player->available(), patience);
}

// Gives scene coordinates, which are also window coordinates here, as QTest::mouseClick() expects.
QPoint SearchViewTest::centre(QQuickItem *item) const
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void SearchViewTest::click(QQuickItem *item)
{
    // Where the item is once the column has been laid out again.
    QVERIFY(QQuickTest::qWaitForPolish(m_panel->view.get()));
    QTest::mouseClick(m_panel->view.get(), Qt::LeftButton, {}, centre(item));
}

// Clicks the field only when it lacks focus, so a second call continues the text: "da" and then
// "ft" gives "daft". Characters go through toLatin1(), so the text must stay within Latin-1.
void SearchViewTest::type(const QString &text)
{
    QQuickItem *field = item(u"searchField"_s);
    if (!field->hasActiveFocus())
        click(field);
    QVERIFY(field->hasActiveFocus());
    for (const QChar c : text)
        QTest::keyClick(m_panel->view.get(), c.toLatin1());
}

// Reads the names from the rows as shown, in order. Comparing the whole list therefore checks
// count and order as well, and no rows give an empty list.
QStringList SearchViewTest::resultNames() const
{
    QStringList names;
    for (QQuickItem *name : m_panel->items(u"resultName"_s))
        names.append(name->property("text").toString());
    return names;
}

void SearchViewTest::typingWhileConnectedSendsOneRequest()
{
    open(Connection::Restored);
    type(u"daft"_s);
    QCOMPARE(view()->property("query").toString(), u"daft"_s);
    // Unless searchBody is set, the service answers with one song named after the query, so the
    // result's name tells which request it belongs to.
    QTRY_COMPARE_WITH_TIMEOUT(resultNames(), QStringList{u"daft"_s}, patience);
    // The keys come without a pause, so "d", "da" and "daf" must not have been sent as requests of
    // their own.
    QCOMPARE(m_services->queries(), QStringList{u"daft"_s});
    QVERIFY(item(u"resultList"_s)->isVisible());
    QCOMPARE(item(u"resultList"_s)->height(), 210.0);
}

void SearchViewTest::onlyTheLastTextsResultsShow()
{
    open(Connection::Restored);
    m_services->slowQuery = u"da"_s;
    m_services->slowDelayMs = 1500;
    type(u"da"_s);
    // The request for "da" must have reached the service before more is typed. Otherwise the
    // typing could run together into a single request for "daft", and no late answer would exist
    // to ignore.
    QTRY_COMPARE_WITH_TIMEOUT(m_services->queries(), QStringList{u"da"_s}, patience);
    QVERIFY(item(u"searchSpinner"_s)->isVisible());
    type(u"ft"_s);
    QTRY_COMPARE_WITH_TIMEOUT(resultNames(), QStringList{u"daft"_s}, patience);
    QCOMPARE(m_services->queries(), (QStringList{u"da"_s, u"daft"_s}));
    // The slow answer for "da" has come by now and changed nothing.
    QTest::qWait(1800);
    QCOMPARE(resultNames(), QStringList{u"daft"_s});
    QVERIFY(!item(u"searchSpinner"_s)->isVisible());
}

void SearchViewTest::theSpinnerAndTheResultsAreMadeWithTheFirstSearch()
{
    // Most launches never search: neither is made before the first search needs it.
    open(Connection::Restored);
    // The searchSpinner item is there from the start; its "item" property holds what it has made,
    // null until then. The lambda looks it up anew at each call.
    const auto spinner = [this] { return item(u"searchSpinner"_s)->property("item").value<QObject *>(); };
    QCOMPARE(item(u"resultList"_s), nullptr);
    QCOMPARE(spinner(), nullptr);
    // Holding the answer back for 1.5 s opens a window in which the spinner shows and there are no
    // results yet.
    m_services->slowQuery = u"daft"_s;
    m_services->slowDelayMs = 1500;
    type(u"daft"_s);
    QTRY_VERIFY_WITH_TIMEOUT(item(u"searchSpinner"_s)->isVisible(), patience);
    QVERIFY(spinner());
    // Still absent while the request is under way: the list is made when results arrive, not when
    // the search starts.
    QCOMPARE(item(u"resultList"_s), nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(resultNames(), QStringList{u"daft"_s}, patience);
    QVERIFY(item(u"resultList"_s)->isVisible());
}

void SearchViewTest::connectionChangesSearchTheSameTextAgain()
{
    // The same stored token serves both connections.
    m_services->issueRefresh = false;
    open(Connection::Restored);
    type(u"daft"_s);
    QTRY_COMPARE_WITH_TIMEOUT(resultNames(), QStringList{u"daft"_s}, patience);

    m_account->disconnect();
    // The typed text stays in the field, but its results go as soon as the connection does.
    QTRY_COMPARE_WITH_TIMEOUT(resultNames(), QStringList(), patience);
    QVERIFY(item(u"notConnectedHint"_s)->isVisible());

    // The disconnect removes the stored token on the secret thread; the next one is stored after.
    QTRY_COMPARE_WITH_TIMEOUT(SecretStore::read().status, SecretStore::notFound, patience);
    // Stored any earlier, the token could be deleted by the removal still pending, and
    // restoreConnection() would find none.
    QVERIFY(SecretStore::add("refresh-1"));
    m_account->setClientID(m_services->clientID);
    m_account->restoreConnection();
    QTRY_COMPARE_WITH_TIMEOUT(resultNames(), QStringList{u"daft"_s}, patience);
    // Nothing was typed between the two, so the second request can only come from the new
    // connection.
    QCOMPARE(m_services->queries(), (QStringList{u"daft"_s, u"daft"_s}));
    QVERIFY(!item(u"notConnectedHint"_s)->isVisible());
}

// Unconnected, Return and the button open the same link, with the space encoded as %20. Text of
// spaces alone opens nothing. When connected, Return opens nothing either, since the panel shows
// its own results.
void SearchViewTest::externalSearch_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("useButton");
    QTest::addColumn<QStringList>("opened");

    QTest::newRow("Return") << false << u"daft punk"_s << false
                            << QStringList{u"spotify:search:daft%20punk"_s};
    QTest::newRow("button") << false << u"daft punk"_s << true
                            << QStringList{u"spotify:search:daft%20punk"_s};
    QTest::newRow("blank, Return") << false << u"   "_s << false << QStringList();
    QTest::newRow("blank, button") << false << u"   "_s << true << QStringList();
    QTest::newRow("connected, Return") << true << u"daft punk"_s << false << QStringList();
}

void SearchViewTest::externalSearch()
{
    QFETCH(bool, connected);
    QFETCH(QString, text);
    QFETCH(bool, useButton);
    QFETCH(QStringList, opened);
    // Made before any key is sent, so that a link opened at any point in the test is recorded.
    UrlRecorder links({u"spotify"_s});
    open(connected ? Connection::Restored : Connection::None);
    type(text);
    // Goes by the raw text: three spaces already show the clear button, although they are not
    // enough to search for.
    QVERIFY(item(u"clearButton"_s)->isVisible());
    // The expected links also give the button's state: it is enabled exactly when the text yields
    // a link.
    if (!connected)
        QCOMPARE(item(u"externalSearchButton"_s)->isEnabled(), !opened.isEmpty());
    if (useButton)
        click(item(u"externalSearchButton"_s));
    else
        QTest::keyClick(m_panel->view.get(), Qt::Key_Return);
    QCOMPARE(links.opened, opened);
}

// Walks through the panel's heights in turn: 460 bare, 688 with results, 710 with settings in
// place of the results, 688 again, then 460 once cleared.
void SearchViewTest::heightFollowsSettingsAndResults()
{
    open(Connection::Restored);
    QCOMPARE(resizes(), QStringList{u"resize 370x460"_s});
    type(u"daft"_s);
    QTRY_COMPARE_WITH_TIMEOUT(resultNames(), QStringList{u"daft"_s}, patience);
    // The results add 228: the list's 210 and 18 around it.
    QTRY_COMPARE(resizes(), (QStringList{u"resize 370x460"_s, u"resize 370x688"_s}));
    QTRY_COMPARE(m_panel->view->height(), 688);

    click(item(u"settingsButton"_s));
    QVERIFY(item(u"settingsPanel"_s)->isVisible());
    QVERIFY(!item(u"resultList"_s)->isVisible());
    QTRY_COMPARE(resizes().last(), u"resize 370x710"_s);
    click(item(u"settingsButton"_s));
    QTRY_COMPARE(resizes().last(), u"resize 370x688"_s);
    QVERIFY(item(u"resultList"_s)->isVisible());

    click(item(u"clearButton"_s));
    QTRY_COMPARE_WITH_TIMEOUT(resizes().last(), u"resize 370x460"_s, patience);
    QTRY_COMPARE(m_panel->view->height(), 460);
    // Exactly five requests, one per change of content. A passing height on the way, such as 460
    // between results and settings, would add a sixth.
    QVERIFY2(resizes().size() == 5, qPrintable(resizes().join(u", "_s)));
}

void SearchViewTest::resultRowsShowAndPlayTheirSong()
{
    // Four songs cover the cases of a row: several images, no image, two artists and no artist.
    m_services->searchBody = "{\"tracks\":{\"items\":[" + song(u"Three"_s, {u"Daft Punk"_s}, 3) + ","
        + song(u"Bare"_s, {u"Daft Punk"_s}, 0) + ","
        + song(u"Duet"_s, {u"Daft Punk"_s, u"Pharrell Williams"_s}, 1) + "," + song(u"Nobody"_s, {}, 1)
        + "]}}";
    open(Connection::Restored);
    type(u"x"_s);
    QTRY_COMPARE_WITH_TIMEOUT(
        resultNames(), (QStringList{u"Three"_s, u"Bare"_s, u"Duet"_s, u"Nobody"_s}), patience);

    QStringList covers;
    for (QQuickItem *cover : m_panel->items(u"resultCover"_s))
        covers.append(cover->property("url").toString());
    // The last image of a song is used, so "Three" shows Three-3.png, and a song without images
    // leaves the URL empty rather than borrowing a neighbour's.
    QCOMPARE(covers,
        (QStringList{u"https://127.0.0.1:9/Three-3.png"_s, QString(), u"https://127.0.0.1:9/Duet-1.png"_s,
            u"https://127.0.0.1:9/Nobody-1.png"_s}));
    QStringList artists;
    for (QQuickItem *line : m_panel->items(u"resultArtists"_s))
        artists.append(line->property("text").toString());
    QCOMPARE(
        artists, (QStringList{u"Daft Punk"_s, u"Daft Punk"_s, u"Daft Punk, Pharrell Williams"_s, QString()}));

    // Rows follow the order of the answer, so index 2 is "Duet". The name is only a label inside
    // the row, hence the walk up to the row that carries the help text and takes the click.
    QQuickItem *duet = m_panel->items(u"resultName"_s).at(2);
    while (duet && duet->objectName() != u"resultRow"_s)
        duet = duet->parentItem();
    QVERIFY(duet);
    QCOMPARE(duet->property("help").toString(), u"Play Duet"_s);
    // Drops the commands recorded so far, so that the count below covers this click alone.
    m_spotify->clearCalls();
    click(duet);
    QTRY_VERIFY_WITH_TIMEOUT(m_spotify->commands().contains(u"OpenUri spotify:track:Duet"_s), patience);
    // Leaves time for a second OpenUri to turn up, which the check for exactly one would then
    // catch.
    QTest::qWait(300);
    QCOMPARE(m_spotify->commands().filter(u"OpenUri"_s).size(), 1);
}

void SearchViewTest::clickOnTheFieldsRectangleFocusesIt()
{
    open(Connection::None);
    QQuickItem *area = item(u"searchArea"_s);
    QQuickItem *field = item(u"searchField"_s);
    // Inside the rounded rectangle, in its margin, outside every inner control.
    QTest::mouseClick(m_panel->view.get(), Qt::LeftButton, {}, area->mapToScene({4, 4}).toPoint());
    QVERIFY(field->hasActiveFocus());
    QVERIFY(view()->property("searchFocused").toBool());
    // Focus in the search field counts as interacting for the tiny mode, and ends with the focus
    // below.
    QVERIFY(m_panel->shell()->findChild<TinyMode *>(u"tinyMode"_s)->interacting());

    // The signal is emitted by hand in the host's place. The checks follow without a wait, so the
    // focus must be given up while the signal is being handled.
    emit m_panel->host->keyboardReleased();
    QVERIFY(!field->hasActiveFocus());
    QVERIFY(!m_panel->shell()->findChild<TinyMode *>(u"tinyMode"_s)->interacting());
}

void SearchViewTest::clearSearchIsAFullSymbolButtonTarget_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("cleared");
    // From the centre of the small symbol, which sits in a 30 x 30 target.
    QTest::newRow("centre") << QPoint(0, 0) << true;
    // The target reaches 15 from its centre in each direction, so offsets of 12 and 14 hit it and
    // 17 misses.
    QTest::newRow("beside the symbol") << QPoint(12, 0) << true;
    QTest::newRow("above the symbol") << QPoint(0, -12) << true;
    QTest::newRow("corner of the target") << QPoint(-14, 14) << true;
    QTest::newRow("past the target") << QPoint(17, 0) << false;
}

void SearchViewTest::clearSearchIsAFullSymbolButtonTarget()
{
    QFETCH(QPoint, offset);
    QFETCH(bool, cleared);
    open(Connection::None);
    type(u"daft"_s);
    QQuickItem *clear = item(u"clearButton"_s);
    // The button appears with the text, so its size and place are read only after the layout has
    // caught up.
    QVERIFY(QQuickTest::qWaitForPolish(m_panel->view.get()));
    QCOMPARE(QSizeF(clear->width(), clear->height()), QSizeF(30, 30));
    QTest::mouseClick(m_panel->view.get(), Qt::LeftButton, {}, centre(clear) + offset);
    QCOMPARE(view()->property("query").toString(), cleared ? QString() : u"daft"_s);
}

void SearchViewTest::escapeClearsThenHides()
{
    open(Connection::None);
    type(u"daft"_s);
    // With text in the field Escape only clears it and keeps the focus; the next Escape, on an
    // empty field, hides the panel.
    QTest::keyClick(m_panel->view.get(), Qt::Key_Escape);
    QCOMPARE(view()->property("query").toString(), QString());
    QVERIFY(item(u"searchField"_s)->hasActiveFocus());
    QVERIFY(!m_panel->host->calls.contains(u"hide"_s));
    QTest::keyClick(m_panel->view.get(), Qt::Key_Escape);
    QCOMPARE(m_panel->host->callsStartingWith(u"hide"_s), QStringList{u"hide"_s});
}

void SearchViewTest::focusRequestsNeedAPresentedActivePanel_data()
{
    QTest::addColumn<bool>("presented");
    QTest::addColumn<bool>("active");
    // When the window manager activates the panel after the request, in ms; -1 never.
    QTest::addColumn<int>("activatedAfter");
    QTest::addColumn<bool>("focused");
    QTest::newRow("presented and active") << true << true << -1 << true;
    QTest::newRow("not presented") << false << true << -1 << false;
    QTest::newRow("another window active") << true << false << -1 << false;
    // This row and the next bracket how long a request stays open: activation 300 ms later still
    // gives the focus, 1500 ms later no longer does.
    QTest::newRow("panel activated a moment later") << true << false << 300 << true;
    QTest::newRow("panel activated too late") << true << false << 1500 << false;
}

void SearchViewTest::focusRequestsNeedAPresentedActivePanel()
{
    QFETCH(bool, presented);
    QFETCH(bool, active);
    QFETCH(int, activatedAfter);
    QFETCH(bool, focused);
    open(Connection::None);
    QQuickWindow other;
    // open() leaves the panel active, so another window has to take that over, and activation is
    // complete only once isActive() says so.
    if (!active) {
        other.setGeometry(700, 100, 100, 100);
        other.show();
        other.requestActivate();
        QTRY_VERIFY(other.isActive());
    }
    // Set before the request, so that the request already finds the panel presented or not.
    view()->setProperty("isPresented", presented);
    view()->setProperty("focusRequest", 1);
    if (activatedAfter >= 0) {
        QTest::qWait(activatedAfter);
        m_panel->view->requestActivate();
        QTRY_VERIFY(m_panel->view->isActive());
    }
    // Gives a granted request time to take effect, and a wrongly granted one time to show.
    QTest::qWait(200);
    // An item has active focus only while its window is active, so the window's state is part of
    // the expectation; searchFocused is checked without it.
    QCOMPARE(item(u"searchField"_s)->hasActiveFocus(), focused && m_panel->view->isActive());
    QCOMPARE(view()->property("searchFocused").toBool(), focused);
}

void SearchViewTest::foldingTakesTheFocus()
{
    open(Connection::None);
    type(u"d"_s);
    click(item(u"tinyButton"_s));
    QVERIFY(!item(u"searchField"_s)->hasActiveFocus());
    QVERIFY(!view()->property("searchFocused").toBool());
    // What was typed survives the fold.
    QCOMPARE(view()->property("query").toString(), u"d"_s);
}

void SearchViewTest::connectionButtonsFollowTheState_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("connectText");
    QTest::addColumn<bool>("connectEnabled");
    QTest::addColumn<bool>("disconnectShown");
    QTest::addColumn<bool>("mark");
    // connectEnabled also stands for the client ID field, which can be edited only while
    // connecting is possible.
    QTest::newRow("idle") << u"idle"_s << u"Connect Spotify"_s << true << false << false;
    QTest::newRow("authorizing") << u"authorizing"_s << u"Waiting…"_s << false << true << false;
    QTest::newRow("connected") << u"connected"_s << u"Connect Spotify"_s << false << true << true;
}

void SearchViewTest::connectionButtonsFollowTheState()
{
    QFETCH(QString, state);
    QFETCH(QString, connectText);
    QFETCH(bool, connectEnabled);
    QFETCH(bool, disconnectShown);
    QFETCH(bool, mark);
    UrlRecorder browser({u"https"_s});
    open(state == u"connected"_s ? Connection::Restored : Connection::None);
    click(item(u"settingsButton"_s));
    // This state is reached by a real click on Connect, which opens one page. The sign-in is never
    // completed, so the account stays in it for the checks below.
    if (state == u"authorizing"_s) {
        click(item(u"connectButton"_s));
        QTRY_VERIFY(m_account->authorizing());
        QCOMPARE(browser.opened.size(), 1);
    }
    QQuickItem *connect = item(u"connectButton"_s);
    QCOMPARE(connect->property("text").toString(), connectText);
    QCOMPARE(connect->isEnabled(), connectEnabled);
    QCOMPARE(item(u"disconnectButton"_s)->isVisible(), disconnectShown);
    QCOMPARE(item(u"clientIDField"_s)->isEnabled(), connectEnabled);
    QCOMPARE(item(u"connectedMark"_s)->isVisible(), mark);

    // The same button ends a connection and calls off a sign-in that is still waiting; both must
    // lead back to an enabled Connect button.
    if (disconnectShown) {
        click(item(u"disconnectButton"_s));
        QTRY_VERIFY(!m_account->connected() && !m_account->authorizing());
        QVERIFY(item(u"connectButton"_s)->isEnabled());
    }
}

void SearchViewTest::settingsStepsOpenTheDashboardAndCopyTheRedirect()
{
    UrlRecorder browser({u"https"_s});
    open(Connection::None);
    // Known other text first, so that the check below cannot pass on an address left in the
    // clipboard earlier.
    QGuiApplication::clipboard()->setText(u"something else"_s);
    click(item(u"settingsButton"_s));
    QCOMPARE(item(u"redirectText"_s)->property("text").toString(), u"http://127.0.0.1:43821/callback"_s);
    click(item(u"copyURIButton"_s));
    QCOMPARE(QGuiApplication::clipboard()->text(), u"http://127.0.0.1:43821/callback"_s);
    click(item(u"dashboardButton"_s));
    QCOMPARE(browser.opened, QStringList{u"https://developer.spotify.com/dashboard"_s});

    // The client ID field edits the search's own client ID as the user types.
    QQuickItem *clientID = item(u"clientIDField"_s);
    // open() has set a client ID, so the field is emptied first; otherwise the two keys would be
    // added to that text instead of giving "ab".
    clientID->setProperty("text", QString());
    click(clientID);
    QTest::keyClick(m_panel->view.get(), 'a');
    QTest::keyClick(m_panel->view.get(), 'b');
    QCOMPARE(m_account->clientID(), u"ab"_s);
}

void SearchViewTest::refusedSearchOpensInSpotify_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // The first two rows share status 403 and differ only in the body, so the message has to come
    // from the body. The 502 has an empty body and puts its number into the message.
    QTest::newRow("user not allowed")
        << 403 << SpotifyServices::userNotRegistered()
        << u"This Spotify account is not allowed in your developer app. Add it under User Management in the dashboard."_s;
    QTest::newRow("owner without Premium")
        << 403 << SpotifyServices::premiumRequired()
        << u"Your developer app's owner needs Spotify Premium for search."_s;
    QTest::newRow("server error") << 502 << QByteArray()
                                  << u"Spotify search is unavailable right now (502). Try again later."_s;
}

void SearchViewTest::refusedSearchOpensInSpotify()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    UrlRecorder links({u"spotify"_s});
    open(Connection::Restored);
    // Set after open(), so the connection itself is good and only the search is refused.
    m_services->searchStatus = status;
    m_services->searchBody = body;
    type(u"daft"_s);
    QTRY_COMPARE_WITH_TIMEOUT(item(u"messageLine"_s)->property("text").toString(), message, patience);
    QVERIFY(item(u"messageLine"_s)->isVisible());
    QVERIFY(item(u"notConnectedHint"_s)->isVisible());
    QCOMPARE(item(u"hintText"_s)->property("text").toString(), u"Search opens in Spotify for now."_s);
    // The account is still connected here, yet Return opens Spotify, as it does when unconnected,
    // because the panel's own search was refused.
    QTest::keyClick(m_panel->view.get(), Qt::Key_Return);
    click(item(u"externalSearchButton"_s));
    QCOMPARE(links.opened, (QStringList{u"spotify:search:daft"_s, u"spotify:search:daft"_s}));

    // The service serves search again: the panel's own search comes back.
    m_services->searchStatus = 200;
    // Without a set body the service names the song after the query again, which the check for
    // "daft punk" relies on.
    m_services->searchBody.clear();
    type(u" punk"_s);
    QTRY_COMPARE_WITH_TIMEOUT(resultNames(), QStringList{u"daft punk"_s}, patience);
    QTRY_VERIFY(!item(u"notConnectedHint"_s)->isVisible());
    QTest::keyClick(m_panel->view.get(), Qt::Key_Return);
    // Still the two links from before: with the panel's own results back, Return opens nothing.
    QCOMPARE(links.opened.size(), 2);
}

void SearchViewTest::expiredSignInOffersConnectingAgain()
{
    UrlRecorder links({u"spotify"_s});
    m_services->refreshExpired = true; // six months after the sign-in
    // This succeeds although the service will refuse the token: holding a stored token is enough
    // for connected(), and the refusal comes to light with the search.
    open(Connection::Restored);
    type(u"daft"_s);
    QTRY_COMPARE_WITH_TIMEOUT(item(u"messageLine"_s)->property("text").toString(),
        u"Spotify sign-in has expired. Connect again in settings."_s, patience);
    QVERIFY(!m_account->connected());
    // The refused token also leaves the keyring, so a later start will not restore it. The removal
    // is not immediate, hence the wait.
    QTRY_COMPARE(SecretStore::read().status, SecretStore::notFound);
    QVERIFY(item(u"notConnectedHint"_s)->isVisible());
    QCOMPARE(item(u"hintText"_s)->property("text").toString(), u"Search opens in Spotify until connected."_s);
    QTest::keyClick(m_panel->view.get(), Qt::Key_Return);
    QCOMPARE(links.opened, QStringList{u"spotify:search:daft"_s});

    click(item(u"settingsButton"_s));
    QVERIFY(item(u"connectButton"_s)->isEnabled());
    QVERIFY(!item(u"connectedMark"_s)->isVisible());
    QVERIFY(!item(u"disconnectButton"_s)->isVisible());
    QCOMPARE(m_services->tokenRequests(), 1); // the dead token was sent once, never again
}

void SearchViewTest::songChosenWhileSpotifyIsAbsentStartsSpotifyAtIt()
{
    UrlRecorder links({u"spotify"_s});
    open(Connection::Restored);
    type(u"daft"_s);
    QTRY_COMPARE_WITH_TIMEOUT(resultNames(), QStringList{u"daft"_s}, patience);
    // Quits only once the results are on screen, then waits until the player has noticed, so that
    // the click meets an absent Spotify.
    QVERIFY(m_spotify->quit());
    QTRY_VERIFY_WITH_TIMEOUT(!m_player->available(), patience);

    QQuickItem *row = m_panel->items(u"resultName"_s).first();
    while (row && row->objectName() != u"resultRow"_s)
        row = row->parentItem();
    QVERIFY(row);
    click(row);
    // With no running Spotify to send OpenUri to, the song's own URI is opened as a link.
    QCOMPARE(links.opened, QStringList{u"spotify:track:daft"_s});
    // Time for a failed command to show up; neither the player nor the panel may report an error
    // for this path.
    QTest::qWait(300);
    QCOMPARE(m_player->error(), QString());
    QVERIFY(!m_panel->item(u"errorLine"_s));
}

// Supplies main(), which runs the private slots as tests. The moc file is included below because
// the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(SearchViewTest)
#include "tst_searchview.moc"
