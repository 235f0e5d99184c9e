#pragma once

#include "MprisPlayer.h"

#include <QByteArray>

#include <functional>

struct DBusConnection;
struct DBusMessage;
struct DBusMessageIter;

// Spotify's media player over the session bus: blocking calls, each with its own timeout, made on
// the script thread only, over a connection of that thread's own. The thread waits on the bus
// socket itself, so a poll hands nothing to another thread and back. D-Bus values come back as
// plain Qt values, and D-Bus errors as error records (a refusal is the "not allowed" number).
class DBusMprisPlayer : public MprisPlayer
{
public:
    explicit DBusMprisPlayer(const QString &service);
    ~DBusMprisPlayer() override;
    DBusMprisPlayer(const DBusMprisPlayer &) = delete;
    DBusMprisPlayer &operator=(const DBusMprisPlayer &) = delete;

    BusAnswer properties(std::chrono::milliseconds timeout) override;
    BusAnswer property(const QString &name, std::chrono::milliseconds timeout) override;
    BusAnswer setProperty(
        const QString &name, const QVariant &value, std::chrono::milliseconds timeout) override;
    BusAnswer call(const QString &method, std::chrono::milliseconds timeout) override;
    BusAnswer setPosition(
        const QString &trackId, qint64 microseconds, std::chrono::milliseconds timeout) override;
    BusAnswer seek(qint64 offsetMicroseconds, std::chrono::milliseconds timeout) override;
    BusAnswer openUri(const QString &uri, std::chrono::milliseconds timeout) override;

    // The error record of a D-Bus error: its name decides the number, its text is the message.
    static ScriptError errorRecord(const QString &name, const QString &message);

    // The first value of a reply as plain Qt values; invalid when the reply has none.
    static QVariant replyValue(DBusMessage *reply);

private:
    // Appends the call's arguments; false when one cannot be sent.
    using Arguments = std::function<bool(DBusMessageIter *)>;
    BusAnswer send(const QString &interface, const QString &method, const Arguments &arguments,
        std::chrono::milliseconds timeout);
    // The connection, opened on first use and again after the bus dropped it.
    DBusConnection *connection(ScriptError &error);
    void disconnect();

    QByteArray m_service;
    bool m_serviceValid;
    DBusConnection *m_connection = nullptr;
};
