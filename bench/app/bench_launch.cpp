// Starts the real quillo program again and again and measures, on the X server of the session,
// the time from starting it to its panel being mapped and the memory it holds two seconds later:
// once as it draws by default (Qt Quick's software renderer) and once with QT_QUICK_BACKEND=rhi
// (the GPU path, llvmpipe where there is no GPU). Prints medians; pass --runs N (default 7).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Both fields start at -1, which stands for "not measured": no matching window mapped in time, or
// no resident size could be read.
struct Run {
    double mappedMs = -1;
    double residentMiB = -1;
};

// The length of 64 counts 32-bit units, so at most 256 bytes of the title are read. A failed
// request gives an empty name, which matches no title looked for.
QByteArray windowName(xcb_connection_t *connection, xcb_window_t window)
{
    auto *reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, false, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64), nullptr);
    QByteArray name;
    if (reply) {
        name = QByteArray(
            static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
    }
    return name;
}

// The kernel gives VmRSS in kB, so a line holding "204800 kB" comes back as 200 MiB.
double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

Run launchOnce(const QString &backend)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Asked of the root window, this reports the mapping of its direct children, the top-level
    // windows. It is sent before the program starts so that an early map is not missed.
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection);

    QProcess quillo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed rather than left alone, so that a value inherited from the shell cannot decide the
    // default run.
    if (backend.isEmpty())
        environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    else
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), backend);
    quillo.setProcessEnvironment(environment);
    quillo.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    quillo.start(QStringLiteral(QUILLO_PROGRAM), {});
    Run run;
    while (run.mappedMs < 0 && clock.elapsed() < 20000) {
        xcb_generic_event_t *event = xcb_poll_for_event(connection);
        if (!event) {
            // The pause keeps the loop from spinning and can add about 0.2 ms to the measured
            // time.
            QThread::usleep(200);
            continue;
        }
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if (windowName(connection, map->window) == "Spotify Quillo")
                run.mappedMs = double(clock.nsecsElapsed()) / 1e6;
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    // Counted from the map, or from the 20 s limit, not from the start of the process.
    QThread::sleep(2);
    run.residentMiB = residentMiB(quillo.processId());
    quillo.terminate();
    // Waits for the exit, so that this instance does not overlap the next launch.
    quillo.waitForFinished();
    return run;
}

// Takes its own copy to sort. An even count gives the upper middle value: the third of four.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 7;
    // Stops one short of the end so that a value always follows; text that is no number becomes 0
    // and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    for (const QString &backend : {QString(), QStringLiteral("rhi")}) {
        std::vector<double> mapped, resident;
        for (int i = 0; i < runs; ++i) {
            const Run run = launchOnce(backend);
            mapped.push_back(run.mappedMs);
            resident.push_back(run.residentMiB);
        }
        std::printf("%-34s start to mapped panel: median %6.1f ms   resident after 2 s: median %6.1f MiB\n",
            backend.isEmpty() ? "default (software renderer)" : "QT_QUICK_BACKEND=rhi (GPU path)",
            median(mapped), median(resident));
    }
    return 0;
}
