/*
 * Makes the random values of one browser sign-in and builds the address the browser opens with
 * them. make() draws the verifier and the state and hashes the verifier into the challenge;
 * authorizeUrl() sends the challenge and the state but leaves the verifier out, so that whoever
 * holds the request can later show the sign-in was its own. isClientID() stands apart and checks
 * the form of a Client ID.
 */
#include "SignInRequest.h"

#include "Constants.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

namespace {

QString upperUuid()
{
    // QUuid::createUuid draws from the system's cryptographic random source.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

SignInRequest SignInRequest::make(const QString &clientID)
{
    SignInRequest request;
    request.clientID = clientID;
    // Two UUIDs of 36 characters give 72; without their eight dashes 64 stay, inside the 43 to 128
    // that PKCE allows.
    request.verifier = QString(upperUuid() + upperUuid()).remove(u'-');
    request.challenge = challengeFor(request.verifier);
    request.state = upperUuid();
    return request;
}

QString SignInRequest::challengeFor(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl SignInRequest::authorizeUrl(const QUrl &accountsService) const
{
    QUrl url = accountsService;
    url.setPath(WebSearch::authorizePath);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), clientID);
    query.addQueryItem(QStringLiteral("redirect_uri"), WebSearch::redirect);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    return url;
}

bool isClientID(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-fA-F0-9]{32}$"));
    // match() would accept a final line break before $; the whole text must be the 32 digits.
    return text.size() == 32 && pattern.match(text).hasMatch();
}
