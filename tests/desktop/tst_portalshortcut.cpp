#include "GnomeSettings.h"
#include "desktop/PortalConstants.h"
#include "desktop/PortalResults.h"
#include "desktop/PortalShortcut.h"

#include <QCoreApplication>
#include <QCoroDBus>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The portal's shortcut against the fake portal on the test's bus, as GNOME 48 and KDE speak it:
// the application named on Quillo's own connection, binds counted by what the answer lists, the
// dialog that waits for the user; and the keys GNOME's window menu keeps, in GNOME's settings.
class PortalShortcutTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keysText_data();
    void keysText();
    void gnomeAsksOnceInADialog();
    void gnomeRefusesAnUnnamedApplication();
    void currentPortalBindsAtOnce();
    void windowMenu_data();
    void windowMenu();
    void windowMenuFollowsGnomesSettings();

private:
    QVariant portal(const QString &method, const QVariantList &arguments = {});
    std::optional<QString> bind(PortalShortcut &shortcut);
    // A new connection to the portal, as a new launch of Quillo has.
    void restart();

    QProcess m_portal;
};

void PortalShortcutTest::init()
{
    m_portal.start(QStringLiteral(QUILLO_FAKE_PORTAL), {});
    QVERIFY(m_portal.waitForStarted());
    QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(Portal::service));
}

void PortalShortcutTest::cleanup()
{
    restart();
    m_portal.kill();
    m_portal.waitForFinished();
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(Portal::service));
}

void PortalShortcutTest::restart()
{
    QDBusConnection::disconnectFromBus(Portal::connectionName);
}

// Binds without waiting; the answer lands in bound, answered says it came. (A coroutine's
// parameters live in its frame, a lambda's captures would not.)
QCoro::Task<> bindLater(PortalShortcut *shortcut, std::optional<QString> *bound, bool *answered)
{
    *bound = co_await shortcut->bind(u"quillo_test"_s);
    *answered = true;
}

QVariant PortalShortcutTest::portal(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        Portal::service, u"/FakePortal"_s, u"local.quillo.FakePortal"_s, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    return reply.arguments().value(0);
}

std::optional<QString> PortalShortcutTest::bind(PortalShortcut &shortcut)
{
    return QCoro::waitFor(shortcut.bind(u"quillo_test"_s));
}

void PortalShortcutTest::keysText_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("keys");

    QTest::newRow("GNOME's portal") << u"Press <Alt>space"_s << u"Alt+Space"_s;
    QTest::newRow("GNOME's settings") << u"<Alt>space"_s << u"Alt+Space"_s;
    QTest::newRow("several modifiers") << u"Press <Control><Alt>t"_s << u"Ctrl+Alt+T"_s;
    QTest::newRow("GTK's primary") << u"<Primary>F12"_s << u"Ctrl+F12"_s;
    QTest::newRow("super") << u"<Super>Return"_s << u"Super+Return"_s;
    QTest::newRow("another language") << u"Drücken Sie <Shift><Alt>q"_s << u"Shift+Alt+Q"_s;
    QTest::newRow("KDE's") << u"Alt+Space"_s << u"Alt+Space"_s;
    QTest::newRow("nothing") << QString() << QString();
}

void PortalShortcutTest::keysText()
{
    QFETCH(QString, description);
    QFETCH(QString, keys);
    QCOMPARE(PortalResults::keysText(description), keys);
}

void PortalShortcutTest::gnomeAsksOnceInADialog()
{
    portal(u"Speak"_s, {u"gnome"_s});
    {
        PortalShortcut shortcut;
        QSignalSpy confirming(&shortcut, &PortalShortcut::confirmingChanged);
        std::optional<QString> bound;
        bool answered = false;
        auto task = bindLater(&shortcut, &bound, &answered);
        // The dialog waits for the user; meanwhile the panel can say so.
        QTRY_VERIFY(portal(u"DialogShown"_s).toBool());
        QTRY_VERIFY(shortcut.confirming());
        QVERIFY(!answered);
        portal(u"Confirm"_s);
        QTRY_VERIFY(answered);
        // Answered 2, yet the shortcut is listed: it is bound, under the keys as the panel names them.
        QCOMPARE(bound, std::optional<QString>(u"Alt+Space"_s));
        QVERIFY(!shortcut.confirming());
        QCOMPARE(confirming.size(), 2);
    }
    // The next launch is named again and answered at once, with no dialog.
    restart();
    PortalShortcut again;
    QSignalSpy confirming(&again, &PortalShortcut::confirmingChanged);
    QCOMPARE(bind(again), std::optional<QString>(u"Alt+Space"_s));
    QVERIFY(confirming.isEmpty());
}

