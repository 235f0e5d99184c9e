/*
 * Carries out player requests as coroutines over Qt's session bus, so the calling thread is not
 * blocked while Spotify answers. perform picks the branch for the request's type; get, set and the
 * message builders prepare the D-Bus call, and call awaits the reply. Replies end up in an
 * MprisOutcome that is a result, a failure or dropped. Separately, the constructor subscribes to
 * property changes, which propertiesChanged filters and passes on as the announced signal.
 */
#include "MprisClient.h"

#include "BusCall.h"
#include "BusValues.h"
#include "PlaybackConstants.h"
#include "SpotifyWatcher.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

MprisOutcome dropped()
{
    MprisOutcome outcome;
    outcome.dropped = true;
    return outcome;
}

// What a reply that carries no value says: nothing, a failure, or that nobody wants it any more.
MprisOutcome outcomeOf(const BusReply &reply)
{
    if (reply.dropped)
        return dropped();
    MprisOutcome outcome;
    if (reply.message.type() == QDBusMessage::ErrorMessage)
        outcome.failure
            = PlaybackFailure::fromBusError(reply.message.errorName(), reply.message.errorMessage());
    return outcome;
}

// True for a dropped reply as well, since neither case has a value to read; outcomeOf then tells
// the two apart.
bool failed(const BusReply &reply)
{
    return reply.dropped || reply.message.type() == QDBusMessage::ErrorMessage;
}

// The value of a Get.
QVariant value(const BusReply &reply)
{
    return BusValues::plain(reply.message.arguments().value(0));
}

} // namespace

MprisClient::MprisClient(const QString &service, const SpotifyWatcher *spotify, QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::sessionBus())
    , m_service(service)
    , m_spotify(spotify)
{
    // The slot takes the whole message instead of the three arguments, because it needs the
    // sender's name to tell who is speaking.
    m_bus.connect(m_service, playback::mprisPath, playback::propertiesInterface, playback::propertiesChanged,
        QStringLiteral("sa{sv}as"), this, SLOT(propertiesChanged(QDBusMessage)));
}

MprisClient::~MprisClient() = default;

// The request is taken by value so that it lives in the coroutine's frame: the pointers from
// get_if lead into it and must stay valid across each co_await.
QCoro::Task<MprisOutcome> MprisClient::perform(MprisRequest request)
{
    if (std::holds_alternative<request::Status>(request)) {
        QDBusMessage getAll = propertiesCall(QStringLiteral("GetAll"));
        getAll << playback::playerInterface;
        const BusReply reply = co_await call(getAll);
        MprisOutcome outcome = outcomeOf(reply);
        if (!failed(reply))
            outcome.properties = value(reply).toMap();
        co_return outcome;
    }
    if (const auto *method = std::get_if<request::Method>(&request))
        co_return outcomeOf(co_await call(playerCall(method->name)));
    if (std::holds_alternative<request::ToggleShuffle>(request)) {
        const BusReply shuffle = co_await get(QStringLiteral("Shuffle"));
        // This return must come before any further call. A dropped reply resumes the coroutine
        // while this object is being destroyed, when m_bus and m_service are already gone.
        if (failed(shuffle))
            co_return outcomeOf(shuffle);
        // The bus offers no toggle, so the current state is read and its opposite written: true
        // becomes false. A value that is missing reads as false and so turns shuffle on.
        co_return outcomeOf(co_await set(QStringLiteral("Shuffle"), !value(shuffle).toBool()));
    }
    if (std::holds_alternative<request::ToggleRepeat>(request)) {
        const BusReply loop = co_await get(QStringLiteral("LoopStatus"));
        if (failed(loop))
            co_return outcomeOf(loop);
        co_return outcomeOf(
            co_await set(QStringLiteral("LoopStatus"), mpris::nextLoopStatus(value(loop).toString())));
    }
    if (const auto *volume = std::get_if<request::SetVolume>(&request))
        co_return outcomeOf(co_await set(QStringLiteral("Volume"), volume->fraction));
    if (const auto *position = std::get_if<request::SetPosition>(&request))
        co_return co_await setPosition(position->microseconds);
    // The one type left after the tests above. A new request type without its own branch would end
    // up here and make std::get throw.
    const auto &track = std::get<request::OpenUri>(request);
    QDBusMessage openUri = playerCall(QStringLiteral("OpenUri"));
    openUri << track.uri;
    co_return outcomeOf(co_await call(openUri));
}

