#include "Settings.h"

#include <QDebug>
#include <QSet>

bool Settings::save(const QString &key, const QVariant &value)
{
    QSettings settings = store();
    if (settings.value(key) == value)
        return true;
    settings.setValue(key, value);
    settings.sync();
    // A file that could not be read is still replaced (FormatError); only one that cannot be
    // written keeps the change out.
    if (settings.status() != QSettings::AccessError)
        return true;
    static QSet<QString> reported;
    if (!reported.contains(settings.fileName())) {
        reported.insert(settings.fileName());
        qWarning().noquote() << "Quillo: cannot write" << settings.fileName()
                             << "- changed settings last until Quillo quits.";
    }
    return false;
}

bool Settings::isOn(const QVariant &stored)
{
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : stored.toString() == QLatin1String("true");
}
