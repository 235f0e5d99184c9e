#include "SecretStore.h"

#include <libsecret/secret.h>

#include <memory>

namespace {

const SecretSchema *schema()
{
    // Matched by attributes only, so an item is found whichever program wrote it.
    static const SecretSchema schema = {"local.spotify-quillo.Connection", SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

template <typename T> struct Unref {
    void operator()(T *object) const { g_object_unref(object); }
};
template <typename T> using Ref = std::unique_ptr<T, Unref<T>>;

struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};

struct ItemListFree {
    void operator()(GList *list) const { g_list_free_full(list, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

std::unique_ptr<GHashTable, HashTableUnref> identity()
{
    GHashTable *table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, const_cast<char *>("service"), const_cast<char *>(SecretStore::service));
    g_hash_table_insert(table, const_cast<char *>("account"), const_cast<char *>(SecretStore::account));
    return std::unique_ptr<GHashTable, HashTableUnref>(table);
}

// A main context of one operation's own, the thread's default while the operation runs. GDBus
// frees what a proxy's signal subscriptions hold through an idle on the context that was the
// default when the proxy was made; on a thread of Qt's that is the thread's event loop context,
// which a worker thread such as the secret thread never runs, so those idles would wait there for
// good (and leak when the thread ends).
// Declared before the operation's objects, it runs what they left once they are gone.
class OwnContext
{
public:
    OwnContext()
        : context(g_main_context_new())
    {
        g_main_context_push_thread_default(context);
    }
    ~OwnContext()
    {
        while (g_main_context_iteration(context, false)) { }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
    OwnContext(const OwnContext &) = delete;
    OwnContext &operator=(const OwnContext &) = delete;

private:
    GMainContext *const context;
};

// The Secret Service on the session bus, without opening a session or loading collections. A
// new proxy each time: libsecret's shared one keeps the transfer session of the daemon it first
// met, and after that daemon restarts every read and store through it fails for good.
Ref<SecretService> connectService()
{
    GError *error = nullptr;
    SecretService *service
        = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &error);
    g_clear_error(&error);
    return Ref<SecretService>(service);
}

// Every item with the identity, locked or not, never unlocking anything. With loadSecrets, the
// unlocked ones come with their secrets.
ItemList search(SecretService *service, bool loadSecrets, GError **error)
{
    const auto attributes = identity();
    const int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    GList *items = secret_service_search_sync(
        service, schema(), attributes.get(), static_cast<SecretSearchFlags>(flags), nullptr, error);
    return ItemList(items);
}

} // namespace

SecretStore::Reading SecretStore::read()
{
    const OwnContext context;
    const Ref<SecretService> service = connectService();
    if (!service)
        return {unavailable, {}};
    GError *error = nullptr;
    const ItemList items = search(service.get(), true, &error);
    if (error) {
        g_clear_error(&error);
        return {unavailable, {}};
    }
    if (!items)
        return {notFound, {}};
    // A locked item could only be read after an unlock prompt, which a launch must never show.
    auto *item = static_cast<SecretItem *>(items->data);
    if (secret_item_get_locked(item))
        return {locked, {}};
    SecretValue *value = secret_item_get_secret(item);
    if (!value)
        return {unavailable, {}};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    std::string secret(bytes, length);
    secret_value_unref(value);
    return {success, std::move(secret)};
}

namespace {

// Deletes the unlocked ones of items; true when no item with the identity is left afterwards
// (false also when that cannot be told).
bool deleteAll(SecretService *service, GList *items)
{
    for (GList *node = items; node; node = node->next) {
        auto *item = static_cast<SecretItem *>(node->data);
        GError *error = nullptr;
        if (!secret_item_get_locked(item))
            secret_item_delete_sync(item, nullptr, &error);
        g_clear_error(&error);
    }
    GError *error = nullptr;
    const ItemList left = search(service, false, &error);
    const bool unknown = error != nullptr;
    g_clear_error(&error);
    return !unknown && !left;
}

} // namespace

bool SecretStore::remove()
{
    const OwnContext context;
    // Where no Secret Service runs, nothing can have been stored.
    const Ref<SecretService> service = connectService();
    if (!service)
        return true;
    GError *error = nullptr;
    const ItemList items = search(service.get(), false, &error);
    if (error) {
        const bool absent = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
            || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
        g_clear_error(&error);
        return absent;
    }
    GList *locked = nullptr;
    for (GList *node = items.get(); node; node = node->next) {
        if (secret_item_get_locked(static_cast<SecretItem *>(node->data)))
            locked = g_list_prepend(locked, node->data);
    }
    if (!locked)
        return deleteAll(service.get(), items.get());
    // The user asked to forget the connection, so asking them to unlock is fair here.
    secret_service_unlock_sync(service.get(), locked, nullptr, nullptr, &error);
    g_clear_error(&error);
    g_list_free(locked);
    // Searched again, since the items found before still say they are locked.
    const ItemList unlocked = search(service.get(), false, &error);
    g_clear_error(&error);
    return deleteAll(service.get(), unlocked.get());
}

bool SecretStore::replace(const std::string &secret)
{
    const OwnContext context;
    const Ref<SecretService> service = connectService();
    if (!service)
        return false;
    GError *error = nullptr;
    const ItemList items = search(service.get(), false, &error);
    const bool searched = error == nullptr;
    g_clear_error(&error);
    // A second item beside one that could not be deleted would leave a reader two to choose from.
    return searched && deleteAll(service.get(), items.get()) && add(secret);
}

bool SecretStore::add(const std::string &secret)
{
    const OwnContext context;
    const Ref<SecretService> service = connectService();
    if (!service)
        return false;
    GError *error = nullptr;
    const Ref<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (error || !collection || secret_collection_get_locked(collection.get())) {
        g_clear_error(&error);
        return false;
    }
    const auto attributes = identity();
    SecretValue *value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    SecretItem *item = secret_item_create_sync(collection.get(), schema(), attributes.get(),
        "Quillo Spotify connection", value, SECRET_ITEM_CREATE_NONE, nullptr, &error);
    secret_value_unref(value);
    const bool stored = item && !error;
    g_clear_error(&error);
    if (item)
        g_object_unref(item);
    return stored;
}
