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

} // namespace Settings
