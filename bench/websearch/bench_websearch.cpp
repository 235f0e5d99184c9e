// Times the Web search's own work: reading replies, judging loopback requests, the listener's
// round trip and a search against a local TLS server once the 0.3 s wait is over; then the
// memory a storm of garbage replies leaves behind.
#include "SpotifyServices.h"
#include "websearch/Account.h"
#include "websearch/Callback.h"
#include "websearch/Records.h"
#include "websearch/Search.h"
#include "websearch/SignInRequest.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// The upper middle for an even count: of 200 samples it takes index 100, the 101st smallest,
// without averaging the two middle ones. The list comes by value, so sorting leaves the caller's
// order alone; an empty list gives 0.
double median(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.isEmpty() ? 0 : samples.at(samples.size() / 2);
}

// Reads the clock once around the whole loop, so its cost is spread over the calls. 20,000 calls
// in 50 ms are 50,000,000 ns, or 50,000 us, which prints as 2.50 us per call.
template <typename Work> void perCall(const char *name, int calls, Work work)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < calls; ++i)
        work();
    std::printf("%-44s %10.2f us per call (%d calls)\n", name, clock.nsecsElapsed() / 1000.0 / calls, calls);
}

// The process's resident memory.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The value stands in kB after padding: dropping the six characters of the label and
        // trimming leaves "51200 kB", whose first word gives 50 MiB. An unreadable file or a
        // missing entry counts as 0.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

QByteArray tenSongs()
{
    QStringList titles;
    for (int i = 0; i < 10; ++i)
        titles.append(QStringLiteral("Song number %1").arg(i));
    return SpotifyServices::songs(titles);
}

// Takes the authorize page instead of a browser.
class Nowhere : public QObject
{
    Q_OBJECT

public slots:
    // QDesktopServices finds this by the name "open" given to setUrlHandler, so it must stay an
    // invokable slot taking one QUrl.
    void open(const QUrl &) { }
};

} // namespace

// The stages build on each other: the parsers need no state, the listener needs a sign-in under
// way, the searches need a token, and the storm comes last so its memory is measured against a
// process already warmed up. A stage that fails ends the run with 1.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuilloBench"));
    QCoreApplication::setApplicationName(QStringLiteral("QuilloBench"));

    const QByteArray songs = tenSongs();
    perCall("read a 10-song search reply", 20'000, [&] { (void)readSearchResponse(songs); });
    const QByteArray token
        = R"({"access_token":"a","token_type":"Bearer","expires_in":3600,"refresh_token":"r"})";
    perCall("read a token reply", 100'000, [&] { (void)readToken(token); });
    const QByteArray request
        = "GET /callback?state=6F9619FF-8B86-4011-B42D-00C04FC964FF&code=abc HTTP/1.1\r\n"
          "Host: 127.0.0.1:43821\r\nUser-Agent: bench\r\n\r\n";
    perCall("judge a loopback request", 100'000,
        [&] { (void)Callback::read(request, QStringLiteral("6F9619FF-8B86-4011-B42D-00C04FC964FF")); });

    // The authorize page goes nowhere: no browser opens while timing.
    Nowhere nowhere;
    // Set before connect(), which starts the sign-in that would open the page.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &nowhere, "open");
    SpotifyServices services;
    services.server().trustInThisProcess();
    services.issueRefresh = false; // nothing goes to the keyring
    Account account(services.baseUrl());
    Search search(&account, services.baseUrl());
    account.setClientID(services.clientID);
    account.connect();
    if (!account.authorizing()) {
        std::printf("sign-in could not start: %s\n", qPrintable(search.message()));
        return 1;
    }

    QList<double> roundTrips;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), 43821);
        socket.write("GET /callback?state=wrong HTTP/1.1\r\n\r\n");
        // Made before the event loop runs again, so the disconnect can't slip by unseen. wait()
        // then runs that loop, which also sends the request buffered while the socket was still
        // connecting.
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        if (!closed.wait(5000))
            return 1;
        roundTrips.append(clock.nsecsElapsed() / 1e6);
    }
    std::printf("%-44s %10.3f ms median (200 connections)\n", "listener: connect, 400 reply, close",
        median(roundTrips));
    account.disconnect();

    const QMap<QString, QString> form{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), services.refreshToken},
        {QStringLiteral("client_id"), services.clientID},
    };
    // A result that tests true ends the run. The exchange happens ahead of the timed loop, so it
    // adds nothing to the samples.
    if (QCoro::waitFor(account.token(form, makeCancelToken())))
        return 1;
    QList<double> searches;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Each round asks for a different text, "song 0" to "song 29", so no round repeats an
        // earlier query.
        QCoro::waitFor(search.search(QStringLiteral("song %1").arg(i), makeCancelToken()));
        // A round counts only if it left exactly one song; otherwise a quick failure would pass
        // for a fast search.
        if (search.songs()->count() != 1)
            return 1;
        searches.append(clock.nsecsElapsed() / 1e6);
    }
    std::printf("%-44s %10.3f ms median (30 searches)\n", "search call to results, with the 0.3 s wait",
        median(searches));

    // A storm of garbage replies, every kind over and over, then one normal search: the memory
    // they leave behind (goal: within 50 MiB of the start).
    const QList<GarbageReply> garbage = SpotifyServices::garbage();
    // Taken after the timed searches, so what they loaded or allocated is already in the starting
    // figure and not blamed on the storm.
    const double before = residentMiB();
    for (int i = 0; i < 100; ++i) {
        // Cycles through the kinds: with 8 of them, round 9 would send kind 1 again, and 100
        // rounds would send each 12 or 13 times. The list must not be empty, since the remainder
        // divides by its size.
        services.answerSearchesWith(garbage.at(i % garbage.size()));
        QCoro::waitFor(search.search(QStringLiteral("storm %1").arg(i), makeCancelToken()));
    }
    // The last garbage kind would otherwise stay set for the search that follows, which must find
    // its one song.
    services.answerSearchesWith(GarbageReply{});
    QCoro::waitFor(search.search(QStringLiteral("after the storm"), makeCancelToken()));
    if (search.songs()->count() != 1)
        return 1;
    const double after = residentMiB();
    std::printf("%-44s %7.1f MiB, then %.1f MiB (%+.1f MiB)\n", "resident, 100 garbage search replies",
        before, after, after - before);
    account.disconnect();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    return 0;
}

#include "bench_websearch.moc"
