#pragma once

#include "shared/Problem.h"

#include <chrono>
#include <optional>

class QNetworkReply;

// The transport failure of a finished reply, as the error the user is shown. A reply that
// gave up on the client's own time-out says so instead of "Operation canceled".
Problem transportProblem(const QNetworkReply &reply, bool cancelledByCaller);

// Whether the exchange broke down (no connection, a reset or time-out even after the status line
// came, a garbled reply), as opposed to an answer with an HTTP error status.
bool failedInTransport(const QNetworkReply &reply);

// The HTTP status of a finished reply; 0 when no HTTP response came back.
int httpStatus(const QNetworkReply &reply);

// How long a reply asks the client to wait: Retry-After as whole seconds or as an HTTP date,
// held within a year; nothing when the header is absent or unreadable.
std::optional<std::chrono::milliseconds> retryAfter(const QNetworkReply &reply);
