// The Spotify web services for the end-to-end tests: the accounts service, the Web API and the
// album-art host under their published names, on port 443 of the test's own network namespace.
// It writes its certificate where the test asks (the test trusts it as the only authority) and
// tells what it saw over the session bus, as local.quillo.FakeServices at "/".
#include "PngBytes.h"
#include "SpotifyServices.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace {

// Album art as the art host sends it: a 640 × 640 JPEG of about 100 KB, as a photograph gives,
// each seed with colours and grain of its own.
QByteArray jpeg(uint seed)
{
    QImage image(640, 640, QImage::Format_RGB32);
    const QColor base = QColor::fromHsv(int(seed % 360), 150, 170);
    quint32 noise = seed * 2654435761U + 1;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            noise = noise * 1664525U + 1013904223U;
            const int grain = int(noise >> 27) - 16;
            const auto channel
                = [&](int value, int shade) { return std::clamp(value + shade + grain, 0, 255); };
            line[x] = qRgb(channel(base.red(), x / 8), channel(base.green(), y / 8),
                channel(base.blue(), -(x + y) / 16));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QByteArray png(QColor colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.fillRect(8, 8, 48, 48, colour);
    painter.end();
    return pngBytes(image);
}

} // namespace

class Control : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "local.quillo.FakeServices")

public:
    explicit Control(SpotifyServices &services)
        : m_services(services)
    { }

public slots:
    Q_SCRIPTABLE int AuthorizeRequests() const { return m_services.authorizeRequests(); }
    Q_SCRIPTABLE int TokenRequests() const { return m_services.tokenRequests(); }
    Q_SCRIPTABLE int SearchRequests() const { return m_services.searchRequests(); }
    Q_SCRIPTABLE QStringList Queries() const { return m_services.queries(); }
    Q_SCRIPTABLE QStringList Refusals() const { return m_services.refusals(); }
    Q_SCRIPTABLE QString LastGrant() const { return m_services.lastGrant(); }
    // Six months have passed since the sign-in: the refresh token is dead.
    Q_SCRIPTABLE void ExpireSignIn() { m_services.refreshExpired = true; }
    // From now on any path under /image/ is served art made for it, each on a connection of its
    // own (as a host that drops idle connections between songs), and a search finds count songs,
    // each with art of its own on the art host.
    Q_SCRIPTABLE void MakeArt(int count)
    {
        m_services.artClosesConnection = true;
        m_services.makeArt = [](const QByteArray &path) { return jpeg(uint(qHash(path))); };
        m_services.songsPerSearch = count;
        m_services.searchArtBase = QStringLiteral("https://i.scdn.co/image/");
    }
    // How many kinds of garbage the search can answer with.
    Q_SCRIPTABLE int GarbageKinds() { return int(garbage().size()); }
    // The next searches get garbage of this kind (see SpotifyServices::garbage()); any other
    // number brings back the normal replies.
    Q_SCRIPTABLE void AnswerSearchesWithGarbage(int kind)
    {
        m_services.answerSearchesWith(
            kind >= 0 && kind < garbage().size() ? garbage().at(kind) : GarbageReply{});
    }
    // How many requests reached path so far.
    Q_SCRIPTABLE int Requests(const QString &path) const
    {
        const QByteArray wanted = path.toLatin1();
        return int(
            std::count_if(m_services.server().requests().cbegin(), m_services.server().requests().cend(),
                [&](const HttpRequest &request) { return request.path == wanted; }));
    }
    // The path of every request so far, in order.
    Q_SCRIPTABLE QStringList Paths() const
    {
        QStringList paths;
        for (const HttpRequest &request : m_services.server().requests())
            paths.append(QString::fromLatin1(request.path));
        return paths;
    }

private:
    const QList<GarbageReply> &garbage()
    {
        if (m_garbage.isEmpty())
            m_garbage = SpotifyServices::garbage();
        return m_garbage;
    }

    SpotifyServices &m_services;
    QList<GarbageReply> m_garbage;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on."),
        QStringLiteral("port"), QStringLiteral("443"));
    const QCommandLineOption host(
        QStringLiteral("host"), QStringLiteral("A host name to answer for."), QStringLiteral("name"));
    const QCommandLineOption certificate(QStringLiteral("certificate"),
        QStringLiteral("Where to write the server's certificate (PEM)."), QStringLiteral("path"));
    parser.addOptions({port, host, certificate});
    parser.process(app);

    SpotifyServices services(TlsServer::Options{quint16(parser.value(port).toUInt()), parser.values(host)});
    if (!services.server().isListening())
        return 1;
    services.art.insert("/image/red", png(QColor(200, 40, 40)));
    services.art.insert("/image/blue", png(QColor(40, 60, 210)));
    services.art.insert("/image/green", png(QColor(40, 190, 90)));
    services.art.insert(
        "/image/ab67616d0000b273aaaa", png(QColor(230, 150, 30))); // the fake player's first track

    QFile out(parser.value(certificate));
    if (!out.open(QIODevice::WriteOnly) || out.write(services.server().certificate().toPem()) < 0)
        return 1;
    out.close();

    Control control(services);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/"), &control, QDBusConnection::ExportScriptableSlots)
        || !bus.registerService(QStringLiteral("local.quillo.FakeServices")))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_services.moc"
