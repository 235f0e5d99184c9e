// The least a program can do to follow Spotify: one asynchronous GetAll of the MPRIS player
// properties every 1.5 s, reading the title and the position from each answer, nothing drawn.
// The yardstick for Quillo's CPU use with its panel hidden.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString title;
    qint64 position = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.spotify"),
            QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("GetAll"));
        call << QStringLiteral("org.mpris.MediaPlayer2.Player");
        const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
        auto *watcher = new QDBusPendingCallWatcher(pending, &app);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher *done) {
            const QDBusPendingReply<QVariantMap> reply = *done;
            done->deleteLater();
            if (reply.isError())
                return;
            const QVariantMap properties = reply.value();
            const auto metadata = qdbus_cast<QVariantMap>(properties.value(QStringLiteral("Metadata")));
            title = metadata.value(QStringLiteral("xesam:title")).toString();
            position = properties.value(QStringLiteral("Position")).toLongLong();
        });
    });
    timer.start(1500);
    const int status = app.exec();
    std::printf("%s %lld\n", qPrintable(title), static_cast<long long>(position));
    return status;
}
