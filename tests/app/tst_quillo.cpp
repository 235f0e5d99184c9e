#include "FakeSpotify.h"
#include "XTools.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The real program on an X server of its own (bare or under openbox) with trayer (XEmbed) or a
// StatusNotifierItem watcher as its tray: where the panel appears, the tray icon, a second launch
// and a restart.
class QuilloTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void panelAtTheTopRightWithTheTrayIcon_data();
    void panelAtTheTopRightWithTheTrayIcon();
    void secondLaunchBringsThePanelForward();
    void frameSurvivesARestart();
    void placeSurvivesALongError_data();
    void placeSurvivesALongError();
    void runsWithoutASessionBus();
    void statusNotifierTray();
    void toggleOption();
    void noPlatformThemeOnAnyDesktop_data();
    void noPlatformThemeOnAnyDesktop();

private:
    void startTray();
    void start(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    void stop();
    void clickTrayIcon();
    QString panel() const;
    bool viewable() const;
    QRect geometry() const;
    QString focus() const;

    std::unique_ptr<TestProcess> m_tray;
    std::unique_ptr<TestProcess> m_quillo;
    FakeSpotify m_spotify;
};

void QuilloTest::initTestCase()
{
    // Spotify plays, as on a user's desktop, so the panel shows the player at its usual height.
    QVERIFY(m_spotify.start());
}

