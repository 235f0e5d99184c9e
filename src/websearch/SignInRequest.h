#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The values of one browser sign-in (authorization code with PKCE, method S256). They live only
// in the sign-in's own handlers, never in settings or on disk.
struct SignInRequest {
    QString clientID;
    QString verifier; // 64 upper-case hex digits from two random UUIDs
    QString challenge; // base64url of SHA-256 of the verifier, no padding
    QString state; // a third random UUID, upper case, dashes kept

    // Fresh random values for clientID.
    static SignInRequest make(const QString &clientID);

    static QString challengeFor(const QString &verifier);

    // The accounts service's authorize page with exactly the six items of the sign-in.
    QUrl authorizeUrl(const QUrl &accountsService) const;
};

// True for exactly 32 hex digits, in any case.
bool isClientID(const QString &text);
