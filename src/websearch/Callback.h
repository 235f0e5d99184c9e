#pragma once

#include <QByteArray>
#include <QString>

// What the loopback listener makes of the first chunk of one connection.
struct Callback {
    enum Kind {
        Unusable, // not a request for /callback: closed without a reply
        Invalid, // /callback without this sign-in's state: the 400 reply
        Valid, // /callback with this sign-in's state: the 200 reply, and the sign-in ends
    };
    Kind kind = Unusable;
    bool hasCode = false;
    QString code;

    // Judges chunk against the sign-in's state. Only the request target is read.
    static Callback read(const QByteArray &chunk, const QString &state);

    // The full reply for a Valid or an Invalid callback, status line to body.
    static QByteArray reply(Kind kind);
};
