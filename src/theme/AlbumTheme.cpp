#include "AlbumTheme.h"
#include "ArtDownload.h"
#include "Thumbnail.h"

#include <QPointer>
#include <QUrl>

namespace {

// Art is fetched only over https. The scheme is compared as written, because QUrl would
// lower-case "HTTPS:" on parsing.
bool isArtUrl(const QString &text, const QUrl &url)
{
    return url.isValid() && !url.isRelative() && text.startsWith(QLatin1String("https:"))
        && url.scheme() == QLatin1String("https");
}

} // namespace

AlbumTheme::AlbumTheme(QObject *parent)
    : QObject(parent)
{ }

QCoro::Task<void> AlbumTheme::load(QString url, CancelToken token)
{
    // This load supersedes any still running: theirs abort and publish nothing.
    const CancelToken current = m_current.start();

    const QUrl address(url, QUrl::StrictMode);
    if (!isArtUrl(url, address)) {
        setSwatch(AlbumSwatch::fallback());
        co_return;
    }
    if (const auto cached = m_cache.constFind(url); cached != m_cache.constEnd()) {
        setSwatch(*cached);
        co_return;
    }
    // The previous track's colours must not linger while this art loads.
    setSwatch(AlbumSwatch::fallback());

    // The caller's cancellation also ends the fetch.
    connect(token.get(), &Cancellation::cancelled, current.get(), &Cancellation::cancel);
    if (token->isCancelled())
        current->cancel();

    const QPointer<AlbumTheme> self = this;
    const std::optional<QByteArray> bytes = co_await downloadArt(address, current);
    if (!self || current->isCancelled() || !bytes)
        co_return;

    const QImage art = thumbnail(*bytes, thumbnailSide);
    if (art.isNull())
        co_return;
    const AlbumSwatch swatch = AlbumSwatch::extract(art);
    if (m_cache.size() >= cacheLimit)
        m_cache.clear();
    m_cache.insert(url, swatch);
    setSwatch(swatch);
}

void AlbumTheme::setSwatch(AlbumSwatch swatch)
{
    if (m_swatch == swatch)
        return;
    m_swatch = swatch;
    emit swatchChanged();
}
