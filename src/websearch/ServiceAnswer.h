#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>

// What the services' error replies say, read the way the services write them today. Their texts
// are the services' own English, never translated, so a word in them is safe to go by.

// How the token endpoint turned down a refresh grant.
enum class RenewalRefusal {
    SignInExpired, // invalid_grant: the refresh token is dead (six months after sign-in, or revoked)
    ClientRefused, // invalid_client: the developer app is gone, or its Client ID no longer counts
    Unavailable, // a pause asked for (429) or a server error: the connection stands
    Rejected, // anything else
};
RenewalRefusal renewalRefusal(int status, const QByteArray &body);

// The Web API's error body, {"error":{"status":403,"message":"…","reason":"…"}}; what is missing
// stays empty. A body that is not a JSON object is a plain-text message.
struct ApiError {
    QString message;
    QString reason;
};
ApiError readApiError(const QByteArray &body);

// Why the Web API refused a search with 403.
enum class SearchDenial {
    UserNotAllowed, // the signed-in account is not among the development app's users
    OwnerWithoutPremium, // the app's owner has no Premium subscription
    Other,
};
SearchDenial searchDenial(const ApiError &error);

// Whether a 429 says the developer account's quota is used up, rather than asking for a short pause.
bool quotaExceeded(const ApiError &error);

// The local time, "HH:MM", from which a pause of wait starting at now is surely over: rounded up
// to the next whole minute.
QString backAt(const QDateTime &now, std::chrono::milliseconds wait);
