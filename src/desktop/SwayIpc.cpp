#include "SwayIpc.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr qsizetype headerSize = sizeof magic + 2 * sizeof(uint32_t);
// A command's reply is a few dozen bytes per command; anything near this is not sway talking.
constexpr uint32_t largestReply = 1 << 20;

std::chrono::milliseconds remaining(const QDeadlineTimer &deadline)
{
    return std::max(std::chrono::milliseconds(deadline.remainingTime()), std::chrono::milliseconds(0));
}

} // namespace

QString SwayIpc::sessionSocket()
{
    return qEnvironmentVariable("SWAYSOCK");
}

QByteArray SwayIpc::encode(uint32_t type, const QByteArray &payload)
{
    const auto length = uint32_t(payload.size());
    QByteArray message(magic, sizeof magic);
    message.append(reinterpret_cast<const char *>(&length), sizeof length);
    message.append(reinterpret_cast<const char *>(&type), sizeof type);
    message.append(payload);
    return message;
}

SwayIpc::Decoded SwayIpc::decode(QByteArray &buffer, Message &message)
{
    // The magic is checked as soon as its bytes are there, so a peer speaking something else is
    // caught without waiting for a whole header.
    const qsizetype seen = std::min(buffer.size(), qsizetype(sizeof magic));
    if (std::memcmp(buffer.constData(), magic, size_t(seen)) != 0)
        return Decoded::Malformed;
    if (buffer.size() < headerSize)
        return Decoded::Incomplete;
    uint32_t length = 0;
    uint32_t type = 0;
    std::memcpy(&length, buffer.constData() + sizeof magic, sizeof length);
    std::memcpy(&type, buffer.constData() + sizeof magic + sizeof length, sizeof type);
    if (length > largestReply)
        return Decoded::Malformed;
    if (buffer.size() < headerSize + qsizetype(length))
        return Decoded::Incomplete;
    message = {type, buffer.mid(headerSize, length)};
    buffer.remove(0, headerSize + length);
    return Decoded::Complete;
}

SwayIpc::Result SwayIpc::commandResult(const QByteArray &payload)
{
    // An array with one object per command: {"success": true} or {"success": false, "error": ...}.
    const QJsonDocument reply = QJsonDocument::fromJson(payload);
    if (!reply.isArray() || reply.array().isEmpty())
        return {Outcome::NoAnswer, u"sway's reply is not a command's: %1"_s.arg(QString::fromUtf8(payload))};
    const QJsonArray results = reply.array();
    for (const QJsonValue &value : results) {
        const QJsonObject result = value.toObject();
        if (!result.value(u"success"_s).toBool()) {
            const QString error = result.value(u"error"_s).toString();
            return {Outcome::Refused, error.isEmpty() ? QString::fromUtf8(payload) : error};
        }
    }
    return {Outcome::Done, {}};
}

QString SwayIpc::moveCommand(uint64_t window, QPoint position)
{
    // "id" picks an XWayland window by its X11 id, which no other window shares.
    return u"[id=%1] move absolute position %2 px %3 px"_s.arg(window).arg(position.x()).arg(position.y());
}

SwayIpc::SwayIpc(const QString &socket, std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_timeout(timeout)
{ }

QCoro::Task<SwayIpc::Result> SwayIpc::run(QString command)
{
    // Nothing of this object is used after the first suspension: it may be gone by then.
    const QDeadlineTimer deadline(m_timeout);
    const QString path = m_socket;
    QLocalSocket socket;
    // A peer that closes the connection wakes the reading below at once, not at the deadline.
    connect(&socket, &QLocalSocket::disconnected, &socket, &QLocalSocket::readyRead);
    socket.connectToServer(path);
    if (socket.state() == QLocalSocket::ConnectingState)
        co_await qCoro(&socket, &QLocalSocket::connected, remaining(deadline));
    if (socket.state() == QLocalSocket::UnconnectedState)
        co_return Result{Outcome::Unreachable, socket.errorString()};
    if (socket.state() != QLocalSocket::ConnectedState)
        co_return Result{Outcome::NoAnswer, u"sway did not accept the connection in time"_s};

    socket.write(encode(uint32_t(Type::RunCommand), command.toUtf8()));
    QByteArray buffer;
    Message reply;
    for (;;) {
        buffer += socket.readAll();
        const Decoded decoded = decode(buffer, reply);
        if (decoded == Decoded::Malformed)
            co_return Result{Outcome::NoAnswer, u"the socket does not speak i3-ipc"_s};
        if (decoded == Decoded::Complete)
            break;
        if (socket.state() != QLocalSocket::ConnectedState)
            co_return Result{Outcome::NoAnswer, u"sway closed the connection without an answer"_s};
        if (deadline.hasExpired())
            co_return Result{Outcome::NoAnswer, u"sway did not answer in time"_s};
        co_await qCoro(&socket, &QLocalSocket::readyRead, remaining(deadline));
    }
    if (reply.type != uint32_t(Type::RunCommand))
        co_return Result{Outcome::NoAnswer, u"sway answered with a message of type %1"_s.arg(reply.type)};
    co_return commandResult(reply.payload);
}

void SwayIpc::moveWindow(uint64_t window, QPoint position)
{
    if (m_socket.isEmpty())
        return;
    m_nextMove = Move{window, position};
    if (!m_moving)
        sendMoves();
}

QCoro::Task<> SwayIpc::sendMoves()
{
    QPointer self(this);
    m_moving = true;
    while (self && m_nextMove) {
        const Move move = *std::exchange(m_nextMove, std::nullopt);
        const Result result = co_await run(moveCommand(move.window, move.position));
        if (!self)
            co_return;
        if (result.outcome == Outcome::Unreachable) {
            // A socket nobody listens on stays so: sway is not running here.
            m_socket.clear();
            m_nextMove.reset();
        } else if (result.outcome != Outcome::Done && !m_warned) {
            m_warned = true;
            qWarning().noquote() << "Quillo: sway did not move the panel to its place:" << result.error;
        }
        emit moved(result);
    }
    if (self)
        m_moving = false;
}
