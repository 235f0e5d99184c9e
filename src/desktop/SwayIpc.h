#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPoint>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// A client of sway's IPC socket (the i3-ipc protocol) for the commands Quillo sends sway. Every
// exchange is asynchronous and bounded by a timeout, so a sway that hangs never holds up the
// panel.
class SwayIpc : public QObject
{
    Q_OBJECT

public:
    // The i3-ipc message types Quillo sends.
    enum class Type : uint32_t { RunCommand = 0 };

    struct Message {
        uint32_t type = 0;
        QByteArray payload;
    };

    // How an exchange ended.
    enum class Outcome {
        Done, // sway ran every command
        Unreachable, // nothing listens on the socket: this session has no sway
        NoAnswer, // no whole reply in time, or one that is not i3-ipc
        Refused, // sway answered that a command failed
    };
    struct Result {
        Outcome outcome = Outcome::NoAnswer;
        QString error; // what went wrong, for the log
    };

    // sway's socket as sway names it to the programs it starts (SWAYSOCK); empty elsewhere. i3
    // has the same protocol but places windows where they ask, so only sway is asked.
    static QString sessionSocket();

    // One message as i3-ipc frames it: the magic "i3-ipc", the payload's length and the type (32
    // bits each, in the machine's byte order), then the payload.
    static QByteArray encode(uint32_t type, const QByteArray &payload);
    enum class Decoded { Incomplete, Malformed, Complete };
    // Takes the message at the front of buffer into message, removing it from buffer. Malformed:
    // no i3-ipc magic, or a length past any reply Quillo expects.
    static Decoded decode(QByteArray &buffer, Message &message);
    // What a RUN_COMMAND reply says: Done when every command succeeded, else Refused with the
    // first error, or NoAnswer when the payload is not such a reply.
    static Result commandResult(const QByteArray &payload);
    // The command that puts the floating container of the X11 window (on sway's XWayland) with its
    // top-left corner at position, in sway's layout coordinates (the X server's root coordinates).
    static QString moveCommand(uint64_t window, QPoint position);

    // socket: the path of sway's socket; timeout: how long one exchange may take.
    explicit SwayIpc(const QString &socket, std::chrono::milliseconds timeout, QObject *parent = nullptr);

    // Runs command (one or more, separated by ';' or ',') on sway.
    QCoro::Task<Result> run(QString command);

    // Puts the X11 window at position. One command is under way at a time; positions asked for
    // meanwhile wait, and only the latest is sent, so sway ends with the last place asked for.
    // Once nothing listens on the socket, does nothing any more.
    void moveWindow(uint64_t window, QPoint position);

signals:
    // A moveWindow() exchange ended (for tests).
    void moved(SwayIpc::Result result);

private:
    QCoro::Task<> sendMoves();

    QString m_socket;
    std::chrono::milliseconds m_timeout;
    struct Move {
        uint64_t window;
        QPoint position;
    };
    std::optional<Move> m_nextMove;
    bool m_moving = false;
    bool m_warned = false;
};
