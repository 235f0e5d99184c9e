// The script texts the interpreter accepts (it refuses every other text), the numbers in Spotify's
// replies, and the line a failed run shows.
#include "playback/PlaybackConstants.h"
#include "playback/PlayerStatus.h"
#include "playback/ScriptInterpreter.h"
#include "playback/ScriptText.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto script = ScriptInterpreter::compile(text)) {
        // Every script runs within a time-out, and a volume or a position is a real number.
        if (script->timeout.count() <= 0)
            std::abort();
        if (const auto *position = std::get_if<request::SetPosition>(&script->request);
            position && !std::isfinite(position->seconds))
            std::abort();
    }

    // A number read from a reply writes back as the same number.
    if (const auto number = parseNumber(text); number && std::isfinite(*number)) {
        const auto again = parseNumber(scripttext::decimalText(*number));
        if (!again || *again != *number)
            std::abort();
    }

    // The same bytes as a position (up to about 30 years), written as a command and read back.
    if (size >= sizeof(double)) {
        double seconds = 0;
        std::memcpy(&seconds, data, sizeof seconds);
        if (std::isfinite(seconds) && seconds >= 0 && seconds < 1e9) {
            const QString command = scripttext::wrapped(scripttext::commandSource(
                playback::positionCommandPrefix + scripttext::positionText(seconds)));
            const auto script = ScriptInterpreter::compile(command);
            const auto *position = script ? std::get_if<request::SetPosition>(&script->request) : nullptr;
            if (!position || position->seconds != seconds)
                std::abort();
        }
    }

    ScriptError error;
    if (size >= 1 && data[0] & 1)
        error.number = int(size) - 2000;
    if (size >= 1 && data[0] & 2)
        error.message = text;
    scripttext::errorMessage(error);
    return 0;
}
