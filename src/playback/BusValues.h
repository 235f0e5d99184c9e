#pragma once

#include <QVariant>

class QDBusArgument;

// D-Bus values as Qt's bus library hands them over (containers still marshalled, object paths
// and variants wrapped) turned into plain Qt values: dictionaries become maps, arrays of texts
// string lists, other arrays and structures lists, object paths and signatures their text, every
// variant its content. What PlayerStatus reads, from a reply or a signal alike.
namespace BusValues {

QVariant plain(const QVariant &value);
QVariant plain(const QDBusArgument &argument);

} // namespace BusValues