void PortalShortcutTest::gnomeRefusesAnUnnamedApplication()
{
    // A build run from its tree has no desktop entry installed: it cannot be named, and GNOME
    // binds nothing for it, without a dialog.
    portal(u"Speak"_s, {u"gnome"_s});
    portal(u"InstallDesktopEntry"_s, {false});
    PortalShortcut shortcut;
    QCOMPARE(bind(shortcut), std::nullopt);
    QVERIFY(!portal(u"DialogShown"_s).toBool());
    QVERIFY(!shortcut.confirming());
}

void PortalShortcutTest::currentPortalBindsAtOnce()
{
    // KDE's portal names no dialog and answers 0; a refusal listing nothing binds nothing.
    portal(u"DescribeTrigger"_s, {u"Meta+Space"_s});
    {
        PortalShortcut shortcut;
        QCOMPARE(bind(shortcut), std::optional<QString>(u"Meta+Space"_s));
    }
    restart();
    portal(u"AnswerBinding"_s, {2u});
    PortalShortcut refused;
    QCOMPARE(bind(refused), std::nullopt);
}

void PortalShortcutTest::windowMenu_data()
{
    QTest::addColumn<std::optional<QStringList>>("windowMenu");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("kept");

    const std::optional<QStringList> defaults;
    QTest::newRow("GNOME's default") << defaults << u"Alt+Space"_s << true;
    QTest::newRow("among others") << std::optional(QStringList{u"<Super>m"_s, u"<Alt>Space"_s})
                                  << u"Alt+Space"_s << true;
    QTest::newRow("freed") << std::optional(QStringList()) << u"Alt+Space"_s << false;
    QTest::newRow("another key chosen") << defaults << u"Ctrl+Alt+T"_s << false;
    QTest::newRow("the window menu moved")
        << std::optional(QStringList{u"<Super>space"_s}) << u"Alt+Space"_s << false;
}

void PortalShortcutTest::windowMenu()
{
    QFETCH(std::optional<QStringList>, windowMenu);
    QFETCH(QString, keys);
    QFETCH(bool, kept);
    const auto restore = qScopeGuard([] { GnomeSettings::keepForWindowMenu(); });
    QVERIFY(GnomeSettings::keepForWindowMenu(windowMenu));
    PortalShortcut shortcut;
    QCOMPARE(shortcut.keptByWindowMenu(keys), kept);
}

void PortalShortcutTest::windowMenuFollowsGnomesSettings()
{
    const auto restore = qScopeGuard([] { GnomeSettings::keepForWindowMenu(); });
    QVERIFY(GnomeSettings::keepForWindowMenu());
    PortalShortcut shortcut;
    QSignalSpy changed(&shortcut, &PortalShortcut::windowMenuChanged);
    QVERIFY(shortcut.keptByWindowMenu(u"Alt+Space"_s));

    QVERIFY(GnomeSettings::keepForWindowMenu(QStringList()));
    QTRY_VERIFY(!changed.isEmpty());
    QVERIFY(!shortcut.keptByWindowMenu(u"Alt+Space"_s));
    changed.clear();
    QVERIFY(GnomeSettings::keepForWindowMenu());
    QTRY_VERIFY(!changed.isEmpty());
    QVERIFY(shortcut.keptByWindowMenu(u"Alt+Space"_s));
}

QTEST_GUILESS_MAIN(PortalShortcutTest)
#include "tst_portalshortcut.moc"
