#pragma once

#include <QSize>
#include <QString>
#include <QUrl>

// Every fixed name, size and text of the application shell in one place.
namespace App {

// The panel's whole content: one QML item given the player, the search and the panel's host.
inline const QUrl panelContent = QUrl(QStringLiteral("qrc:/Quillo/QuilloShell.qml"));

inline const QString title = QStringLiteral("Spotify Quillo");
inline const QString trayToolTip = QStringLiteral("Spotify Quillo");
inline const QString trayIcon = QStringLiteral(":/quillo/tray.svg");

// The panel's content size at launch and its offsets from the top right of the work area.
inline constexpr QSize contentSize{370, 460};
inline constexpr int rightInset = 394;
inline constexpr int topInset = 45;
// The shell's folded bar, which has rounder corners than the full player.
inline constexpr QSize tinySize{320, 76};
inline constexpr int cornerRadius = 18;
inline constexpr int tinyCornerRadius = 24;

inline const QString frameKey = QStringLiteral("QuilloPosition");

// The application id: the bus name the running instance owns and its object path.
inline const QString applicationId = QStringLiteral("local.quillo.Quillo");
inline const QString applicationPath = QStringLiteral("/local/quillo/Quillo");

inline const QString shortcutId = QStringLiteral("toggle");
inline const QString shortcutDescription = QStringLiteral("Show or hide Quillo");
inline const QString shortcutTrigger = QStringLiteral("ALT+space");
inline const QString shortcutInUse = QStringLiteral("Option Space is in use. Open Quillo from the menu bar.");

} // namespace App
