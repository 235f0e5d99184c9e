#pragma once

#include <QQmlNetworkAccessManagerFactory>

#include <QObject>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// The one HTTP client of the process, made on first use on the GUI thread.
// Every transfer gives up after 60 seconds.
QNetworkAccessManager &network();

// A new HTTP client with the limits of the one above (its transfer time-out), owned by parent.
QNetworkAccessManager *makeNetworkClient(QObject *parent);

// Owns a reply and leaves its deletion to the event loop. Whoever waits for a reply resumes inside
// the reply's own finished signal (also when a cancel aborts it), and Qt's code goes on using the
// reply after that signal returns: deleting it there at once corrupts the heap.
struct LaterDeleter {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
using OwnedReply = std::unique_ptr<QNetworkReply, LaterDeleter>;

// Aborts reply unless it has finished within deadline of now. The client's transfer time-out
// only ends a transfer that falls silent; a server sending a byte now and then would hold it open
// for ever. The timer goes with the reply.
void limitDuration(QNetworkReply *reply, std::chrono::milliseconds deadline);

// Refuses a reply whose body grows past limit bytes, counted as the program receives them, that is
// after the client has undone any compression; a reply that announces a longer body is refused
// at once. The reply is aborted then, and bodyTooLarge() tells that abort from any other; it
// also tells a body whose compression the client would not undo (a bomb, or a broken stream).
void limitBody(QNetworkReply *reply, qint64 limit);
bool bodyTooLarge(const QNetworkReply &reply);

// Loads the TLS backend and its default configuration on a pool thread: the first transfer
// would otherwise pay for them on the GUI thread, in the middle of drawing the first frame.
void prepareNetwork();

// Gives a QML engine's own downloads the limits of the program's client: its transfer time-out.
class NetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
};
