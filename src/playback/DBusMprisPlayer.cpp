/*
 * Makes blocking D-Bus calls through libdbus and turns the replies into Qt values. The public
 * methods mainly choose an interface, a member name and a function that appends the arguments;
 * send does the rest: it checks the service name, gets the connection, builds the message, waits
 * for the reply and has it converted by plain. The connection is the state the calls share: the
 * first call opens it, later ones reuse it, and it is closed once the bus has dropped it. A failed
 * call returns an error record and an invalid value.
 */
#include "DBusMprisPlayer.h"

#include "PlaybackConstants.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <dbus/dbus.h>

#include <climits>
#include <memory>

namespace {

// Gives back the one reference a Message holds. A unique_ptr skips its deleter when null, so a
// call without a reply needs no check here.
struct MessageUnref {
    void operator()(DBusMessage *message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// A DBusError that frees itself.
struct BusError : DBusError {
    // The library requires an initialised error before it may write to it, and freeing one that
    // was never set does nothing.
    BusError() { dbus_error_init(this); }
    ~BusError() { dbus_error_free(this); }
    // A copy would share the name and message texts, and both destructors would free them.
    BusError(const BusError &) = delete;
    BusError &operator=(const BusError &) = delete;
};

const QString disconnectedError = QStringLiteral("org.freedesktop.DBus.Error.Disconnected");

bool appendText(DBusMessageIter *arguments, int type, const QByteArray &text)
{
    // For text types the library wants the address of the char pointer, not the pointer itself. It
    // copies the bytes into the message, so the array only has to live through this call.
    const char *data = text.constData();
    return dbus_message_iter_append_basic(arguments, type, &data);
}

bool appendString(DBusMessageIter *arguments, const QString &text)
{
    // toUtf8() never yields invalid UTF-8, which the bus library would refuse with an abort.
    return appendText(arguments, DBUS_TYPE_STRING, text.toUtf8());
}

// Writes one value wrapped in a variant. The signature tells the receiver what is inside and must
// agree with type, and Basic must have the size that type has on the bus.
template <typename Basic>
bool appendInVariant(DBusMessageIter *arguments, int type, const char *signature, Basic value)
{
    DBusMessageIter variant;
    if (!dbus_message_iter_open_container(arguments, DBUS_TYPE_VARIANT, signature, &variant))
        return false;
    if (!dbus_message_iter_append_basic(&variant, type, &value)) {
        // An opened container must be either closed or abandoned before the message is let go. The
        // caller then drops the whole message, as false makes send give up.
        dbus_message_iter_abandon_container(arguments, &variant);
        return false;
    }
    return dbus_message_iter_close_container(arguments, &variant);
}

// The property values the player sets: volume, shuffle and loop status.
bool appendVariant(DBusMessageIter *arguments, const QVariant &value)
{
    // The stored type decides, with no conversion between numbers: a double 1.0 is sent, while an
    // int 1 falls to the default and the call is refused.
    switch (value.typeId()) {
    case QMetaType::Double:
        return appendInVariant(arguments, DBUS_TYPE_DOUBLE, DBUS_TYPE_DOUBLE_AS_STRING, value.toDouble());
    case QMetaType::Bool:
        // The library reads a boolean as 32 bits, so a one-byte bool must be widened before its
        // address is passed on.
        return appendInVariant<dbus_bool_t>(
            arguments, DBUS_TYPE_BOOLEAN, DBUS_TYPE_BOOLEAN_AS_STRING, value.toBool());
    case QMetaType::QString: {
        // Named so that the bytes outlive the append, which is given only a pointer to them.
        const QByteArray text = value.toString().toUtf8();
        return appendInVariant(arguments, DBUS_TYPE_STRING, DBUS_TYPE_STRING_AS_STRING, text.constData());
    }
    default:
        return false;
    }
}

// Reads a fixed-size value. The library writes as many bytes as the bus type has without knowing
// the size of the variable, so each case in plain must name a C++ type of exactly that width.
template <typename Basic> QVariant basic(DBusMessageIter *value)
{
    Basic read{};
    dbus_message_iter_get_basic(value, &read);
    return QVariant::fromValue(read);
}

// A D-Bus value with every variant unwrapped: dictionaries become maps, arrays of texts string
// lists, other arrays and structures lists, object paths and signatures their text.
QVariant plain(DBusMessageIter *value)
{
    switch (dbus_message_iter_get_arg_type(value)) {
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH:
    case DBUS_TYPE_SIGNATURE: {
        const char *text = nullptr;
        // The pointer leads into the message itself. fromUtf8 copies the text, so the result stays
        // valid after the reply is released.
        dbus_message_iter_get_basic(value, &text);
        return QString::fromUtf8(text);
    }
    case DBUS_TYPE_BOOLEAN: {
        dbus_bool_t flag = false;
        dbus_message_iter_get_basic(value, &flag);
        // Without the conversion the QVariant would hold an unsigned integer instead of a bool.
        return bool(flag);
    }
    case DBUS_TYPE_BYTE:
        return basic<uchar>(value);
    case DBUS_TYPE_INT16:
        return basic<short>(value);
    case DBUS_TYPE_UINT16:
        return basic<ushort>(value);
    case DBUS_TYPE_INT32:
        return basic<int>(value);
    case DBUS_TYPE_UINT32:
        return basic<uint>(value);
    case DBUS_TYPE_INT64:
        return basic<qlonglong>(value);
    case DBUS_TYPE_UINT64:
        return basic<qulonglong>(value);
    case DBUS_TYPE_DOUBLE:
        return basic<double>(value);
    case DBUS_TYPE_VARIANT: {
        DBusMessageIter inner;
        dbus_message_iter_recurse(value, &inner);
        return plain(&inner);
    }
    case DBUS_TYPE_ARRAY: {
        // Taken from the array's signature, not from its first item, so an empty dictionary still
        // becomes an empty map and an empty array of texts an empty string list.
        const int element = dbus_message_iter_get_element_type(value);
        DBusMessageIter items;
        dbus_message_iter_recurse(value, &items);
        if (element == DBUS_TYPE_DICT_ENTRY) {
            QVariantMap map;
            for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_DICT_ENTRY;
                dbus_message_iter_next(&items)) {
                DBusMessageIter entry;
                dbus_message_iter_recurse(&items, &entry);
                const QString key = plain(&entry).toString();
                // plain does not move the iterator it is given, so the step from key to value is
                // made here, just as the loops step from item to item.
                dbus_message_iter_next(&entry);
                map.insert(key, plain(&entry));
            }
            return map;
        }
        if (element == DBUS_TYPE_STRING) {
            QStringList texts;
            for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING; dbus_message_iter_next(&items))
                texts << plain(&items).toString();
            return texts;
        }
        QVariantList list;
        for (; dbus_message_iter_get_arg_type(&items) != DBUS_TYPE_INVALID; dbus_message_iter_next(&items))
            list << plain(&items);
        return list;
    }
    case DBUS_TYPE_STRUCT:
    case DBUS_TYPE_DICT_ENTRY: {
        QVariantList fields;
        DBusMessageIter field;
        dbus_message_iter_recurse(value, &field);
        for (; dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_INVALID; dbus_message_iter_next(&field))
            fields << plain(&field);
        return fields;
    }
    default:
        // Nothing the player sends: file descriptors, or an invalid position.
        return QVariant();
    }
}

} // namespace

