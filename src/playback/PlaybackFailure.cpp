/*
 * Sorts a D-Bus error by its name into the line to show and the flag for Spotify not running.
 */
#include "PlaybackFailure.h"

#include "PlaybackConstants.h"

#include <QDBusError>

PlaybackFailure PlaybackFailure::fromBusError(const QString &name, const QString &message)
{
    const auto is = [&name](QDBusError::ErrorType type) { return name == QDBusError::errorString(type); };
    if (is(QDBusError::AccessDenied))
        return {PlaybackTexts::notAllowed(), false};
    if (is(QDBusError::NoReply) || is(QDBusError::Timeout) || is(QDBusError::TimedOut))
        return {PlaybackTexts::noResponse(), false};
    // ServiceUnknown alone sets the flag; an empty message falls back to noResponse.
    return {message.isEmpty() ? PlaybackTexts::noResponse() : message, is(QDBusError::ServiceUnknown)};
}
