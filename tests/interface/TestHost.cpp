/*
 * Notes each request the panel makes of its host as a string in calls, in order, for a test to
 * read whole or by prefix. Hiding, pinning and moving stop at the note, while resizing and
 * releasing the keyboard also act on the view.
 */
#include "TestHost.h"

#include <QQuickItem>
#include <QTimer>

TestHost::TestHost(QQuickView *view, QObject *parent)
    : PanelHost(parent)
    , m_view(view)
{
    // As on most desktops: Quillo's own grab of Alt+Space holds.
    shortcut()->setState(ShortcutStatus::State::Grabbed);
}

void TestHost::hide()
{
    calls.append(QStringLiteral("hide"));
}

void TestHost::pin(bool pinned)
{
    calls.append(pinned ? QStringLiteral("pin true") : QStringLiteral("pin false"));
}

void TestHost::resize(QSizeF size)
{
    calls.append(QStringLiteral("resize %1x%2").arg(size.width()).arg(size.height()));
    // The view is looked up when the timer fires, so one destroyed by then is skipped; destroying
    // this host first cancels the timer.
    QTimer::singleShot(0, this, [this, size] {
        if (m_view)
            m_view->resize(size.toSize());
    });
}

void TestHost::move(bool dragging)
{
    calls.append(dragging ? QStringLiteral("move true") : QStringLiteral("move false"));
}

void TestHost::releaseKeyboard()
{
    calls.append(QStringLiteral("releaseKeyboard"));
    if (m_view && m_view->activeFocusItem())
        m_view->activeFocusItem()->setFocus(false);
}

QStringList TestHost::callsStartingWith(const QString &prefix) const
{
    QStringList found;
    for (const QString &call : calls) {
        if (call.startsWith(prefix))
            found.append(call);
    }
    return found;
}
