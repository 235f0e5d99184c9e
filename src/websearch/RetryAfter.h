#pragma once

#include <QByteArray>
#include <QDateTime>

#include <chrono>
#include <optional>

// How long a 429 reply asks the client to wait, from its Retry-After value: whole seconds or an
// HTTP date, measured from now and held within a year. Nothing when the value is neither.
std::optional<std::chrono::milliseconds> retryAfter(const QByteArray &value, const QDateTime &now);
