/*
 * Turns the state of the show/hide keys into the texts the panel displays. The setters store
 * state, keys, tray and desktop, and emit changed only when a value differs; the getters then
 * build their texts afresh through texts(), so no finished text is stored that could go stale.
 * Dismissing a notice saves the name of its state in the settings, and notice() stays empty while
 * the current state has that name.
 */
#include "ShortcutStatus.h"

#include "shared/Settings.h"

#include <QMetaEnum>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The state whose notice the user dismissed.
const QString dismissedKey = u"shortcutNoticeDismissed"_s;

// `quillo --toggle` as the texts name it.
QString toggleCommand()
{
    return u"quillo --toggle"_s;
}

} // namespace

QString ShortcutStatus::defaultKeys()
{
    return u"Alt+Space"_s;
}

QString ShortcutStatus::spelled(const QString &keys)
{
    QString spaced = keys.trimmed().toUpper();
    // The lookahead spares a final "+", so "Ctrl++" becomes "CTRL +" while "Alt+Space" becomes
    // "ALT SPACE".
    spaced.replace(QRegularExpression(u"\\+(?=.)"_s), u" "_s);
    return spaced;
}

ShortcutStatus::Texts ShortcutStatus::texts(State state, const QString &keys, bool tray, bool gnome)
{
    const QString hide = tr("Hide");
    const QString bindHint = tr("Bind a key to %1").arg(toggleCommand());
    switch (state) {
    case State::Pending:
        return {{}, {}, hide};
    case State::Grabbed:
    case State::Bound: {
        const QString shown = keys.trimmed().isEmpty() ? defaultKeys() : keys.trimmed();
        return {{}, tr("%1  show / hide").arg(spelled(shown)), tr("Hide · %1").arg(shown)};
    }
    case State::InUse:
        // The tray only changes the advice for this state, since its icon offers a way in without
        // any key.
        if (tray)
            return {tr("%1 is in use. Open Quillo from its tray icon, or free the key in your window "
                       "manager's keyboard settings.")
                        .arg(defaultKeys()),
                tr("%1  show / hide").arg(tr("TRAY ICON")), hide};
        return {tr("%1 is in use. Free the key in your window manager's keyboard settings, or bind "
                   "another key to \u201c%2\u201d.")
                    .arg(defaultKeys(), toggleCommand()),
            bindHint, hide};
    case State::Unreachable:
        return {tr("%1 cannot reach Quillo here. Bind a key to \u201c%2\u201d in your keyboard settings.")
                    .arg(defaultKeys(), toggleCommand()),
            bindHint, hide};
    case State::Confirming:
        return {gnome ? tr("Confirm the shortcut in GNOME's dialog.")
                      : tr("Confirm the shortcut in your desktop's dialog."),
            {}, hide};
    case State::WindowMenu: {
        const QString kept = keys.trimmed().isEmpty() ? defaultKeys() : keys.trimmed();
        return {
            tr("GNOME keeps %1 for its window menu. Free it in Settings \u2192 Keyboard \u2192 View and "
               "Customise Shortcuts \u2192 Windows \u2192 \u201cActivate the window menu\u201d, or choose "
               "another key in Settings \u2192 Apps \u2192 Quillo.")
                .arg(kept),
            tr("%1  taken by the window menu").arg(spelled(kept)), hide};
    }
    }
    return {{}, {}, hide};
}

ShortcutStatus::ShortcutStatus(QObject *parent)
    : QObject(parent)
    , m_dismissed(Settings::store().value(dismissedKey).toString())
{ }

// Only the notice is silenced; the reminder and the help text ignore the dismissal, and a state
// with another name shows its notice again.
QString ShortcutStatus::notice() const
{
    return m_dismissed == name(m_state) ? QString() : current().notice;
}

void ShortcutStatus::setState(State state, const QString &keys)
{
    const bool working = state == State::Grabbed || state == State::Bound;
    const bool named = working || state == State::WindowMenu;
    // Keys passed with any other state are discarded, so keys() is empty there.
    const QString shownKeys = named ? (keys.trimmed().isEmpty() ? defaultKeys() : keys.trimmed()) : QString();
    // A key that works again makes the next failure worth telling anew.
    if (working && !m_dismissed.isEmpty()) {
        m_dismissed.clear();
        Settings::store().remove(dismissedKey);
    }
    // The comparison uses the normalised keys, so Grabbed with blank keys followed by Grabbed with
    // "Alt+Space" emits nothing.
    if (m_state == state && m_keys == shownKeys)
        return;
    m_state = state;
    m_keys = shownKeys;
    emit changed();
}

void ShortcutStatus::setTray(bool tray)
{
    if (m_tray == tray)
        return;
    m_tray = tray;
    emit changed();
}

void ShortcutStatus::setGnome(bool gnome)
{
    if (m_gnome == gnome)
        return;
    m_gnome = gnome;
    emit changed();
}

void ShortcutStatus::dismissNotice()
{
    // A state without a notice, such as Pending, is never recorded, so it cannot overwrite an
    // earlier dismissal.
    if (current().notice.isEmpty() || m_dismissed == name(m_state))
        return;
    m_dismissed = name(m_state);
    Settings::save(dismissedKey, m_dismissed);
    emit changed();
}

QString ShortcutStatus::name(State state)
{
    // The enumerator's name is what the settings keep, so reordering State leaves a saved
    // dismissal valid, while renaming a value makes it stop matching.
    return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(int(state)));
}
