#pragma once

#include "shared/Design.h"

#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>

// Every fixed name, size and text of the application shell in one place.
namespace App {

// The panel's whole content: one QML item given the player, the search and the panel's host.
inline const QUrl panelContent = QUrl(QStringLiteral("qrc:/Quillo/QuilloShell.qml"));

inline const QString title = QStringLiteral("Spotify Quillo");
inline const QString trayToolTip = QStringLiteral("Spotify Quillo");
inline const QString trayIcon = QStringLiteral(":/quillo/tray.svg");

// The panel's content size at launch and its offsets from the top right of the work area.
inline constexpr QSize contentSize = design::panelSize;
inline constexpr int rightInset = 394;
inline constexpr int topInset = 45;
// The shell's folded bar, which has rounder corners than the full player.
inline constexpr QSize tinySize = design::barSize;
inline constexpr int cornerRadius = design::panelRadius;
inline constexpr int tinyCornerRadius = design::barRadius;

inline const QString frameKey = QStringLiteral("QuilloPosition");
// Under sway, which centres a floating X11 window whenever it maps it or the window changes size:
// how long the panel watches for that after the first frame it paints following a show or a
// change of size, and how long one exchange with sway's IPC socket may take.
inline constexpr std::chrono::milliseconds placeHoldTime{1000};
inline constexpr std::chrono::milliseconds swayTimeout{1000};
// How long the panel keeps still before its frame is written: a drag writes once, at its end.
inline constexpr std::chrono::milliseconds frameSaveDelay{400};
// How long the tray icon and the shortcut wait for the panel's first frame before coming
// without it.
inline constexpr std::chrono::milliseconds launchRestDelay{1000};

// The application id: the bus name the running instance owns and its object path.
inline const QString applicationId = QStringLiteral("local.quillo.Quillo");
inline const QString applicationPath = QStringLiteral("/local/quillo/Quillo");
// `quillo --toggle`, for keys bound in the desktop's own settings, and the desktop entry's
// action of the same name.
inline const QString toggleOption = QStringLiteral("--toggle");
inline const QString toggleAction = QStringLiteral("toggle");

inline const QString shortcutId = QStringLiteral("toggle");
inline const QString shortcutDescription = QStringLiteral("Show or hide Quillo");
// The keys Quillo grabs, in the portal's notation; the user reads them as ShortcutStatus spells
// them.
inline const QString shortcutTrigger = QStringLiteral("ALT+space");
// The portal session's handle token, the same at every launch: the desktop keeps the binding
// the user confirmed under it.
inline const QString portalTokenKey = QStringLiteral("portalSessionToken");

} // namespace App