void QuilloTest::init()
{
    // Every test starts as a first launch, of a user who has read the notice that Alt+Space is in
    // use (openbox keeps it): the panel has its usual height.
    QFile::remove(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Quillo/Quillo.conf"_s);
    QSettings(u"Quillo"_s, u"Quillo"_s).setValue(u"shortcutNoticeDismissed"_s, u"InUse"_s);
}

void QuilloTest::cleanup()
{
    stop();
    if (m_tray) {
        m_tray->kill();
        m_tray->waitForFinished();
        m_tray.reset();
    }
}

void QuilloTest::startTray()
{
    m_tray = std::make_unique<TestProcess>();
    m_tray->start(QStringLiteral("trayer"),
        {"--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32", "--transparent",
            "false"});
    QVERIFY(m_tray->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!XTools::run("xdotool", {"search", "--name", "^panel$"}).isEmpty(), 10000);
}

void QuilloTest::start(QProcessEnvironment environment)
{
    m_quillo = std::make_unique<TestProcess>();
    m_quillo->setProcessEnvironment(environment);
    m_quillo->start(QStringLiteral(QUILLO_PROGRAM), {});
    QVERIFY(m_quillo->waitForStarted());
    // Every look at the window starts a program: a Quillo that ended must end the wait at once.
    QTRY_VERIFY_WITH_TIMEOUT(viewable() || m_quillo->state() == QProcess::NotRunning, 15000);
    QVERIFY2(m_quillo->state() == QProcess::Running, m_quillo->readAllStandardError().constData());
}

void QuilloTest::stop()
{
    if (!m_quillo)
        return;
    m_quillo->terminate();
    QVERIFY(m_quillo->waitForFinished());
    // Quillo says nothing on its output while it works.
    QCOMPARE(m_quillo->readAllStandardError(), QByteArray());
    m_quillo.reset();
    QTRY_VERIFY_WITH_TIMEOUT(panel().isEmpty(), 10000);
}

void QuilloTest::clickTrayIcon()
{
    // trayer's dock holds the one icon.
    const QString dock = XTools::run("xdotool", {"search", "--name", "^panel$"}).section(u'\n', 0, 0);
    QVERIFY(!dock.isEmpty());
    QVERIFY(XTools::xdotool({"mousemove", "--window", dock, "12", "16", "click", "1"}));
}

QString QuilloTest::panel() const
{
    return XTools::run("xdotool", {"search", "--name", "^Spotify Quillo$"}).section(u'\n', 0, 0);
}

bool QuilloTest::viewable() const
{
    const QString id = panel();
    return !id.isEmpty() && XTools::run("xwininfo", {"-id", id}).contains(u"Map State: IsViewable");
}

QRect QuilloTest::geometry() const
{
    const QString info = XTools::run("xwininfo", {"-id", panel()});
    const auto number = [&info](const QString &label) {
        return QRegularExpression(label + u":\\s+(-?\\d+)"_s).match(info).captured(1).toInt();
    };
    return {number(u"Absolute upper-left X"_s), number(u"Absolute upper-left Y"_s), number(u"Width"_s),
        number(u"Height"_s)};
}

QString QuilloTest::focus() const
{
    return XTools::run("xdotool", {"getwindowfocus", "-f"}).trimmed();
}

void QuilloTest::panelAtTheTopRightWithTheTrayIcon_data()
{
    QTest::addColumn<int>("pause");
    // A quick second click reaches the icon as a double click, a slow one as a click.
    QTest::newRow("two clicks apart") << 1000;
    QTest::newRow("a double click") << 0;
}

void QuilloTest::panelAtTheTopRightWithTheTrayIcon()
{
    QFETCH(int, pause);
    startTray();
    start();
    QTRY_COMPARE(geometry(), QRect(1046, 45, 370, 460));
    QTRY_COMPARE_WITH_TIMEOUT(focus(), panel(), 10000);
    clickTrayIcon();
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(), 10000);
    QTest::qWait(pause);
    clickTrayIcon();
    QTRY_VERIFY_WITH_TIMEOUT(viewable(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(focus(), panel(), 10000);
}

void QuilloTest::secondLaunchBringsThePanelForward()
{
    startTray();
    start();
    clickTrayIcon();
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(), 10000);

    TestProcess second;
    // As a launcher starts it; Qt takes the id out of the environment early on.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("menu-9-host-quillo-2_TIME0"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QUILLO_PROGRAM), {});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardError(), QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(viewable(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(focus(), panel(), 10000);
    QCOMPARE(m_quillo->state(), QProcess::Running);
    // The running panel answered that launch.
    QVERIFY(XTools::property(panel().toULong(), QStringLiteral("_NET_STARTUP_ID"))
            .contains(u"menu-9-host-quillo-2_TIME0"));
}

void QuilloTest::frameSurvivesARestart()
{
    start();
    QTRY_COMPARE(geometry(), QRect(1046, 45, 370, 460));
    QVERIFY(XTools::xdotool({"windowmove", panel(), "140", "220"}));
    QTRY_COMPARE(geometry(), QRect(140, 220, 370, 460));
    stop();
    start();
    QTRY_COMPARE(geometry(), QRect(140, 220, 370, 460));
}

void QuilloTest::placeSurvivesALongError_data()
{
    QTest::addColumn<QPoint>("moveTo"); // where the user moves the panel first; none when null
    QTest::addColumn<QRect>("place");
    QTest::newRow("where it was placed") << QPoint() << QRect(1046, 45, 370, 460);
    // So near the bottom that the error line and the Open Spotify button do not fit below it.
    QTest::newRow("moved near the bottom") << QPoint(300, 400) << QRect(300, 400, 370, 460);
}

void QuilloTest::placeSurvivesALongError()
{
    QFETCH(QPoint, moveTo);
    QFETCH(QRect, place);
    start();
    QTRY_COMPARE(geometry(), QRect(1046, 45, 370, 460));
    if (!moveTo.isNull()) {
        QVERIFY(XTools::xdotool(
            {"windowmove", panel(), QString::number(moveTo.x()), QString::number(moveTo.y())}));
        QTRY_COMPARE(geometry(), place);
    }
    const auto normal = qScopeGuard([this] { m_spotify.configure({{u"mode"_s, u"normal"_s}}); });
    // Every call answered with an error 100,000 characters long.
    QString failure;
    while (failure.size() < 100'000)
        failure += u"Spotify failed to answer this call. "_s;
    QVERIFY(m_spotify.configure({{u"mode"_s, u"fail"_s}, {u"failure"_s, failure}}));
    // The error line and the Open Spotify button come, the error in two lines at most.
    QTRY_VERIFY_WITH_TIMEOUT(geometry().height() > 460, 10000);
    QTest::qWait(500);
    const QRect failing = geometry();
    QVERIFY2(failing.height() < 560, qPrintable(u"%1 high"_s.arg(failing.height())));
    QCOMPARE(failing.x() + failing.width(), place.x() + place.width());
    QVERIFY(failing.y() <= place.y() && failing.y() >= 0);

    QVERIFY(m_spotify.configure({{u"mode"_s, u"normal"_s}}));
    QTRY_COMPARE_WITH_TIMEOUT(geometry(), place, 10000);
    // What was saved is the user's place, not where the panel stood meanwhile.
    stop();
    start();
    QTRY_COMPARE(geometry(), place);
}

void QuilloTest::runsWithoutASessionBus()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    start(environment);
    // At the top right; without a bus Spotify cannot be reached, and the panel grows to show why.
    QTRY_COMPARE(geometry().topRight(), QPoint(1415, 45));
    QCOMPARE(geometry().width(), 370);
    QVERIFY(geometry().height() >= 460);
    QTest::qWait(500);
    QCOMPARE(m_quillo->state(), QProcess::Running);
    m_quillo->terminate();
    QVERIFY(m_quillo->waitForFinished());
    m_quillo.reset();
}

namespace {

QVariant trayProperty(const QString &item, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

} // namespace

void QuilloTest::statusNotifierTray()
{
    TestProcess watcher;
    watcher.start(QStringLiteral(QUILLO_FAKE_TRAY_WATCHER), {});
    QVERIFY(watcher.waitForStarted());
    const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
    QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherName));
    start();

    QString item;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(item =
                [&] {
                    QDBusMessage get = QDBusMessage::createMethodCall(watcherName,
                        QStringLiteral("/StatusNotifierWatcher"),
                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
                    get << watcherName << QStringLiteral("RegisteredStatusNotifierItems");
                    return QDBusConnection::sessionBus()
                        .call(get)
                        .arguments()
                        .value(0)
                        .value<QDBusVariant>()
                        .variant()
                        .toStringList()
                        .value(0);
                }())
            .isEmpty(),
        10000);

    // The tooltip (icon name, icon pixmaps, title, text) carries the program's name, and the icon
    // is drawn: at least one pixmap with pixels in it.
    const QDBusArgument toolTip = trayProperty(item, QStringLiteral("ToolTip")).value<QDBusArgument>();
    QString iconName, title, text;
    toolTip.beginStructure();
    toolTip >> iconName;
    toolTip.beginArray();
    while (!toolTip.atEnd()) {
        int width = 0, height = 0;
        QByteArray pixels;
        toolTip.beginStructure();
        toolTip >> width >> height >> pixels;
        toolTip.endStructure();
    }
    toolTip.endArray();
    toolTip >> title >> text;
    toolTip.endStructure();
    QCOMPARE(title, u"Spotify Quillo"_s);
    const QDBusArgument icons = trayProperty(item, QStringLiteral("IconPixmap")).value<QDBusArgument>();
    int largest = 0;
    icons.beginArray();
    while (!icons.atEnd()) {
        int width = 0, height = 0;
        QByteArray pixels;
        icons.beginStructure();
        icons >> width >> height >> pixels;
        icons.endStructure();
        if (pixels.count(char(0)) < pixels.size())
            largest = std::max(largest, width);
    }
    icons.endArray();
    QVERIFY(largest >= 16);

    // The host's primary action on the icon, as a click in the tray sends it.
    const auto activate = [&item] {
        QDBusMessage call = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        call << 1400 << 860;
        return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
    };
    QVERIFY(activate());
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(), 10000);
    QVERIFY(activate());
    QTRY_VERIFY_WITH_TIMEOUT(viewable(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(focus(), panel(), 10000);

    stop();
    watcher.kill();
    watcher.waitForFinished();
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherName));
}

