// How soon a new song shows, against the fake Spotify on the session bus. Run it with
// scripts/bench playback, which starts a private session first. The fake changes songs the way
// the client does, announcing the new Metadata with PropertiesChanged, at moments spread over
// the 1.5-second poll; each time is from the change to the Player's published title, for a client
// that announces and for one that announces nothing (where the poll is all there is).
// Usage: bench_announced [--rounds N]
#include "FakeSpotify.h"
#include "Measure.h"
#include "playback/Player.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Milliseconds from each song change to its title on the player; empty when one never showed.
std::vector<double> songChanges(FakeSpotify &spotify, Player &player, int rounds, const QString &kind)
{
    std::vector<double> times;
    QElapsedTimer clock;
    for (int i = 0; i < rounds; ++i) {
        // A different moment of the poll each time: 37 % of an interval further on.
        measure::waitFor([] { return false; }, 300 + (i * 555) % 1500);
        const QString title = QStringLiteral("%1 song %2").arg(kind).arg(i);
        QEventLoop shown;
        const QMetaObject::Connection connection
            = QObject::connect(&player, &Player::titleChanged, &shown, [&] {
                  if (player.title() == title)
                      shown.quit();
              });
        QTimer patience;
        patience.setSingleShot(true);
        QObject::connect(&patience, &QTimer::timeout, &shown, &QEventLoop::quit);
        clock.start();
        if (!spotify.configure({{QStringLiteral("title"), title}}))
            return {};
        if (player.title() != title) {
            patience.start(10'000);
            shown.exec();
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        QObject::disconnect(connection);
        if (player.title() != title)
            return {};
        times.push_back(elapsed);
    }
    return times;
}

void print(const char *what, const std::vector<double> &times, bool goal)
{
    const double median = measure::percentile(times, 0.5);
    std::printf("%s median %.1f ms, fastest %.1f ms, slowest %.1f ms, %zu songs", what, median,
        measure::percentile(times, 0), measure::percentile(times, 1), times.size());
    if (goal)
        std::printf(" (goal <= 100 ms: %s)", median <= 100 ? "met" : "missed");
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, measure::option(app.arguments(), QStringLiteral("--rounds"), 20));

    FakeSpotify spotify;
    if (!spotify.start()) {
        std::fprintf(
            stderr, "bench_announced: the fake Spotify did not come up (run inside scripts/session)\n");
        return 1;
    }
    Player player;
    if (!measure::waitFor([&] { return player.available(); }, 10'000)) {
        std::fprintf(stderr, "bench_announced: Player never saw the fake Spotify\n");
        return 1;
    }

    const std::vector<double> announced = songChanges(spotify, player, rounds, QStringLiteral("announced"));
    if (!spotify.configure({{QStringLiteral("announce"), QStringList()}}))
        return 1;
    const std::vector<double> polled = songChanges(spotify, player, rounds, QStringLiteral("polled"));
    if (announced.empty() || polled.empty()) {
        std::fprintf(stderr, "bench_announced: a song never showed\n");
        return 1;
    }
    print("announced song to published title:     ", announced, true);
    print("same, client that announces nothing:   ", polled, false);
    return 0;
}
