#pragma once

#include "MprisPlayer.h"

#include <QDBusConnection>

class QDBusMessage;

// Spotify's media player over the session bus: blocking calls, each with its own timeout, made on
// the script thread only. D-Bus values come back unwrapped into plain Qt values, and D-Bus errors
// as error records (a refusal is the "not allowed" number).
class DBusMprisPlayer : public MprisPlayer
{
public:
    DBusMprisPlayer(const QDBusConnection &connection, const QString &service);

    BusAnswer properties(std::chrono::milliseconds timeout) override;
    BusAnswer property(const QString &name, std::chrono::milliseconds timeout) override;
    BusAnswer setProperty(
        const QString &name, const QVariant &value, std::chrono::milliseconds timeout) override;
    BusAnswer call(const QString &method, std::chrono::milliseconds timeout) override;
    BusAnswer setPosition(
        const QString &trackId, qint64 microseconds, std::chrono::milliseconds timeout) override;
    BusAnswer seek(qint64 offsetMicroseconds, std::chrono::milliseconds timeout) override;
    BusAnswer openUri(const QString &uri, std::chrono::milliseconds timeout) override;

    // A D-Bus value with every variant, argument and object path turned into a plain Qt value.
    static QVariant plain(const QVariant &value);
    static ScriptError errorRecord(const QDBusMessage &reply);

private:
    BusAnswer send(const QString &interface, const QString &method, const QVariantList &arguments,
        std::chrono::milliseconds timeout);

    QDBusConnection m_connection;
    QString m_service;
};
