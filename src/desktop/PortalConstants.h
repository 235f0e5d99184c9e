#pragma once

#include <QString>

#include <chrono>

// The desktop portal's names: its service and object, and those of its global shortcuts.
namespace Portal {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
inline const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
inline const QString requestPrefix = QStringLiteral("/org/freedesktop/portal/desktop/request/");
// Tells the portal which application an unsandboxed caller is; it must be the first portal call
// on the caller's connection, and the application's desktop entry must be installed.
inline const QString registryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");
// The name of the private bus connection whose first portal call registers the application.
inline const QString connectionName = QStringLiteral("quillo-portal");

// A session starts at once; binding may wait for the user to confirm in a dialog.
inline constexpr std::chrono::milliseconds sessionTimeout = std::chrono::seconds(10);
inline constexpr std::chrono::milliseconds bindTimeout = std::chrono::minutes(2);
// A bind still unanswered after this long waits for the user in a dialog.
inline constexpr std::chrono::milliseconds dialogDelay = std::chrono::seconds(1);

} // namespace Portal
