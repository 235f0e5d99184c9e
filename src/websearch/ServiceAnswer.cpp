#include "ServiceAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

// Enough of a plain-text refusal for any of the wordings looked for.
constexpr qsizetype plainMessageLimit = 1024;

QJsonObject object(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

} // namespace

RenewalRefusal renewalRefusal(int status, const QByteArray &body)
{
    if (status == 429 || status >= 500)
        return RenewalRefusal::Unavailable;
    // {"error":"invalid_grant","error_description":"Refresh token revoked"}
    const QString error = object(body).value(QStringLiteral("error")).toString();
    if (error == QLatin1String("invalid_grant"))
        return RenewalRefusal::SignInExpired;
    if (error == QLatin1String("invalid_client"))
        return RenewalRefusal::ClientRefused;
    return RenewalRefusal::Rejected;
}

ApiError readApiError(const QByteArray &body)
{
    QJsonParseError parsing;
    const QJsonDocument json = QJsonDocument::fromJson(body, &parsing);
    // Some refusals come as a line of plain text instead of JSON: that line is the message.
    if (parsing.error != QJsonParseError::NoError || !json.isObject())
        return ApiError{QString::fromUtf8(body.left(plainMessageLimit)).trimmed(), QString()};
    const QJsonObject top = json.object();
    const QJsonObject error = top.value(QStringLiteral("error")).toObject();
    ApiError read;
    read.message = error.value(QStringLiteral("message")).toString();
    read.reason = error.value(QStringLiteral("reason")).toString();
    // Some replies carry the reason beside the error rather than in it.
    if (read.reason.isEmpty())
        read.reason = top.value(QStringLiteral("reason")).toString();
    return read;
}

SearchDenial searchDenial(const ApiError &error)
{
    // "Active premium subscription required for the owner of the app. …"
    if (error.message.contains(QLatin1String("premium"), Qt::CaseInsensitive)
        || error.reason == QLatin1String("PREMIUM_REQUIRED"))
        return SearchDenial::OwnerWithoutPremium;
    // "User not registered in the Developer Dashboard", "Check settings on
    // developer.spotify.com/dashboard, the user may not be registered.", "User not approved for app"
    if (error.message.contains(QLatin1String("registered"), Qt::CaseInsensitive)
        || error.message.contains(QLatin1String("not approved"), Qt::CaseInsensitive))
        return SearchDenial::UserNotAllowed;
    return SearchDenial::Other;
}

bool quotaExceeded(const ApiError &error)
{
    return error.reason == QLatin1String("QUOTA_EXCEEDED");
}

QString backAt(const QDateTime &now, std::chrono::milliseconds wait)
{
    const QDateTime end = now.addMSecs(wait.count());
    QDateTime minute = end;
    minute.setTime(QTime(end.time().hour(), end.time().minute()));
    if (minute < end)
        minute = minute.addSecs(60);
    return minute.toLocalTime().toString(QStringLiteral("HH:mm"));
}
