#pragma once

#include "shared/Cancellation.h"
#include "shared/Problem.h"

#include <QObject>
#include <QString>

#include <optional>

// One renewal of the access token, shared by every search that finds the token expired while it
// runs. Only the connection ending stops it; a search that stops waiting leaves it running, since
// the service may already have issued a new refresh token that must be kept.
class Renewal : public QObject
{
    Q_OBJECT

public:
    bool done = false;
    std::optional<Problem> failure;
    QString access; // the access token it brought, when it did not fail
    const CancelToken stop = makeCancelToken();

signals:
    void ended();
};
