// The settings file as Quillo reads it at launch (any bytes, as a crash or another program may
// leave it): the panel's frame, placed on a few screen layouts, the client ID and tiny mode.
#include "app/AppConstants.h"
#include "interface/TinyMode.h"
#include "shared/Settings.h"
#include "websearch/Constants.h"
#include "window/PanelFrame.h"
#include "window/WindowConstants.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QTemporaryDir *folder = nullptr;

} // namespace

// Qt 6.4 reads a value written as @Variant(...) through QDataStream, which reserves room for as
// many elements as a stored count says before it reads one: ten bytes can ask for gigabytes.
// Untouched, such a reservation costs Quillo nothing, but AddressSanitizer marks all of it in its
// shadow memory when it is freed, so a few such inputs pass libFuzzer's memory limit. Here an
// allocation above 256 MB fails, as one larger than the machine's memory fails for Quillo; Qt
// then reads the value as empty.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Quillo reads its settings with its QApplication running, and a value may be any type Qt
    // knows (a pixmap or a cursor, say), which only a GUI application can make.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A new file each time: QSettings keeps files it has read in a cache of its own.
    static int serial = 0;
    const QString path = folder->filePath(QStringLiteral("Quillo-%1.conf").arg(++serial));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char *>(data), qint64(size)) < 0)
            std::abort();
    }
    {
        const QSettings settings(path, QSettings::IniFormat);
        const std::optional<QRect> saved = PanelFrame::saved(settings.value(App::frameKey));
        const QList<QList<QRect>> layouts = {
            {QRect(0, 0, 1920, 1080)},
            {QRect(0, 0, 1440, 900), QRect(1440, -200, 2560, 1440)},
            {QRect(-1280, 0, 1280, 1024), QRect(0, 0, 3840, 2160)},
        };
        for (const QList<QRect> &screens : layouts) {
            for (const QSize content : {window::contentSize, window::tinySize}) {
                const QRect frame
                    = PanelFrame::launched(saved, screens, screens.first().adjusted(0, 32, 0, 0), content);
                // The panel starts at its own size, and on a screen.
                if (frame.size() != content)
                    std::abort();
                if (!std::any_of(
                        screens.begin(), screens.end(), [&](const QRect &s) { return s.intersects(frame); }))
                    std::abort();
            }
        }
        settings.value(WebSearch::clientIDKey).toString();
        Settings::isOn(settings.value(TinyMode::settingsKey));
    }
    QFile::remove(path);
    return 0;
}
