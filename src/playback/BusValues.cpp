/*
 * Converts D-Bus values with two functions that call each other down through nested containers.
 * The QVariant overload peels off wrappers and walks maps and lists that Qt has already built; the
 * QDBusArgument overload reads a marshalled container through its cursor and hands the elements
 * back to the first. Nothing is kept between calls, and a type neither knows is returned
 * unchanged.
 */
#include "BusValues.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace BusValues {

QVariant plain(const QVariant &value)
{
    const int type = value.userType();
    if (type == qMetaTypeId<QDBusArgument>())
        return plain(value.value<QDBusArgument>());
    if (type == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    if (type == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (type == qMetaTypeId<QDBusSignature>())
        return value.value<QDBusSignature>().signature();
    // A map that is already unmarshalled can still hold wrapped items. They are replaced in this
    // copy, so the caller's value stays as it was.
    if (type == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (QVariant &item : map)
            item = plain(item);
        return map;
    }
    if (type == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = plain(item);
        return list;
    }
    return value;
}

QVariant plain(const QDBusArgument &argument)
{
    switch (argument.currentType()) {
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
        return plain(argument.asVariant());
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            // Each asVariant() moves the cursor on, so the key has to be read before its value.
            // Keys become text: a number 7 is stored under "7".
            const QString key = plain(argument.asVariant()).toString();
            map.insert(key, plain(argument.asVariant()));
            argument.endMapEntry();
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        // Read in one go, so even an empty array of texts stays a string list; the loop below
        // would give a list of variants.
        if (argument.currentSignature() == QLatin1String("as")) {
            QStringList texts;
            argument >> texts;
            return texts;
        }
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list << plain(argument.asVariant());
        argument.endArray();
        return list;
    }
    case QDBusArgument::StructureType: {
        QVariantList fields;
        argument.beginStructure();
        while (!argument.atEnd())
            fields << plain(argument.asVariant());
        argument.endStructure();
        return fields;
    }
    case QDBusArgument::MapEntryType:
    case QDBusArgument::UnknownType:
        break;
    }
    // Nothing a player sends: an empty argument, or one already read to its end.
    return QVariant();
}

} // namespace BusValues
