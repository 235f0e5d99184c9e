#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration>

// The small rules of the player and search views that can be got wrong: number formats, the
// slider's feed, the external search link and the full player's least height.
class ViewRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The link that opens Spotify itself, which also starts it.
    Q_PROPERTY(QString spotifyLink READ spotifyLink CONSTANT)

public:
    static inline const QString spotifyUrl = QStringLiteral("spotify:");
    static inline const QString externalSearchPrefix = spotifyUrl + QStringLiteral("search:");

    using QObject::QObject;

    QString spotifyLink() const { return spotifyUrl; }

    // Minutes and two-digit seconds, truncated: 59.9 → "0:59", 3725 → "62:05"; negative,
    // infinite and NaN times read "0:00".
    Q_INVOKABLE static QString time(double seconds);
    // Where the position slider goes for a published position: never beyond the duration.
    Q_INVOKABLE static double fedPosition(double position, double duration);
    // The link that opens Spotify's own search for the query; empty when the query is blank.
    Q_INVOKABLE static QString externalSearchLink(const QString &query);
    Q_INVOKABLE static bool isBlank(const QString &query);
    // The full player's height as the design gives it, with the settings open or not and this
    // many results; what the view shows may need more.
    Q_INVOKABLE static double panelHeight(bool settings, int results);

    // The most of a text from outside (Spotify's, the service's) that a view lays out, a
    // tooltip shows or a screen reader is given: more than the lines the panel gives any such
    // text ever hold, few enough for a tooltip to fit the panel.
    static constexpr qsizetype shownLimit = 500;
    // text cut after shownLimit characters, at a character boundary, ending in "…" when cut.
    Q_INVOKABLE static QString shortened(const QString &text);
    // text as it fits into lines lines of width at font, line breaks read as spaces, the last
    // line ending in "…" when the rest does not fit; empty without room. For a text that must
    // stay selectable, which Qt Quick cannot elide.
    Q_INVOKABLE static QString elided(const QString &text, const QFont &font, double width, int lines);
};
