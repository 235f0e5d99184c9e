#pragma once

#include "shared/Cancellation.h"
#include "theme/AlbumSwatch.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QtQmlIntegration>

// The colours the panel shows now, taken from the artwork of the playing track. load() fetches
// the art, extracts its swatch, keeps it per URL and publishes it; until then the fallback shows.
class AlbumTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AlbumSwatch swatch READ swatch NOTIFY swatchChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY swatchChanged)
    Q_PROPERTY(QColor background READ background NOTIFY swatchChanged)

public:
    // Art is looked at as a thumbnail no larger than this on its longer side.
    static constexpr int thumbnailSide = AlbumSwatch::side;
    // Swatches kept; when full the whole cache is dropped at once.
    static constexpr qsizetype cacheLimit = 32;

    explicit AlbumTheme(QObject *parent = nullptr);

    AlbumSwatch swatch() const { return m_swatch; }
    QColor accent() const { return m_swatch.accent(); }
    QColor background() const { return m_swatch.background(); }

    // Shows the swatch of the art at url (an https URL, as text). Failures leave the fallback
    // showing and say nothing. A load whose token is cancelled, or that a newer load has
    // superseded, publishes nothing more.
    QCoro::Task<void> load(QString url, CancelToken token);

    // How many swatches are kept now (for tests and diagnostics).
    qsizetype cachedCount() const { return m_cache.size(); }

signals:
    void swatchChanged();

private:
    void setSwatch(AlbumSwatch swatch);

    AlbumSwatch m_swatch = AlbumSwatch::fallback();
    QHash<QString, AlbumSwatch> m_cache;
    LatestRun m_current; // the newest load's own token; cancelled when another load starts
};
