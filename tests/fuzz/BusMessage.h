#pragma once

#include <QByteArray>

#include <dbus/dbus.h>

#include <cstring>

// Fuzz inputs for bus readers are message bodies (little-endian D-Bus wire format) of a fixed
// signature, so that a mutation changes values and the types inside variants, and is never
// thrown away for a length field that no longer fits. These functions wrap a body into a whole
// signal message and take the body of one back out.
namespace busmessage {

inline void align(QByteArray &bytes, int boundary)
{
    while (bytes.size() % boundary)
        bytes.append('\0');
}

inline void appendUint32(QByteArray &bytes, quint32 value)
{
    align(bytes, 4);
    bytes.append(char(value & 0xff)).append(char(value >> 8 & 0xff));
    bytes.append(char(value >> 16 & 0xff)).append(char(value >> 24 & 0xff));
}

inline void appendField(QByteArray &bytes, char code, char type, const QByteArray &value)
{
    align(bytes, 8);
    bytes.append(code).append('\1').append(type).append('\0');
    if (type == 'g')
        bytes.append(char(value.size()));
    else
        appendUint32(bytes, quint32(value.size()));
    bytes.append(value).append('\0');
}

// A whole signal message with body as its arguments of the given signature.
inline QByteArray wrap(const QByteArray &signature, const QByteArray &body)
{
    QByteArray bytes("l\4\0\1", 4);
    appendUint32(bytes, quint32(body.size()));
    appendUint32(bytes, 1); // serial
    appendUint32(bytes, 0); // length of the header fields, set below
    const int fieldsStart = int(bytes.size());
    appendField(bytes, 1, 'o', "/org/mpris/MediaPlayer2");
    appendField(bytes, 2, 's', "org.freedesktop.DBus.Properties");
    appendField(bytes, 3, 's', "Reply");
    appendField(bytes, 8, 'g', signature);
    const quint32 fieldsLength = quint32(bytes.size() - fieldsStart);
    std::memcpy(bytes.data() + 12, &fieldsLength, 4);
    align(bytes, 8);
    return bytes + body;
}

// The message libdbus reads from wrap(signature, body), validated as one off the bus would be;
// null when the body is no valid value of that signature. Free it with dbus_message_unref.
inline DBusMessage *demarshal(const QByteArray &signature, const QByteArray &body)
{
    const QByteArray bytes = wrap(signature, body);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *message = dbus_message_demarshal(bytes.constData(), int(bytes.size()), &error);
    dbus_error_free(&error);
    return message;
}

// The body of a message, in little-endian wire format: a seed for the targets above.
inline QByteArray body(DBusMessage *message)
{
    char *marshalled = nullptr;
    int length = 0;
    if (!dbus_message_marshal(message, &marshalled, &length))
        return {};
    const QByteArray whole(marshalled, length);
    dbus_free(marshalled);
    quint32 bodyLength = 0;
    std::memcpy(&bodyLength, whole.constData() + 4, 4);
    return whole.right(bodyLength);
}

} // namespace busmessage
