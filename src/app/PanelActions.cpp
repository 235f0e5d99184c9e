#include "PanelActions.h"

#include "AppDelegate.h"

PanelActions::PanelActions(AppDelegate *delegate, QObject *parent)
    : PanelHost(parent)
    , m_delegate(delegate)
{ }

void PanelActions::hide()
{
    if (m_delegate)
        m_delegate->hidePanel();
}

void PanelActions::pin(bool pinned)
{
    if (m_delegate)
        m_delegate->pin(pinned);
}

void PanelActions::resize(QSizeF size)
{
    // A later turn of the event loop, so a view asking while it lays itself out never has the
    // window change under that layout.
    QMetaObject::invokeMethod(
        this,
        [delegate = m_delegate, size] {
            if (delegate)
                delegate->resizePanel(size.toSize());
        },
        Qt::QueuedConnection);
}

void PanelActions::move(bool dragging)
{
    if (m_delegate)
        m_delegate->move(dragging);
}

void PanelActions::releaseKeyboard()
{
    if (m_delegate)
        m_delegate->releaseKeyboard();
}

PanelHost::Pointer PanelActions::pointer()
{
    return m_delegate ? m_delegate->pointer() : Pointer{};
}
