/*
 * Checks the static function that turns a state, the keys, the tray and the desktop into texts,
 * and the ShortcutStatus object that publishes those texts and signals changes. The table tests
 * give each row to both, so the two cannot drift apart. The last two tests follow a dismissed
 * notice: it outlives the object that dismissed it, silences only that one trouble, and counts no
 * more once a key has worked.
 */
#include "interface/ShortcutStatus.h"
#include "shared/Settings.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using State = ShortcutStatus::State;

// The shortcut's states and what the panel says in each, and how a read notice stays away.
class ShortcutStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void texts_data();
    void texts();
    void gnomeTexts_data();
    void gnomeTexts();
    void spelled_data();
    void spelled();
    void noFalseKeysWhereNoneWork();
    void dismissedNoticeStaysAwayAcrossLaunches();
    void aWorkingKeyMakesTheNextFailureNewsAgain();
};

void ShortcutStatusTest::init()
{
    // The names come first because a default QSettings takes its location from them. Clearing
    // before each test and each data row keeps a dismissal made in one from hiding a notice in the
    // next.
    QCoreApplication::setOrganizationName(Settings::organization);
    QCoreApplication::setApplicationName(Settings::application);
    Settings::store().clear();
}

void ShortcutStatusTest::texts_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("reminder");
    QTest::addColumn<QString>("hideHelp");

    const QString inUseWithTray
        = u"Alt+Space is in use. Open Quillo from its tray icon, or free the key in your window manager's "
          u"keyboard settings."_s;
    const QString inUseWithoutTray
        = u"Alt+Space is in use. Free the key in your window manager's keyboard settings, or bind another "
          u"key to \u201cquillo --toggle\u201d."_s;
    const QString unreachable
        = u"Alt+Space cannot reach Quillo here. Bind a key to \u201cquillo --toggle\u201d in "
          u"your keyboard settings."_s;
    const QString bind = u"Bind a key to quillo --toggle"_s;

    // While the outcome is open, nothing is claimed and nothing is complained about: both the
    // notice and the reminder are empty.
    QTest::newRow("not known yet") << State::Pending << QString() << true << QString() << QString()
                                   << u"Hide"_s;
    // A grab reports no keys, so the texts fall back to Alt+Space, spelled out in the reminder and
    // with its plus in the help.
    QTest::newRow("the X grab holds") << State::Grabbed << QString() << false << QString()
                                      << u"ALT SPACE  show / hide"_s << u"Hide · Alt+Space"_s;
    QTest::newRow("the portal bound the keys asked for")
        << State::Bound << u"Alt+Space"_s << true << QString() << u"ALT SPACE  show / hide"_s
        << u"Hide · Alt+Space"_s;
    // The texts follow the keys that were really bound, not the ones asked for.
    QTest::newRow("the portal bound other keys") << State::Bound << u"Ctrl+Alt+Q"_s << true << QString()
                                                 << u"CTRL ALT Q  show / hide"_s << u"Hide · Ctrl+Alt+Q"_s;
    // Blanks count as no description: trimmed they are empty, and the fallback is the same as for
    // a grab.
    QTest::newRow("the portal did not describe them") << State::Bound << u"  "_s << false << QString()
                                                      << u"ALT SPACE  show / hide"_s << u"Hide · Alt+Space"_s;
    // Here the tray matters: its icon still opens the panel, so both the notice and the reminder
    // point to it. Without a tray they point to binding a key.
    QTest::newRow("in use, with a tray")
        << State::InUse << QString() << true << inUseWithTray << u"TRAY ICON  show / hide"_s << u"Hide"_s;
    QTest::newRow("in use, no tray") << State::InUse << QString() << false << inUseWithoutTray << bind
                                     << u"Hide"_s;
    // Unlike a key in use, an unreachable one reads the same with and without a tray; this row and
    // the next expect identical texts.
    QTest::newRow("Wayland without the portal, with a tray")
        << State::Unreachable << QString() << true << unreachable << bind << u"Hide"_s;
    QTest::newRow("Wayland without the portal, no tray")
        << State::Unreachable << QString() << false << unreachable << bind << u"Hide"_s;
}

void ShortcutStatusTest::texts()
{
    QFETCH(State, state);
    QFETCH(QString, keys);
    QFETCH(bool, tray);
    QFETCH(QString, notice);
    QFETCH(QString, reminder);
    QFETCH(QString, hideHelp);
    const ShortcutStatus::Texts expected{notice, reminder, hideHelp};
    QCOMPARE(ShortcutStatus::texts(state, keys, tray), expected);

    // The model publishes the same, whatever came before.
    ShortcutStatus status;
    // Starting from a working key gives the object texts that the row's state has to replace. The
    // tray is set before the spy is attached, so its own change is not counted.
    status.setState(State::Grabbed);
    status.setTray(tray);
    QSignalSpy changed(&status, &ShortcutStatus::changed);
    status.setState(state, keys);
    QCOMPARE(status.notice(), notice);
    QCOMPARE(status.reminder(), reminder);
    QCOMPARE(status.hideHelp(), hideHelp);
    // The signal follows the state, not the wording. Setting Grabbed again without keys must stay
    // silent, but Bound with blank keys must signal although its texts equal those of the grab
    // before it.
    QCOMPARE(changed.isEmpty(), state == State::Grabbed && keys.trimmed().isEmpty());
}

