#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// GNOME's settings of the test's session (GSettings through dconf on the test bus), written as a
// user's Settings application writes them.
namespace GnomeSettings {

// The keys GNOME's window menu keeps, as GTK accelerators; GNOME's default when none is given.
inline bool keepForWindowMenu(const std::optional<QStringList> &accelerators = std::nullopt)
{
    QStringList arguments = {accelerators ? QStringLiteral("set") : QStringLiteral("reset"),
        QStringLiteral("org.gnome.desktop.wm.keybindings"), QStringLiteral("activate-window-menu")};
    if (accelerators) {
        QStringList quoted;
        for (const QString &accelerator : *accelerators)
            quoted.append(QLatin1Char('\'') + accelerator + QLatin1Char('\''));
        arguments.append(QLatin1Char('[') + quoted.join(QLatin1Char(',')) + QLatin1Char(']'));
    }
    QProcess gsettings;
    gsettings.setProcessChannelMode(QProcess::ForwardedChannels);
    gsettings.start(QStringLiteral("gsettings"), arguments);
    return gsettings.waitForFinished(10000) && gsettings.exitStatus() == QProcess::NormalExit
        && gsettings.exitCode() == 0;
}

} // namespace GnomeSettings
