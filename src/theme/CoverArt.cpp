#include "CoverArt.h"

#include "ArtDownload.h"
#include "Thumbnail.h"
#include "shared/Background.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

// The thread that decodes album art.
const QString decodeThreadName = QStringLiteral("quillo.decode");

// Remote art only: a text without a scheme must not resolve to a file or a bundled resource.
bool isRemote(const QString &text, const QUrl &url)
{
    return url.isValid() && !url.isRelative() && !url.host().isEmpty()
        && (text.startsWith(QLatin1String("https:")) || text.startsWith(QLatin1String("http:")));
}

// Outside the coroutine that awaits it: GCC 12 mishandles a lambda's captures made in a coroutine.
BackgroundResult<QImage> decodeInBackground(QByteArray bytes, QSize frame)
{
    // Made on first use, on the GUI thread, and kept for the life of the process.
    static WorkerThread *const decoder = new WorkerThread(decodeThreadName);
    return decoder->run([bytes = std::move(bytes), frame] { return coverImage(bytes, frame); });
}

} // namespace

CoverArt::CoverArt(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CoverArt::setUrl(const QString &url)
{
    if (m_url == url)
        return;
    m_url = url;
    emit urlChanged();
    reload();
}

void CoverArt::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

QSize CoverArt::pixelFrame() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
}

void CoverArt::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size() && m_status != Null && pixelFrame() != m_loadedFor)
        reload();
}

void CoverArt::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if ((change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) && m_status != Null
        && pixelFrame() != m_loadedFor)
        reload();
}

// Drops the art on show and starts over on a later turn, once layout has settled on a size.
void CoverArt::reload()
{
    m_loading.cancel();
    const QUrl address(m_url, QUrl::StrictMode);
    show(QImage(), isRemote(m_url, address) ? Loading : Null);
    if (m_status == Null || m_startQueued)
        return;
    m_startQueued = true;
    QTimer::singleShot(0, this, &CoverArt::startLoad);
}

void CoverArt::startLoad()
{
    m_startQueued = false;
    // Without a size yet there is nothing to decode for; a resize starts the load.
    if (m_status != Loading || m_loading.started() || pixelFrame().isEmpty())
        return;
    m_loadedFor = pixelFrame();
    load(m_url, m_loadedFor, m_loading.start());
}

QCoro::Task<void> CoverArt::load(QString url, QSize frame, CancelToken token)
{
    const QPointer<CoverArt> self(this);
    const std::optional<QByteArray> bytes = co_await downloadArt(QUrl(url, QUrl::StrictMode), token);
    if (!self || token->isCancelled())
        co_return;
    if (!bytes) {
        show(QImage(), Error);
        co_return;
    }
    const QImage image = co_await decodeInBackground(*bytes, frame);
    if (!self || token->isCancelled())
        co_return;
    show(image, image.isNull() ? Error : Ready);
}

void CoverArt::show(QImage image, Status status)
{
    m_image = std::move(image);
    if (m_status != status) {
        m_status = status;
        emit statusChanged();
    }
    update();
}

void CoverArt::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // Scale to fill, keeping the aspect ratio; the rounded shape cuts off the overflow.
    const qreal scale = std::max(width() / m_image.width(), height() / m_image.height());
    const QSizeF drawn = QSizeF(m_image.size()) * scale;
    QTransform placement;
    placement.translate((width() - drawn.width()) / 2, (height() - drawn.height()) / 2);
    placement.scale(scale, scale);
    QBrush art(m_image);
    art.setTransform(placement);

    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(art);
    painter->drawRoundedRect(QRectF(0, 0, width(), height()), m_radius, m_radius);
}
