#pragma once

#include "shared/Problem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The plain records that the Web API's JSON replies are read into. They are only ever made by
// the two readers below, which accept a reply as a whole or not at all.

struct Artwork {
    QString url;
};

struct Artist {
    QString name;
};

struct Album {
    QList<Artwork> images;
};

// One track of the catalogue; lists of songs are keyed by id.
struct Song {
    QString id;
    QString name;
    QString uri;
    QList<Artist> artists;
    Album album;
};

struct Tracks {
    QList<Song> items;
};

struct SearchResponse {
    Tracks tracks;
};

struct Token {
    QString access_token;
    QString token_type;
    qint64 expires_in = 0;
    std::optional<QString> refresh_token;
};

// Either the record or an error whose description names the first field that broke the rules.
// The description names fields only, never their values, so it can be shown as it is.
template <typename Record> using Reading = std::variant<Record, Problem>;

// Reads the first ten songs of the reply (the number a search asks for) and ignores the rest.
Reading<SearchResponse> readSearchResponse(const QByteArray &body);
Reading<Token> readToken(const QByteArray &body);
