// What polling Spotify costs, against the fake Spotify on the session bus. Run it with
// scripts/bench playback, which starts a private session first. Prints:
// - one status poll, from refresh() to the status read and published, next to one bare GetAll round
//   trip on the same bus (medians over interleaved rounds), and their ratio;
// - the CPU time of this process over a stretch of ordinary 1.5-second polling, as a share of one core.
// Usage: bench_polling [--rounds N] [--seconds S]
#include "FakeSpotify.h"
#include "Measure.h"
#include "playback/Player.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, measure::option(app.arguments(), QStringLiteral("--rounds"), 400));
    const int seconds = std::max(1, measure::option(app.arguments(), QStringLiteral("--seconds"), 60));

    FakeSpotify spotify;
    if (!spotify.start()) {
        std::fprintf(
            stderr, "bench_polling: the fake Spotify did not come up (run inside scripts/session)\n");
        return 1;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage getAll
        = QDBusMessage::createMethodCall(spotify.busName(), QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    getAll << QStringLiteral("org.mpris.MediaPlayer2.Player");

    auto player = std::make_unique<Player>();
    if (!measure::waitFor([&] { return player->available(); }, 10'000)) {
        std::fprintf(stderr, "bench_polling: Player never saw the fake Spotify\n");
        return 1;
    }
    // Hold the player's own polling, so every measured poll is one this program asked for.
    if (auto *polling = player->findChild<QTimer *>())
        polling->stop();
    measure::waitFor([] { return false; }, 100);

    QEventLoop published;
    QObject::connect(player.get(), &Player::statusRead, &published, &QEventLoop::quit);
    const auto poll = [&] {
        player->refresh();
        published.exec();
    };
    const auto bare
        = [&] { return bus.call(getAll, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage; };
    // The same call as a GUI program waits for it: asynchronously, woken by its event loop.
    QEventLoop answered;
    const auto bareAsync = [&] {
        QDBusPendingCallWatcher watcher(bus.asyncCall(getAll, 5000));
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &answered, &QEventLoop::quit);
        answered.exec();
        return !watcher.isError();
    };

    for (int i = 0; i < 30; ++i) { // warm up every path
        bare();
        bareAsync();
        poll();
    }
    std::vector<double> bareTimes;
    std::vector<double> asyncTimes;
    std::vector<double> pollTimes;
    QElapsedTimer clock;
    for (int i = 0; i < rounds; ++i) {
        clock.start();
        const bool blockingOk = bare();
        bareTimes.push_back(double(clock.nsecsElapsed()) / 1000);
        clock.start();
        const bool asyncOk = bareAsync();
        asyncTimes.push_back(double(clock.nsecsElapsed()) / 1000);
        if (!blockingOk || !asyncOk) {
            std::fprintf(stderr, "bench_polling: GetAll failed\n");
            return 1;
        }
        clock.start();
        poll();
        pollTimes.push_back(double(clock.nsecsElapsed()) / 1000);
    }
    const double bareMedian = measure::percentile(bareTimes, 0.5);
    const double pollMedian = measure::percentile(pollTimes, 0.5);
    const double asyncMedian = measure::percentile(asyncTimes, 0.5);
    const double ratio = pollMedian / bareMedian;
    std::printf("status poll, refresh() to published: median %.0f us, fastest tenth %.0f us, %d rounds\n",
        pollMedian, measure::percentile(pollTimes, 0.1), rounds);
    std::printf("bare GetAll round trip:              median %.0f us, fastest tenth %.0f us, %d rounds\n",
        bareMedian, measure::percentile(bareTimes, 0.1), rounds);
    std::printf("same GetAll awaited in the event loop: median %.0f us, fastest tenth %.0f us, %d rounds\n",
        asyncMedian, measure::percentile(asyncTimes, 0.1), rounds);
    std::printf(
        "ratio poll / blocking GetAll: %.2f (target <= 1.2: %s)\n", ratio, ratio <= 1.2 ? "met" : "missed");
    std::printf("ratio poll / awaited GetAll:  %.2f\n", pollMedian / asyncMedian);
    std::fflush(stdout);

    // A fresh player, left to poll on its own as in the program.
    player.reset();
    player = std::make_unique<Player>();
    measure::waitFor([&] { return player->available(); }, 10'000); // the clock starts once it is under way
    spotify.clearCalls();
    QTimer stop;
    stop.setSingleShot(true);
    QEventLoop idle;
    QObject::connect(&stop, &QTimer::timeout, &idle, &QEventLoop::quit);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    stop.start(seconds * 1000);
    idle.exec();
    const double cpu = cpuSeconds() - cpuBefore;
    const double share = cpu / (double(wall.nsecsElapsed()) / 1e9) * 100;
    std::printf("polling for %d s: %d status polls, %.1f ms CPU, %.4f %% of one core (target < 0.1 %%: %s)\n",
        seconds, spotify.statusQueries(), cpu * 1000, share, share < 0.1 ? "met" : "missed");
    return 0;
}