// The name is checked once, here, and send relies on the result. m_service must stay declared
// before m_serviceValid, since members are initialised in the order of their declaration.
DBusMprisPlayer::DBusMprisPlayer(const QString &service)
    : m_service(service.toUtf8())
    , m_serviceValid(dbus_validate_bus_name(m_service.constData(), nullptr))
{
    // Must run before the library is used from several threads, as Qt's bus thread uses it too.
    // Repeated calls do nothing more.
    dbus_threads_init_default();
}

DBusMprisPlayer::~DBusMprisPlayer()
{
    disconnect();
}

BusAnswer DBusMprisPlayer::properties(std::chrono::milliseconds timeout)
{
    BusAnswer answer = send(
        playback::propertiesInterface, QStringLiteral("GetAll"),
        [](DBusMessageIter *arguments) { return appendString(arguments, playback::playerInterface); },
        timeout);
    // Callers get a map even if the reply held something else, which toMap() turns into an empty
    // one. After an error the value is left invalid.
    if (!answer.error)
        answer.value = answer.value.toMap();
    return answer;
}

BusAnswer DBusMprisPlayer::property(const QString &name, std::chrono::milliseconds timeout)
{
    return send(
        playback::propertiesInterface, QStringLiteral("Get"),
        [&name](DBusMessageIter *arguments) {
            return appendString(arguments, playback::playerInterface) && appendString(arguments, name);
        },
        timeout);
}

