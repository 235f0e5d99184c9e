/*
 * Reads one GNOME key binding through GSettings and calls back when it changes. The constructor
 * connects the handler only after finding both schema and key; otherwise the settings pointer
 * stays null and accelerators() returns an empty list. The callback carries no value, so its
 * receiver calls accelerators() again for the new keys.
 */
#include "GnomeWindowMenu.h"

#include <gio/gio.h>

namespace {

constexpr const char *schemaId = "org.gnome.desktop.wm.keybindings";
constexpr const char *key = "activate-window-menu";

} // namespace

// Its address is the signal's user data, so it must not move or die while the handler is
// connected.
struct GnomeWindowMenu::Watch {
    std::function<void()> changed;
    GSettings *settings = nullptr;

    static void notify(GSettings *, const char *, gpointer watch) { static_cast<Watch *>(watch)->changed(); }
};

GnomeWindowMenu::GnomeWindowMenu(std::function<void()> changed)
    : m_watch(std::make_unique<Watch>())
{
    m_watch->changed = std::move(changed);
    // GSettings aborts the program on a schema or key it does not know: ask first.
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    GSettingsSchema *schema = source ? g_settings_schema_source_lookup(source, schemaId, TRUE) : nullptr;
    if (!schema)
        return;
    if (g_settings_schema_has_key(schema, key)) {
        m_watch->settings = g_settings_new_full(schema, nullptr, nullptr);
        // The detail after "::" limits the signal to this one key.
        const std::string signal = std::string("changed::") + key;
        g_signal_connect(m_watch->settings, signal.c_str(), G_CALLBACK(Watch::notify), m_watch.get());
    }
    // The settings object holds its own reference to the schema.
    g_settings_schema_unref(schema);
}

GnomeWindowMenu::~GnomeWindowMenu()
{
    if (m_watch->settings) {
        // Disconnecting comes first, as the settings object could outlive this reference and call
        // into a freed Watch.
        g_signal_handlers_disconnect_by_data(m_watch->settings, m_watch.get());
        g_object_unref(m_watch->settings);
    }
}

std::vector<std::string> GnomeWindowMenu::accelerators() const
{
    std::vector<std::string> accelerators;
    if (!m_watch->settings)
        return accelerators;
    // GSettings tells of a change only to a reader that has read the key since it connected.
    gchar **values = g_settings_get_strv(m_watch->settings, key);
    for (gchar **value = values; value && *value; ++value)
        accelerators.emplace_back(*value);
    g_strfreev(values);
    return accelerators;
}
