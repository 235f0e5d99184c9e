#pragma once

#include <QSettings>
#include <QString>

// Where Quillo keeps its settings (~/.config/Quillo/Quillo.conf): the client ID, tiny mode and
// the panel's frame.
namespace Settings {

inline const QString organization = QStringLiteral("Quillo");
inline const QString application = QStringLiteral("Quillo");

inline QSettings store()
{
    return QSettings(organization, application);
}

// Writes value under key now. False when the settings file cannot be written (a read-only home,
// say): the change then lasts until Quillo quits, and the first such failure for the file says
// so in one line on standard error. Nothing is written when the file holds the value already.
bool save(const QString &key, const QVariant &value);

// A switch as the file keeps it: only "true" is on, so a file that holds anything else (a crash
// or another program left it) starts the switch off.
bool isOn(const QVariant &stored);

} // namespace Settings