BusAnswer DBusMprisPlayer::setProperty(
    const QString &name, const QVariant &value, std::chrono::milliseconds timeout)
{
    return send(
        playback::propertiesInterface, QStringLiteral("Set"),
        [&](DBusMessageIter *arguments) {
            return appendString(arguments, playback::playerInterface) && appendString(arguments, name)
                && appendVariant(arguments, value);
        },
        timeout);
}

BusAnswer DBusMprisPlayer::call(const QString &method, std::chrono::milliseconds timeout)
{
    // There is nothing to append, but the function must still return true, because send takes
    // false for an argument that cannot be sent.
    return send(playback::playerInterface, method, [](DBusMessageIter *) { return true; }, timeout);
}

BusAnswer DBusMprisPlayer::setPosition(
    const QString &trackId, qint64 microseconds, std::chrono::milliseconds timeout)
{
    // An id such as "spotify:track:1" lacks the leading slash of an object path, so the validation
    // fails, nothing is sent, and the caller gets the error that the call could not be made.
    return send(
        playback::playerInterface, QStringLiteral("SetPosition"),
        [&](DBusMessageIter *arguments) {
            const QByteArray path = trackId.toUtf8();
            const dbus_int64_t position = microseconds;
            // The bus library aborts on a malformed path rather than refusing it.
            return dbus_validate_path(path.constData(), nullptr)
                && appendText(arguments, DBUS_TYPE_OBJECT_PATH, path)
                && dbus_message_iter_append_basic(arguments, DBUS_TYPE_INT64, &position);
        },
        timeout);
}

BusAnswer DBusMprisPlayer::seek(qint64 offsetMicroseconds, std::chrono::milliseconds timeout)
{
    return send(
        playback::playerInterface, QStringLiteral("Seek"),
        [offsetMicroseconds](DBusMessageIter *arguments) {
            // The library takes the address of a 64-bit value. A negative offset seeks backwards.
            const dbus_int64_t offset = offsetMicroseconds;
            return dbus_message_iter_append_basic(arguments, DBUS_TYPE_INT64, &offset);
        },
        timeout);
}

BusAnswer DBusMprisPlayer::openUri(const QString &uri, std::chrono::milliseconds timeout)
{
    return send(
        playback::playerInterface, QStringLiteral("OpenUri"),
        [&uri](DBusMessageIter *arguments) { return appendString(arguments, uri); }, timeout);
}

