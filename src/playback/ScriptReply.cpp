/*
 * Reads a reply's items strictly by type, without converting, so the text "5" is no int32 and a
 * wrong index, a missing item and a wrong type all read as nothing.
 */
#include "ScriptReply.h"

#include <limits>

namespace {

QVariant itemAt(const QVariantList &items, int index)
{
    // The bounds are tested first because at() requires a valid index; 0 is out of range here.
    return index >= 1 && index <= items.size() ? items.at(index - 1) : QVariant();
}

} // namespace

std::optional<QString> ScriptReply::text(int index) const
{
    const QVariant item = itemAt(items, index);
    if (item.typeId() != QMetaType::QString)
        return std::nullopt;
    return item.toString();
}

std::optional<bool> ScriptReply::boolean(int index) const
{
    const QVariant item = itemAt(items, index);
    if (item.typeId() != QMetaType::Bool)
        return std::nullopt;
    return item.toBool();
}

std::optional<qint32> ScriptReply::int32(int index) const
{
    const QVariant item = itemAt(items, index);
    switch (item.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong value = item.toLongLong(&ok);
        // A UInt can exceed a qint32: 3000000000 gives nothing instead of wrapping.
        if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
            return std::nullopt;
        return qint32(value);
    }
    default:
        return std::nullopt;
    }
}
