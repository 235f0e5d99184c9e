#pragma once

#include "shared/Cancellation.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <optional>

// Art is a few hundred kilobytes; a download that says or turns out to be larger than this is
// given up rather than read into memory.
inline constexpr qint64 artByteLimit = 8 * 1024 * 1024;

// The client's transfer time-out counts only silence, so a host that sends a byte every few
// seconds would hold a download open for as long as it likes: a download ends after this long.
inline constexpr std::chrono::milliseconds artDeadline{60'000};

// Art comes through an HTTP client of its own, replaced by a fresh one once it has made this many
// downloads and none is running. Qt's TLS layer keeps every TLS 1.3 session ticket a server sends
// in OpenSSL's session cache of the client's connection to that host, for as long as the
// connection object lives (which is as long as it stays in use), and a new art host connection
// per song or so would make that cache grow for hours.
inline constexpr int artDownloadsPerClient = 32;

// The body of a GET of url through the art's HTTP client when the answer is a 200 no larger
// than artByteLimit; nothing when the download fails, is refused, is cancelled through token or
// is still running at the deadline.
QCoro::Task<std::optional<QByteArray>> downloadArt(
    QUrl url, CancelToken token, std::chrono::milliseconds deadline = artDeadline);

// How many art HTTP clients were made so far (for tests and diagnostics).
int artClientsMade();