// SetPosition needs the current track's id as an object path; an old client that names its
// tracks "spotify:track:…" only lets us seek by the difference from where it is now.
QCoro::Task<MprisOutcome> MprisClient::setPosition(qint64 microseconds)
{
    const BusReply metadata = co_await get(QStringLiteral("Metadata"));
    if (failed(metadata))
        co_return outcomeOf(metadata);
    // Metadata without this entry, or a reply that is not a map, gives an empty text here and no
    // error.
    const QString trackId = value(metadata).toMap().value(QStringLiteral("mpris:trackid")).toString();
    if (mpris::isObjectPath(trackId)) {
        QDBusMessage set = playerCall(QStringLiteral("SetPosition"));
        // The types matter on the bus: QDBusObjectPath is sent as an object path, where a QString
        // would go as a plain string, and qlonglong as a 64-bit integer.
        set << QVariant::fromValue(QDBusObjectPath(trackId)) << qlonglong(microseconds);
        co_return outcomeOf(co_await call(set));
    }
    const BusReply position = co_await get(QStringLiteral("Position"));
    if (failed(position))
        co_return outcomeOf(position);
    // Both figures are microseconds. With the target at 10,000,000 and the player at 60,000,000,
    // the difference is −50,000,000, a seek backwards.
    const double now = value(position).toDouble();
    QDBusMessage seek = playerCall(QStringLiteral("Seek"));
    seek << qlonglong(mpris::clampedMicroseconds(double(microseconds) - now));
    co_return outcomeOf(co_await call(seek));
}

QCoro::Task<BusReply> MprisClient::get(QString property)
{
    QDBusMessage message = propertiesCall(QStringLiteral("Get"));
    message << playback::playerInterface << property;
    co_return co_await call(message);
}

QCoro::Task<BusReply> MprisClient::set(QString property, QVariant value)
{
    QDBusMessage message = propertiesCall(QStringLiteral("Set"));
    // Set expects its last argument as a variant. Without QDBusVariant a bool would be sent as a
    // bare boolean, and the call's signature would not match.
    message << playback::playerInterface << property << QVariant::fromValue(QDBusVariant(value));
    co_return co_await call(message);
}

QCoro::Task<BusReply> MprisClient::call(QDBusMessage message)
{
    // A named awaiter, not a temporary: GCC 12 destroys a temporary operand of co_await twice once
    // the coroutine has suspended on it.
    BusCall answer(m_bus.asyncCall(message, int(playback::callTimeout.count())), this);
    co_return co_await answer;
}

QDBusMessage MprisClient::playerCall(const QString &method) const
{
    return QDBusMessage::createMethodCall(m_service, playback::mprisPath, playback::playerInterface, method);
}

QDBusMessage MprisClient::propertiesCall(const QString &method) const
{
    return QDBusMessage::createMethodCall(
        m_service, playback::mprisPath, playback::propertiesInterface, method);
}

// The sender of a signal is a connection's unique name, not the well-known one, hence the
// comparison with owner(). The test for an empty name keeps a message without a sender from
// matching an owner that is empty.
void MprisClient::propertiesChanged(const QDBusMessage &message)
{
    // Only what the connection that owns Spotify's name now says about its Player interface.
    if (message.service().isEmpty() || message.service() != m_spotify->owner())
        return;
    const QVariantList arguments = message.arguments();
    // The size is tested first because at() must not be called beyond the end. The arguments are
    // the interface, the changed values and the names of properties that changed without a value.
    if (arguments.size() != 3 || arguments.at(0).toString() != playback::playerInterface)
        return;
    emit announced(BusValues::plain(arguments.at(1)).toMap(), arguments.at(2).toStringList());
}
