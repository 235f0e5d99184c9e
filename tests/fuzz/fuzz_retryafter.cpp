// The Retry-After header of a 429 reply: whole seconds or an HTTP date.
#include "websearch/RetryAfter.h"

#include <cstdlib>

using namespace std::chrono_literals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray value = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    static const QDateTime now = QDateTime::fromString(QStringLiteral("2026-11-05T10:00:00Z"), Qt::ISODate);
    // A wait is never negative and never longer than a year.
    if (const auto wait = retryAfter(value, now);
        wait && (*wait < 0ms || *wait > std::chrono::hours(24 * 365)))
        std::abort();
    return 0;
}