void QuilloTest::toggleOption()
{
    const auto toggle = [] {
        TestProcess other;
        other.start(QStringLiteral(QUILLO_PROGRAM), {QStringLiteral("--toggle")});
        return other.waitForFinished(10000) && other.exitStatus() == QProcess::NormalExit
            && other.exitCode() == 0 && other.readAllStandardError().isEmpty();
    };
    // With none running, it starts Quillo with the panel shown.
    m_quillo = std::make_unique<TestProcess>();
    m_quillo->start(QStringLiteral(QUILLO_PROGRAM), {QStringLiteral("--toggle")});
    QVERIFY(m_quillo->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(viewable(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(focus(), panel(), 10000);
    // Then every further one hides and shows the running panel, and ends at once.
    QVERIFY(toggle());
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(), 10000);
    QVERIFY(toggle());
    QTRY_VERIFY_WITH_TIMEOUT(viewable(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(focus(), panel(), 10000);
    QCOMPARE(m_quillo->state(), QProcess::Running);
}

void QuilloTest::noPlatformThemeOnAnyDesktop_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("theme");
    QTest::newRow("GNOME") << u"GNOME"_s << QString();
    QTest::newRow("GNOME, theme asked for") << u"GNOME"_s << u"gtk3"_s;
    QTest::newRow("KDE") << u"KDE"_s << QString();
}

void QuilloTest::noPlatformThemeOnAnyDesktop()
{
    QFETCH(QString, desktop);
    QFETCH(QString, theme);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    if (!theme.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), theme);
    start(environment);
    // GNOME's theme plugin would pull GTK in and double the memory; Quillo draws everything
    // itself.
    QFile maps(u"/proc/%1/maps"_s.arg(m_quillo->processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(!mapped.contains("platformthemes"));
    QVERIFY(!mapped.contains("libgtk-3"));
}

QTEST_GUILESS_MAIN(QuilloTest)
#include "tst_quillo.moc"
