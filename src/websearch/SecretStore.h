#pragma once

// The one Secret Service item that keeps the refresh token. This header and its source use no
// Qt header: libsecret's headers do not compile after Qt's (glib's "signals" against Qt's macro).

#include <string>

class SecretStore
{
public:
    // The item's identity, as attributes of the item.
    static constexpr const char *service = "local.spotify-quillo";
    static constexpr const char *account = "refresh";

    // Status codes of a read, as the connection store judges them.
    static constexpr int success = 0;
    static constexpr int notFound = -25300;
    static constexpr int unavailable = -25293; // no Secret Service, or a failed call
    static constexpr int locked = -25308; // reading would need the user to unlock the keyring

    struct Reading {
        int status = unavailable;
        std::string secret; // empty unless status is success
    };

    // Reads the item without ever unlocking anything, so it never prompts. Blocks; safe to call
    // off the GUI thread.
    static Reading read();

    // Deletes every item with the identity. Locked ones are unlocked first, which may show the
    // desktop's unlock prompt and wait for the user. True when no such item is left.
    static bool remove();

    // Puts secret in place of every item with the identity, without ever prompting: false, and
    // nothing added, when an item cannot be deleted (it is locked) or the add fails.
    static bool replace(const std::string &secret);

    // Adds the item to the default collection, beside any already there. False when that fails
    // or would need an unlock prompt (a locked collection).
    static bool add(const std::string &secret);
};
