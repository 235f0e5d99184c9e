#pragma once

#include "ScriptReply.h"

#include <QString>

// The texts that go to Spotify and the line that comes back to the user when a run fails.
// Pure functions, so a table of cases pins each one down.
namespace scripttext {

// source inside the five-second timeout wrapper, with no other spacing.
QString wrapped(const QString &source);

// The script that sends one command text to Spotify.
QString commandSource(const QString &command);

// A volume as the command writes it: truncated toward zero, plain decimal ("37" for 37.9).
QString volumeText(double volume);

// The shortest plain decimal that reads back as the same double ("83.25", "0.1", "83").
QString decimalText(double value);

// A position as the command writes it: decimalText with ".0" on whole numbers ("83.0").
QString positionText(double seconds);

// Whether uri is "spotify:track:" followed by one or more ASCII letters or digits, and nothing else.
bool isTrackUri(const QString &uri);

// The command text that plays one track: play track "uri".
QString playTrackCommand(const QString &uri);

// The one line shown for a failed run.
QString errorMessage(const ScriptError &error);

// What the caller of a failed run is told.
ScriptFailure failure(const ScriptError &error);

} // namespace scripttext
