/*
 * Asks the desktop portal over D-Bus for two animation settings, one of GNOME's and one of KDE's,
 * and folds them into a single answer. The constructor subscribes to changes and then starts one
 * asynchronous read per setting. Read answers and change signals both end in apply(), where
 * reducesMotion() turns a raw value into yes, no or unusable. A change signal outranks a read
 * still under way: m_changed notes the namespaces that have announced one, and read() drops its
 * late answer for those.
 */
#include "ReducedMotion.h"

#include "PortalConstants.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>

namespace {

// The portal hands values inside one or two variant layers (Read wraps its answer once more).
QVariant unwrapped(QVariant value)
{
    // Peels as many layers as there are, none included, so read answers and signal values can
    // share this path.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

ReducedMotion::ReducedMotion(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the reads are sent, so that a change made between the two is not missed.
    bus.connect(Portal::service, Portal::path, interface, QStringLiteral("SettingChanged"), this,
        SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(gnomeNamespace, gnomeKey);
    read(kdeNamespace, kdeKey);
}

std::optional<bool> ReducedMotion::reducesMotion(
    const QString &nameSpace, const QString &key, const QVariant &value)
{
    const QVariant plain = unwrapped(value);
    if (nameSpace == gnomeNamespace && key == gnomeKey) {
        if (plain.metaType() != QMetaType::fromType<bool>())
            return std::nullopt;
        // The setting says animations are on, the result says to cut them, hence the negation:
        // false gives true.
        return !plain.toBool();
    }
    if (nameSpace == kdeNamespace && key == kdeKey) {
        // KDE's portal passes its configuration entries as text; others may send a number.
        bool ok = false;
        // The text "0" gives true and "0.5" gives false; text that is no number leaves ok false
        // and yields nothing.
        const double factor = plain.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return factor == 0;
    }
    return std::nullopt;
}

QCoro::Task<void> ReducedMotion::read(QString nameSpace, QString key)
{
    // The object may be destroyed while a call is awaited, so self is checked after each co_await
    // before any member is touched. The parameters are taken by value for the same reason: the
    // coroutine outlives the caller's arguments.
    const QPointer<ReducedMotion> self(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call
        = QDBusMessage::createMethodCall(Portal::service, Portal::path, interface, QStringLiteral("ReadOne"));
    call << nameSpace << key;
    QDBusMessage reply = co_await bus.asyncCall(call);
    if (!self)
        co_return;
    // Portals before version 2 only know Read.
    if (reply.type() == QDBusMessage::ErrorMessage
        && reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
        call = QDBusMessage::createMethodCall(
            Portal::service, Portal::path, interface, QStringLiteral("Read"));
        call << nameSpace << key;
        reply = co_await bus.asyncCall(call);
        if (!self)
            co_return;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return;
    // A change announced while the question was on its way is newer than this answer.
    if (m_changed.contains(nameSpace))
        co_return;
    apply(nameSpace, key, reply.arguments().constFirst());
}

void ReducedMotion::settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    // Only a usable value of a watched key counts as a change; another key of the same namespace
    // must not make read() drop its answer.
    if (reducesMotion(nameSpace, key, value.variant()))
        m_changed.insert(nameSpace);
    apply(nameSpace, key, value.variant());
}

void ReducedMotion::apply(const QString &nameSpace, const QString &key, const QVariant &value)
{
    const std::optional<bool> reduces = reducesMotion(nameSpace, key, value);
    if (!reduces)
        return;
    // The signal follows the combined answer: with GNOME already asking for less motion, KDE's
    // factor going to 0 changes m_kde but emits nothing.
    const bool before = reduced();
    if (nameSpace == gnomeNamespace)
        m_gnome = reduces;
    else
        m_kde = reduces;
    if (reduced() != before)
        emit reducedChanged();
}
