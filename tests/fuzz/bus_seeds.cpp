// Writes the seeds of the two bus targets: GetAll replies as Spotify's clients send them (playing,
// stopped, an episode, partial metadata, an old client), and the portal's Responses.
// Usage: fuzz-bus-seeds DIR (writes DIR/status/* and DIR/portal/*)
#include "BusMessage.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <functional>

namespace {

using Append = std::function<void(DBusMessageIter *)>;

// Nested calls follow the nesting of the D-Bus signature: inside fills the child iterator, and the
// parent takes no further value until the child is closed. For an array, signature is the element
// type, and for a variant the type of the value in it. For a struct or dictionary entry it must be
// null, since libdbus learns those members from what is appended.
void container(DBusMessageIter *parent, int type, const char *signature, const Append &inside)
{
    DBusMessageIter child;
    dbus_message_iter_open_container(parent, type, signature, &child);
    inside(&child);
    dbus_message_iter_close_container(parent, &child);
}

// libdbus reads the value through a pointer, with the width that type implies, so T must have
// exactly that width. Callers name T where a literal would deduce another: 215000000 alone gives a
// four-byte int, but DBUS_TYPE_INT64 reads eight bytes. For strings and object paths T is const
// char *, and &value is the pointer to a pointer that libdbus expects.
template <typename T> void basic(DBusMessageIter *iter, int type, T value)
{
    dbus_message_iter_append_basic(iter, type, &value);
}

void text(DBusMessageIter *iter, const char *value)
{
    basic(iter, DBUS_TYPE_STRING, value);
}

// One dictionary entry {key: variant of signature}.
void entry(DBusMessageIter *dict, const char *key, const char *signature, const Append &value)
{
    container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, [&](DBusMessageIter *pair) {
        text(pair, key);
        container(pair, DBUS_TYPE_VARIANT, signature, value);
    });
}

void textEntry(DBusMessageIter *dict, const char *key, const char *value)
{
    entry(dict, key, "s", [&](DBusMessageIter *v) { text(v, value); });
}

// Describes one Metadata dictionary. The strings are borrowed, so they must outlive the call that
// builds the message; the ones in main are literals.
struct Track {
    const char *trackId;
    const char *trackIdType; // "s" or "o"
    const char *title;
    // An empty list still yields an xesam:artist entry with an empty array, which differs from a
    // list holding one empty string.
    QList<const char *> artists;
    // Null leaves mpris:artUrl out of the dictionary.
    const char *artUrl;
    // Chooses the wire type of mpris:length: "t" (unsigned) when true, "x" (signed) when false.
    bool lengthUnsigned;
};

void metadata(DBusMessageIter *dict, const Track &track)
{
    // The variant's signature is the whole type, "a{sv}", while the array opened inside it takes
    // only its element type, "{sv}".
    entry(dict, "Metadata", "a{sv}", [&](DBusMessageIter *v) {
        container(v, DBUS_TYPE_ARRAY, "{sv}", [&](DBusMessageIter *m) {
            entry(m, "mpris:trackid", track.trackIdType, [&](DBusMessageIter *id) {
                // The value's type must agree with the signature the variant was opened with. An
                // object path must also be well formed, so an id such as "spotify:track:..." can
                // only go as "s".
                basic(id, track.trackIdType[0] == 'o' ? DBUS_TYPE_OBJECT_PATH : DBUS_TYPE_STRING,
                    track.trackId);
            });
            // Both branches carry the same length in microseconds: 215000000 is 215 seconds, or
            // 3:35.
            if (track.lengthUnsigned)
                entry(m, "mpris:length", "t",
                    [](DBusMessageIter *l) { basic<dbus_uint64_t>(l, DBUS_TYPE_UINT64, 215000000); });
            else
                entry(m, "mpris:length", "x",
                    [](DBusMessageIter *l) { basic<dbus_int64_t>(l, DBUS_TYPE_INT64, 215000000); });
            if (track.artUrl)
                textEntry(m, "mpris:artUrl", track.artUrl);
            textEntry(m, "xesam:album", "Album");
            entry(m, "xesam:albumArtist", "as", [](DBusMessageIter *l) {
                container(l, DBUS_TYPE_ARRAY, "s", [](DBusMessageIter *a) { text(a, "Band"); });
            });
            entry(m, "xesam:artist", "as", [&](DBusMessageIter *l) {
                container(l, DBUS_TYPE_ARRAY, "s", [&](DBusMessageIter *a) {
                    for (const char *artist : track.artists)
                        text(a, artist);
                });
            });
            entry(m, "xesam:autoRating", "d", [](DBusMessageIter *r) { basic(r, DBUS_TYPE_DOUBLE, 0.52); });
            entry(m, "xesam:discNumber", "i",
                [](DBusMessageIter *n) { basic<dbus_int32_t>(n, DBUS_TYPE_INT32, 1); });
            textEntry(m, "xesam:title", track.title);
            entry(m, "xesam:trackNumber", "i",
                [](DBusMessageIter *n) { basic<dbus_int32_t>(n, DBUS_TYPE_INT32, 4); });
            textEntry(m, "xesam:url", "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC");
        });
    });
}