BusAnswer DBusMprisPlayer::send(const QString &interface, const QString &method, const Arguments &arguments,
    std::chrono::milliseconds timeout)
{
    // The bus library aborts on a malformed name rather than refusing it.
    if (!m_serviceValid)
        return {QVariant(),
            errorRecord(QString(), QStringLiteral("Not a bus name: ") + QString::fromUtf8(m_service))};
    ScriptError failure;
    DBusConnection *bus = connection(failure);
    if (!bus)
        return {QVariant(), failure};

    const QByteArray path = playback::mprisPath.toUtf8();
    const QByteArray interfaceName = interface.toUtf8();
    const QByteArray methodName = method.toUtf8();
    const Message message(dbus_message_new_method_call(
        m_service.constData(), path.constData(), interfaceName.constData(), methodName.constData()));
    DBusMessageIter appended;
    // The iterator is only set up when the message exists. The test below checks the message
    // first, so the arguments are never appended through an uninitialised iterator.
    if (message)
        dbus_message_iter_init_append(message.get(), &appended);
    if (!message || !arguments(&appended))
        return {QVariant(), errorRecord(QString(), QStringLiteral("The call to Spotify could not be made."))};

    // The library takes an int, so a longer time-out is capped: 3,000,000,000 ms becomes
    // 2,147,483,647, which libdbus treats as no limit.
    const int milliseconds = int(std::min<std::chrono::milliseconds::rep>(timeout.count(), INT_MAX));
    BusError error;
    // Blocks this thread. An error reply from the player also comes back as null with error filled
    // in, so one branch below handles refusals, time-outs and a lost bus.
    const Message reply(dbus_connection_send_with_reply_and_block(bus, message.get(), milliseconds, &error));
    // Messages nobody asked for (the bus's greeting) would pile up on a connection nobody reads.
    while (DBusMessage *unread = dbus_connection_pop_message(bus))
        dbus_message_unref(unread);
    if (!reply) {
        const QString name = QString::fromUtf8(error.name);
        // Giving up the dead connection lets the next call open a new one; this call is not
        // repeated. The error keeps its own texts, so they can still be read afterwards.
        if (name == disconnectedError || !dbus_connection_get_is_connected(bus))
            disconnect();
        return {QVariant(), errorRecord(name, QString::fromUtf8(error.message))};
    }
    // A reply without arguments is a success too: the value is invalid, but there is no error.
    return {replyValue(reply.get()), std::nullopt};
}

QVariant DBusMprisPlayer::replyValue(DBusMessage *reply)
{
    DBusMessageIter values;
    if (!dbus_message_iter_init(reply, &values))
        return QVariant();
    return plain(&values);
}

DBusConnection *DBusMprisPlayer::connection(ScriptError &error)
{
    if (m_connection)
        return m_connection;
    BusError failure;
    // A connection of its own: the shared one belongs to Qt's bus thread.
    m_connection = dbus_bus_get_private(DBUS_BUS_SESSION, &failure);
    // m_connection stays null after a failure, so the next call tries to connect again.
    if (!m_connection) {
        error = errorRecord(QString::fromUtf8(failure.name), QString::fromUtf8(failure.message));
        return nullptr;
    }
    // The library would otherwise end the whole program when the bus goes away.
    dbus_connection_set_exit_on_disconnect(m_connection, false);
    return m_connection;
}

void DBusMprisPlayer::disconnect()
{
    if (!m_connection)
        return;
    // A private connection has to be closed by its owner before the last reference goes; the
    // library does not accept the reverse order.
    dbus_connection_close(m_connection);
    dbus_connection_unref(m_connection);
    // Tells connection() to open a new one, and makes a further disconnect(), such as the
    // destructor's, return at once.
    m_connection = nullptr;
}

ScriptError DBusMprisPlayer::errorRecord(const QString &name, const QString &message)
{
    // Only the names listed here set a number. Any other name, or the empty one send passes for
    // its own failures, leaves the number as ScriptError has it and brings just the message.
    ScriptError error;
    if (name == QLatin1String(DBUS_ERROR_ACCESS_DENIED))
        error.number = playback::notAllowedErrorNumber;
    else if (name == QLatin1String(DBUS_ERROR_NO_REPLY) || name == QLatin1String(DBUS_ERROR_TIMEOUT)
        || name == QLatin1String(DBUS_ERROR_TIMED_OUT))
        error.number = playback::timedOutErrorNumber;
    else if (name == QLatin1String(DBUS_ERROR_SERVICE_UNKNOWN))
        error.number = playback::notRunningErrorNumber;
    // An empty text is no message: the user gets the plain "did not respond" line instead.
    if (!message.isEmpty())
        error.message = message;
    return error;
}
