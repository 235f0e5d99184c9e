#include "QuilloPanel.h"

#include "PanelFrame.h"
#include "WindowConstants.h"
#include "desktop/CompositorWatch.h"
#include "desktop/SwayIpc.h"
#include "desktop/X11Session.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMouseEvent>
#include <QPainterPath>
#include <QQuickItem>
#include <QRegion>
#include <QScreen>
#include <QStyleHints>
#include <QtMath>

QuilloPanel::QuilloPanel(QWindow *parent)
    : QQuickWindow(parent)
{
    // A plain top-level window kept out of the taskbar by its hints: a tool window would be
    // transient for the application, and some window managers hide those whenever another
    // application is active.
    setFlags(Qt::Window | Qt::FramelessWindowHint);
    setTitle(window::title);
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    resize(window::contentSize);
    connect(new CompositorWatch(this), &CompositorWatch::changed, this, &QuilloPanel::updateShape);
    // sway centres a floating X11 window whenever it maps it or the window changes size, and
    // ignores where the window asks to be; its IPC socket can move it back.
    if (const QString socket = SwayIpc::sessionSocket(); !socket.isEmpty() && X11Session::instance()) {
        m_sway = new SwayIpc(socket, window::swayTimeout, this);
        m_holdEnd.setSingleShot(true);
        m_holdEnd.setInterval(window::placeHoldTime);
        connect(&m_holdEnd, &QTimer::timeout, this, &QuilloPanel::endHold);
        // sway maps the window once its first frame is painted, so the wait starts then.
        connect(this, &QQuickWindow::frameSwapped, this, [this] {
            if (m_hold && !m_holdEnd.isActive())
                m_holdEnd.start();
        });
    }
}

void QuilloPanel::setPinned(bool pinned)
{
    if (m_pinned == pinned)
        return;
    m_pinned = pinned;
    if (auto *x11 = X11Session::instance(); x11 && isVisible())
        x11->setAbove(this, pinned);
    emit pinnedChanged();
}

void QuilloPanel::bringForward(uint32_t time, const QString &startupId)
{
    auto *x11 = X11Session::instance();
    if (!x11) {
        show();
        raise();
        requestActivate();
        return;
    }
    if (!time)
        time = X11Session::timeOf(startupId);
    if (!time)
        time = x11->serverTime();
    // Stamped before mapping, so the window manager lets the new window take the focus.
    create();
    if (!startupId.isEmpty())
        x11->setStartupId(this, startupId);
    if (!isVisible()) {
        x11->setUserTime(this, time);
        show();
    }
    x11->activate(this, time);
    if (!startupId.isEmpty())
        x11->completeStartup(this, startupId);
}

void QuilloPanel::hidePanel()
{
    clearKeyboardFocus();
    hide();
}

void QuilloPanel::releaseKeyboard()
{
    clearKeyboardFocus();
}

void QuilloPanel::setFrame(const QRect &frame)
{
    // The hints first span the old size and the new one, so that neither change has Qt resize the
    // window on its own and the window manager reads hints that allow the size it is asked for;
    // then they close on the new size.
    if (m_sway && isVisible())
        holdPlace(frame);
    const QSize old = size();
    setMinimumSize(old.boundedTo(frame.size()));
    setMaximumSize(old.expandedTo(frame.size()));
    setGeometry(frame);
    setMinimumSize(frame.size());
    setMaximumSize(frame.size());
}

QRect QuilloPanel::frame() const
{
    return m_hold ? m_hold->place : geometry();
}

