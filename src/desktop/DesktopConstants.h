#pragma once

#include <QCoreApplication>
#include <QString>

// The names Quillo is known by to the desktop: its application id, its tray icon and its
// shortcut. The portal's own names are in PortalConstants.h.
namespace desktop {

// The application id: the bus name the running instance owns and its object path.
inline const QString applicationId = QStringLiteral("local.quillo.Quillo");
inline const QString applicationPath = QStringLiteral("/local/quillo/Quillo");

inline const QString trayToolTip = QStringLiteral("Spotify Quillo");
inline const QString trayIcon = QStringLiteral(":/quillo/tray.svg");

inline const QString shortcutId = QStringLiteral("toggle");
// The keys Quillo grabs, in the portal's notation; the user reads them as ShortcutStatus spells
// them.
inline const QString shortcutTrigger = QStringLiteral("ALT+space");

} // namespace desktop

// What the desktop shows of Quillo, translated in the desktop's context.
class DesktopTexts
{
    Q_DECLARE_TR_FUNCTIONS(Desktop)

public:
    // The shortcut's name in the desktop's dialog and its keyboard settings.
    static QString shortcutDescription() { return tr("Show or hide Quillo"); }
};
