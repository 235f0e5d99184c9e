#pragma once

#include "shared/Cancellation.h"

#include <QCoroTask>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQmlIntegration>

// Album art from an http(s) URL, decoded at the size it is shown (never the full image), scaled to
// fill the item and cropped, with rounded corners. Holds one small image at a time: a new URL
// drops the old art at once. Downloads go through the program's HTTP client, with its time-out
// and the art size limit.
class CoverArt : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // The size in pixels the art was decoded at; empty while there is none.
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY statusChanged)

public:
    // The same values as Image.status.
    enum Status { Null, Ready, Loading, Error };
    Q_ENUM(Status)

    explicit CoverArt(QQuickItem *parent = nullptr);

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    Status status() const { return m_status; }
    QSize imageSize() const { return m_image.size(); }

    void paint(QPainter *painter) override;

signals:
    void urlChanged();
    void radiusChanged();
    void statusChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    // The frame the art must cover, in device pixels.
    QSize pixelFrame() const;
    void reload();
    void startLoad();
    QCoro::Task<void> load(QString url, QSize frame, CancelToken token);
    void show(QImage image, Status status);

    QString m_url;
    qreal m_radius = 0;
    Status m_status = Null;
    QImage m_image;
    QSize m_loadedFor; // the frame of the current or last load
    LatestRun m_loading;
    bool m_startQueued = false;
};
