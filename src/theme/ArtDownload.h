#pragma once

#include "shared/Cancellation.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <optional>

// Art is a few hundred kilobytes; a download that says or turns out to be larger than this is
// given up rather than read into memory.
inline constexpr qint64 artByteLimit = 8 * 1024 * 1024;

// The body of a GET of url through the program's HTTP client when the answer is a 200 no larger
// than artByteLimit; nothing when the download fails, is refused or is cancelled through token.
QCoro::Task<std::optional<QByteArray>> downloadArt(QUrl url, CancelToken token);
