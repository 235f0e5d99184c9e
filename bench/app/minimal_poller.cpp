// The least a program can do to follow Spotify: one asynchronous GetAll of the MPRIS player
// properties every 1.5 s, nothing drawn. The yardstick for Quillo's CPU use with its panel hidden.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [] {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.spotify"),
            QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("GetAll"));
        call << QStringLiteral("org.mpris.MediaPlayer2.Player");
        QDBusConnection::sessionBus().asyncCall(call);
    });
    timer.start(1500);
    return app.exec();
}