// Builds a signal because a method return would need the serial of a call. Only the body, one
// a{sv}, reaches the seed file. A null track leaves Metadata out altogether. The caller owns the
// message returned, and write releases it.
DBusMessage *getAllReply(const char *status, const Track *track, bool withExtras)
{
    DBusMessage *message
        = dbus_message_new_signal("/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Reply");
    DBusMessageIter body;
    dbus_message_iter_init_append(message, &body);
    container(&body, DBUS_TYPE_ARRAY, "{sv}", [&](DBusMessageIter *dict) {
        textEntry(dict, "PlaybackStatus", status);
        if (track)
            metadata(dict, *track);
        // Microseconds again: 83250000 is 83.25 seconds into the track.
        entry(dict, "Position", "x",
            [](DBusMessageIter *p) { basic<dbus_int64_t>(p, DBUS_TYPE_INT64, 83250000); });
        entry(dict, "Volume", "d", [](DBusMessageIter *v) { basic(v, DBUS_TYPE_DOUBLE, 0.65); });
        if (withExtras) {
            // dbus_bool_t is four bytes wide, as libdbus reads a boolean; a plain true would
            // deduce the one-byte bool.
            entry(dict, "Shuffle", "b",
                [](DBusMessageIter *v) { basic<dbus_bool_t>(v, DBUS_TYPE_BOOLEAN, true); });
            textEntry(dict, "LoopStatus", "None");
            entry(dict, "Rate", "d", [](DBusMessageIter *v) { basic(v, DBUS_TYPE_DOUBLE, 1.0); });
            entry(dict, "CanGoNext", "b",
                [](DBusMessageIter *v) { basic<dbus_bool_t>(v, DBUS_TYPE_BOOLEAN, true); });
            entry(dict, "CanControl", "b",
                [](DBusMessageIter *v) { basic<dbus_bool_t>(v, DBUS_TYPE_BOOLEAN, true); });
        }
    });
    return message;
}

// The body is ua{sv}, the signature fuzz_portal.cpp demarshals its input with, so the code must be
// appended before the dictionary. In the portal's protocol 0 means success and 1 that the user
// cancelled.
DBusMessage *response(dbus_uint32_t code, const Append &results)
{
    DBusMessage *message = dbus_message_new_signal(
        "/org/freedesktop/portal/desktop/request/1_42/quillo1", "org.freedesktop.portal.Request", "Response");
    DBusMessageIter body;
    dbus_message_iter_init_append(message, &body);
    basic(&body, DBUS_TYPE_UINT32, code);
    // When results appends nothing, the array is still written with length zero. The cancelled
    // seed is therefore eight bytes: four for the code 1 and four for the length 0.
    container(&body, DBUS_TYPE_ARRAY, "{sv}", results);
    return message;
}

