/*
 * Answers settings queries over D-Bus from a map the test fills. start() puts the object at the
 * path and name ReducedMotion uses, Qt then calls the public slots for incoming messages, and both
 * slots go through lookUp(). A key absent from the map, or ReadOne when switched off, gets an
 * error reply instead of a value. stop() withdraws the name and the object.
 */
#pragma once

#include "interface/ReducedMotion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMap>
#include <QObject>

// The desktop portal's settings, served on a connection of its own on the test's session bus.
class PortalSettings : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QMap<QPair<QString, QString>, QVariant> values;
    bool readOne = true; // portals before version 2 lack ReadOne

public slots:
    QDBusVariant ReadOne(const QString &nameSpace, const QString &key, const QDBusMessage &message)
    {
        if (!readOne) {
            sendError(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
            return {};
        }
        return lookUp(nameSpace, key, message);
    }
    // Read answers with the value wrapped in one more variant.
    QDBusVariant Read(const QString &nameSpace, const QString &key, const QDBusMessage &message)
    {
        const QDBusVariant value = lookUp(nameSpace, key, message);
        // The caller has to unwrap twice: a stored true arrives as a variant holding a variant
        // holding true.
        return QDBusVariant(QVariant::fromValue(value));
    }

private:
    QDBusVariant lookUp(const QString &nameSpace, const QString &key, const QDBusMessage &message)
    {
        const auto found = values.constFind({nameSpace, key});
        if (found == values.constEnd()) {
            sendError(message, QStringLiteral("org.freedesktop.portal.Error.NotFound"));
            return {};
        }
        return QDBusVariant(*found);
    }
    void sendError(const QDBusMessage &message, const QString &name)
    {
        // Marks the reply as handled here, so Qt does not also send the slot's empty return value.
        message.setDelayedReply(true);
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)
            .send(message.createErrorReply(name, QStringLiteral("not here")));
    }

public:
    static inline const QString connectionName = QStringLiteral("portal");

    // Owns the portal's name and path on the session bus until stop().
    bool start()
    {
        // connectToBus returns the open connection when the name is already in use, so start(),
        // stop() and sendError() share one.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        // The object comes first, so that whoever sees the name appear can call it at once.
        return bus.registerObject(ReducedMotion::path, this, QDBusConnection::ExportAllSlots)
            && bus.registerService(ReducedMotion::service);
    }
    static void stop()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        bus.unregisterService(ReducedMotion::service);
        bus.unregisterObject(ReducedMotion::path);
    }
};
