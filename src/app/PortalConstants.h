#pragma once

#include <QString>

#include <chrono>

// The names of the desktop portal's global shortcuts.
namespace Portal {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
inline const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
inline const QString requestPrefix = QStringLiteral("/org/freedesktop/portal/desktop/request/");

// A session starts at once; binding may wait for the user to confirm in a dialog.
inline constexpr std::chrono::milliseconds sessionTimeout = std::chrono::seconds(10);
inline constexpr std::chrono::milliseconds bindTimeout = std::chrono::minutes(2);

} // namespace Portal