void ShortcutStatusTest::gnomeTexts_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("gnome");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("reminder");

    const QString windowMenu
        = u"GNOME keeps %1 for its window menu. Free it in Settings \u2192 Keyboard \u2192 View and "
          u"Customise "
          u"Shortcuts \u2192 Windows \u2192 \u201cActivate the window menu\u201d, or choose another key in "
          u"Settings \u2192 Apps \u2192 Quillo."_s;
    // Nothing is bound yet, so the reminder stays empty; the desktop only decides whose dialog the
    // notice names.
    QTest::newRow("GNOME's dialog waits") << State::Confirming << QString() << true
                                          << u"Confirm the shortcut in GNOME's dialog."_s << QString();
    QTest::newRow("another desktop's dialog waits")
        << State::Confirming << QString() << false << u"Confirm the shortcut in your desktop's dialog."_s
        << QString();
    // The notice takes the keys as given, Alt+Space, while the reminder takes them spelled out,
    // ALT SPACE.
    QTest::newRow("the window menu keeps Alt+Space")
        << State::WindowMenu << u"Alt+Space"_s << true << windowMenu.arg(u"Alt+Space"_s)
        << u"ALT SPACE  taken by the window menu"_s;
    QTest::newRow("the window menu keeps the keys chosen")
        << State::WindowMenu << u"Super+Space"_s << true << windowMenu.arg(u"Super+Space"_s)
        << u"SUPER SPACE  taken by the window menu"_s;
}

void ShortcutStatusTest::gnomeTexts()
{
    QFETCH(State, state);
    QFETCH(QString, keys);
    QFETCH(bool, gnome);
    QFETCH(QString, notice);
    QFETCH(QString, reminder);
    // Neither says the keys work: the × only hides.
    const ShortcutStatus::Texts expected{notice, reminder, u"Hide"_s};
    QCOMPARE(ShortcutStatus::texts(state, keys, true, gnome), expected);

    ShortcutStatus status;
    status.setGnome(gnome);
    status.setState(state, keys);
    QCOMPARE(status.notice(), notice);
    QCOMPARE(status.reminder(), reminder);
}

void ShortcutStatusTest::spelled_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("spelled");
    QTest::newRow("Alt+Space") << u"Alt+Space"_s << u"ALT SPACE"_s;
    QTest::newRow("three keys") << u"Ctrl+Alt+Q"_s << u"CTRL ALT Q"_s;
    // Only a plus that separates keys turns into a space. In Meta++ the first one separates and
    // the second is the key itself, so META + must come out.
    QTest::newRow("plus as the key") << u"Meta++"_s << u"META +"_s;
    QTest::newRow("padded") << u" Super+K "_s << u"SUPER K"_s;
}

void ShortcutStatusTest::spelled()
{
    QFETCH(QString, keys);
    QFETCH(QString, spelled);
    QCOMPARE(ShortcutStatus::spelled(keys), spelled);
}

void ShortcutStatusTest::noFalseKeysWhereNoneWork()
{
    // Wherever no key reaches Quillo, no text names one as the way to show the panel.
    for (State state : {State::Pending, State::InUse, State::Unreachable}) {
        for (bool tray : {false, true}) {
            // Alt+Space is passed on purpose, so a reminder that merely echoed its argument would
            // be caught. The notice is left out of the check because it may name the key as the
            // one that fails.
            const ShortcutStatus::Texts texts = ShortcutStatus::texts(state, u"Alt+Space"_s, tray);
            QVERIFY2(!texts.reminder.contains(u"ALT SPACE"_s) && !texts.reminder.contains(u"Alt+Space"_s),
                qPrintable(texts.reminder));
            QCOMPARE(texts.hideHelp, u"Hide"_s);
        }
    }
}

void ShortcutStatusTest::dismissedNoticeStaysAwayAcrossLaunches()
{
    {
        // This object is gone at the end of the block, as if Quillo had been closed, so the one
        // made after it can know of the dismissal only from what outlived it.
        ShortcutStatus status;
        status.setState(State::InUse);
        QVERIFY(!status.notice().isEmpty());
        QSignalSpy changed(&status, &ShortcutStatus::changed);
        status.dismissNotice();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(status.notice(), QString());
        // The footer keeps the short form.
        QCOMPARE(status.reminder(), u"Bind a key to quillo --toggle"_s);
        // Dismissing what is already dismissed changes nothing, so the count stays at the one
        // signal from before.
        status.dismissNotice();
        QCOMPARE(changed.size(), 1);
        // Another trouble is told all the same.
        status.setState(State::Unreachable);
        QVERIFY(!status.notice().isEmpty());
    }
    ShortcutStatus next;
    // The trouble dismissed by the first object starts out silent here, while Unreachable, shown
    // there but never dismissed, still speaks up.
    next.setState(State::InUse);
    QCOMPARE(next.notice(), QString());
    next.setState(State::Unreachable);
    QVERIFY(!next.notice().isEmpty());
}

void ShortcutStatusTest::aWorkingKeyMakesTheNextFailureNewsAgain()
{
    ShortcutStatus status;
    // Nothing to dismiss while all is well.
    status.setState(State::Grabbed);
    status.dismissNotice();
    // If dismissing under a working key left a mark, this first failure would come up without its
    // notice.
    status.setState(State::InUse);
    QVERIFY(!status.notice().isEmpty());
    status.dismissNotice();
    // The working key in between is what clears the dismissal. Without this step the second InUse
    // would stay silent, as it does for the new object in the test before.
    status.setState(State::Grabbed);
    status.setState(State::InUse);
    QVERIFY(!status.notice().isEmpty());
}

// No test here opens a window, so a core application is enough.
QTEST_GUILESS_MAIN(ShortcutStatusTest)
#include "tst_shortcutstatus.moc"
