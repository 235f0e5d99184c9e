#pragma once

#include "shared/Cancellation.h"
#include "theme/AlbumTheme.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQmlIntegration>

// Keeps the panel's colours on the artwork that plays: each new artwork text starts one load of
// the theme and cancels the load still running for the previous one. The same text set again
// starts nothing.
class ThemeTask : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AlbumTheme *theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(QString artwork READ artwork WRITE setArtwork NOTIFY artworkChanged)

public:
    using QObject::QObject;

    AlbumTheme *theme() const { return m_theme; }
    void setTheme(AlbumTheme *theme);
    QString artwork() const { return m_artwork; }
    void setArtwork(const QString &artwork);

    void classBegin() override { }
    void componentComplete() override;

signals:
    void themeChanged();
    void artworkChanged();

private:
    void restart();

    QPointer<AlbumTheme> m_theme;
    QString m_artwork;
    bool m_complete = false;
    LatestRun m_running;
};
