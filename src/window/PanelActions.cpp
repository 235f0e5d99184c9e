#include "PanelActions.h"

#include "QuilloPanel.h"

PanelActions::PanelActions(QuilloPanel *panel, QObject *parent)
    : PanelHost(parent)
    , m_panel(panel)
{
    connect(panel, &QuilloPanel::pointerPressed, this, &PanelHost::pointerPressed);
    connect(panel, &QuilloPanel::keyboardReleased, this, &PanelHost::keyboardReleased);
}

void PanelActions::hide()
{
    if (m_panel)
        m_panel->hidePanel();
}

void PanelActions::pin(bool pinned)
{
    if (m_panel)
        m_panel->setPinned(pinned);
}

void PanelActions::resize(QSizeF size)
{
    // A later turn of the event loop, so a view asking while it lays itself out never has the
    // window change under that layout.
    QMetaObject::invokeMethod(
        this,
        [panel = m_panel, size] {
            if (panel)
                panel->resizeContent(size.toSize());
        },
        Qt::QueuedConnection);
}

void PanelActions::move(bool dragging)
{
    if (m_panel)
        m_panel->drag(dragging);
}

void PanelActions::releaseKeyboard()
{
    if (m_panel)
        m_panel->releaseKeyboard();
}

PanelHost::Pointer PanelActions::pointer()
{
    if (!m_panel)
        return {};
    const auto [position, primaryDown] = QuilloPanel::pointer();
    return {m_panel->covers(position), primaryDown};
}