// Takes over the caller's reference to message and drops it whether or not the file could be
// written.
bool write(const QString &path, DBusMessage *message)
{
    QFile file(path);
    // Stores the body without its header, because busmessage::wrap puts a fresh header around each
    // input.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(busmessage::body(message)) >= 0;
    dbus_message_unref(message);
    return written;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // QFile creates no directories, so both must exist before the first write. mkpath also
    // succeeds when they already do.
    out.mkpath(QStringLiteral("status"));
    out.mkpath(QStringLiteral("portal"));
    const Track song{"/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC", "s", "Song", {"Band", "Guest"},
        "https://i.scdn.co/image/ab67616d0000b273", true};
    // Sends the track id as an object path and a single empty artist name.
    const Track episode{"/com/spotify/episode/0Q86acNRm6V9GYx55SXKwf", "o", "Episode", {""},
        "https://i.scdn.co/image/ab6765630000ba8a", true};
    // Differs from song in wire form too: the id is a URI in a string and the length is signed.
    const Track oldClient{"spotify:track:4uLU6hMCjMI75M1A2tKUQC", "s", "Song", {"Band"},
        "https://open.spotify.com/image/ab67616d0000b273", false};
    // The title is present but empty, the artist array has no elements and there is no art entry.
    const Track partial{"/com/spotify/track/0", "s", "", {}, nullptr, true};
    // Each message is built only when its write is reached, so the first failure ends the chain
    // with no message left unreleased.
    bool ok = write(out.filePath(QStringLiteral("status/playing")), getAllReply("Playing", &song, true))
        && write(
            out.filePath(QStringLiteral("status/paused-episode")), getAllReply("Paused", &episode, false))
        && write(out.filePath(QStringLiteral("status/old-client")), getAllReply("Playing", &oldClient, false))
        && write(out.filePath(QStringLiteral("status/partial")), getAllReply("Playing", &partial, false))
        && write(out.filePath(QStringLiteral("status/stopped")), getAllReply("Stopped", nullptr, true));

    ok = ok
        && write(out.filePath(QStringLiteral("portal/session")),
            response(0,
                [](DBusMessageIter *dict) {
                    // The handle goes as an object path here, and the next seed sends the same
                    // handle as a string, so the corpus starts with both types under this key.
                    entry(dict, "session_handle", "o", [](DBusMessageIter *v) {
                        basic(
                            v, DBUS_TYPE_OBJECT_PATH, "/org/freedesktop/portal/desktop/session/1_42/quillo1");
                    });
                }))
        && write(out.filePath(QStringLiteral("portal/session-as-text")),
            response(0,
                [](DBusMessageIter *dict) {
                    textEntry(dict, "session_handle", "/org/freedesktop/portal/desktop/session/1_42/quillo1");
                }))
        && write(out.filePath(QStringLiteral("portal/bound")),
            response(0,
                [](DBusMessageIter *dict) {
                    // Each shortcut is a struct of its id followed by a dictionary of properties;
                    // here one shortcut, "toggle", with two properties.
                    entry(dict, "shortcuts", "a(sa{sv})", [](DBusMessageIter *v) {
                        container(v, DBUS_TYPE_ARRAY, "(sa{sv})", [](DBusMessageIter *list) {
                            container(list, DBUS_TYPE_STRUCT, nullptr, [](DBusMessageIter *shortcut) {
                                text(shortcut, "toggle");
                                container(shortcut, DBUS_TYPE_ARRAY, "{sv}", [](DBusMessageIter *props) {
                                    textEntry(props, "description", "Show or hide Quillo");
                                    textEntry(props, "trigger_description", "Alt+Space");
                                });
                            });
                        });
                    });
                }))
        && write(out.filePath(QStringLiteral("portal/cancelled")), response(1, [](DBusMessageIter *) {}));
    // 1 means some seed could not be written; a wrong argument count has already returned 2.
    return ok ? 0 : 1;
}