void QuilloPanel::placeAt(const QRect &frame)
{
    m_place.emplace(frame);
    setFrame(frame);
    // From now on every move by the user is remembered; what the program does with the frame
    // itself is not.
    for (auto changed :
        {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(this, changed, this, &QuilloPanel::frameChanged, Qt::UniqueConnection);
}

std::optional<QRect> QuilloPanel::place() const
{
    return m_place ? std::optional(m_place->place()) : std::nullopt;
}

void QuilloPanel::frameChanged()
{
    if (m_place && !holdingPlace() && m_place->reported(geometry()))
        emit placeChanged();
}

void QuilloPanel::resizeContent(QSize size)
{
    if (!m_place || this->size() == size)
        return;
    const QRect frame = this->frame();
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : frame;
    setFrame(m_place->resized(size, available));
}

void QuilloPanel::drag(bool dragging)
{
    if (!m_place)
        return;
    if (!dragging) {
        m_dragWindowOrigin.reset();
        m_dragPointerOrigin.reset();
        return;
    }
    const QPoint at = pointer().position.toPoint();
    if (!m_dragWindowOrigin) {
        m_dragWindowOrigin = position();
        m_dragPointerOrigin = at;
    }
    const QPoint origin = PanelFrame::dragged(*m_dragWindowOrigin, *m_dragPointerOrigin, at);
    m_place->dragged(QRect(origin, size()));
    setPosition(origin);
    emit placeChanged();
}

X11Session::Pointer QuilloPanel::pointer()
{
    // The X server answers for every monitor and scale in one round trip; Qt's cursor stands in
    // where there is none.
    if (X11Session *x11 = X11Session::instance()) {
        if (const auto pointer = x11->pointer())
            return *pointer;
    }
    return {QCursor::pos(), bool(QGuiApplication::mouseButtons() & Qt::LeftButton)};
}

bool QuilloPanel::covers(QPointF position) const
{
    // The pixel under the pointer, so the pixel just past the right or bottom edge is outside.
    const QPoint pixel(qFloor(position.x()), qFloor(position.y()));
    return isVisible() && geometry().contains(pixel);
}

bool QuilloPanel::event(QEvent *event)
{
    auto *mouse = event->isPointerEvent() ? dynamic_cast<QMouseEvent *>(event) : nullptr;
    if (!mouse)
        return QQuickWindow::event(event);
    const bool leftPress = event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton;
    if (leftPress) {
        emit pointerPressed();
        // The user may be about to drag the panel elsewhere.
        endHold();
        if (!isActive())
            activate(uint32_t(mouse->timestamp()));
        m_backgroundPress.reset();
    } else if (event->type() == QEvent::MouseMove && m_backgroundPress) {
        if (mouse->buttons() & Qt::LeftButton)
            followBackgroundDrag(mouse->globalPosition().toPoint());
        else
            m_backgroundPress.reset();
        return true;
    } else if (event->type() == QEvent::MouseButtonRelease && m_backgroundPress) {
        m_backgroundPress.reset();
        return true;
    }
    const bool handled = QQuickWindow::event(event);
    // A press that no control or handler took, not even to watch it, lands on the background,
    // which moves the panel once the pointer has travelled past the drag threshold with the button
    // still held: a quick tap, whose release may arrive with its press, leaves the panel alone.
    if (leftPress && mouse->pointCount() > 0) {
        const QEventPoint &point = mouse->point(0);
        const bool taken = mouse->exclusiveGrabber(point) || !mouse->passiveGrabbers(point).isEmpty();
        if (!taken)
            m_backgroundPress = BackgroundPress{mouse->globalPosition().toPoint(), position()};
    }
    return handled;
}

void QuilloPanel::followBackgroundDrag(QPoint pointer)
{
    const QPoint travel = pointer - m_backgroundPress->pointer;
    if (m_backgroundPress->following) {
        setPosition(m_backgroundPress->window + travel);
        return;
    }
    if (travel.manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
        return;
    // The window manager moves the window by the pointer's travel from the press, so the panel
    // keeps its place under the pointer; without one the panel follows the pointer itself.
    auto *x11 = X11Session::instance();
    if (x11
        && x11->startMove(
            this, X11Session::nativePosition(m_backgroundPress->pointer, X11Session::screens()))) {
        m_backgroundPress.reset();
        return;
    }
    if (!x11 && startSystemMove()) {
        m_backgroundPress.reset();
        return;
    }
    m_backgroundPress->following = true;
    setPosition(m_backgroundPress->window + travel);
}

void QuilloPanel::showEvent(QShowEvent *event)
{
    if (auto *x11 = X11Session::instance())
        x11->setPanelHints(this, m_pinned);
    updateShape();
    // Before the window is mapped, so the geometry is still the place it had.
    if (m_sway)
        holdPlace(geometry());
    QQuickWindow::showEvent(event);
}

void QuilloPanel::hideEvent(QHideEvent *event)
{
    endHold();
    QQuickWindow::hideEvent(event);
}

void QuilloPanel::closeEvent(QCloseEvent *event)
{
    // The panel is only ever hidden, also when the window manager is asked to close it.
    event->ignore();
    hidePanel();
}

void QuilloPanel::focusOutEvent(QFocusEvent *event)
{
    QQuickWindow::focusOutEvent(event);
    clearKeyboardFocus();
}

void QuilloPanel::resizeEvent(QResizeEvent *event)
{
    QQuickWindow::resizeEvent(event);
    updateShape();
    keepPlace();
}

void QuilloPanel::moveEvent(QMoveEvent *event)
{
    QQuickWindow::moveEvent(event);
    keepPlace();
}

void QuilloPanel::holdPlace(const QRect &place)
{
    m_hold = PlaceHold{place};
    m_holdEnd.stop();
}

void QuilloPanel::keepPlace()
{
    if (!m_hold)
        return;
    if (geometry().topLeft() == m_hold->place.topLeft()) {
        // sway has put the panel back.
        if (m_hold->corrected)
            endHold();
        return;
    }
    // Once only: should sway add a border around the panel, it could never land exactly there.
    if (m_hold->corrected)
        return;
    m_hold->corrected = true;
    m_sway->moveWindow(winId(), X11Session::nativePosition(m_hold->place.topLeft(), X11Session::screens()));
}

void QuilloPanel::endHold()
{
    m_hold.reset();
    m_holdEnd.stop();
}

void QuilloPanel::clearKeyboardFocus()
{
    // Commits whatever the input method is composing, then leaves the focus with the panel's
    // root, so no text field keeps the keyboard.
    QGuiApplication::inputMethod()->commit();
    // The whole focus chain lets go, so no focus scope hands the keyboard back to a control
    // inside it when the panel is active again.
    QList<QQuickItem *> chain;
    for (QQuickItem *item = contentItem()->scopedFocusItem(); item;
        item = item->isFocusScope() ? item->scopedFocusItem() : nullptr)
        chain.prepend(item);
    for (QQuickItem *item : std::as_const(chain))
        item->setFocus(false);
    emit keyboardReleased();
}

void QuilloPanel::activate(uint32_t time)
{
    if (auto *x11 = X11Session::instance())
        x11->activate(this, time ? time : x11->serverTime());
    else
        requestActivate();
}

void QuilloPanel::updateShape()
{
    // Without a compositing manager transparent pixels show black, so the window itself takes
    // the rounded shape; this runs again whenever one starts or stops.
    auto *x11 = X11Session::instance();
    if (!x11 || x11->compositing()) {
        setMask(QRegion());
        return;
    }
    const int radius = PanelFrame::cornerRadius(size());
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size()), radius, radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}
