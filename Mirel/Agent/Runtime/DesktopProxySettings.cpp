/*
 * Turns the desktop's stored proxy choice into SystemProxySettings. The mapping in
 * gnomeProxySettings sees the store only through DesktopSettingsReading, so it works with any
 * reader, while GSettingsReader does the GIO calls and is compiled only with MIREL_HAS_GIO. The
 * function returned by desktopProxySettingsSource joins the two and keeps no state between calls.
 * A missing store, schema or key, or a value of an unexpected type, ends as a default rather than
 * an error.
 */
#include "Mirel/Agent/Runtime/DesktopProxySettings.h"

#include <string>
#include <utility>

#ifdef MIREL_HAS_GIO
#include <gio/gio.h>
#endif

namespace mirel::agent {

namespace {

constexpr std::string_view kProxySchema = "org.gnome.system.proxy";

// An absent value and one of another type both come back as nothing, so callers need a single
// test.
std::optional<std::string> stringValue(const DesktopSettingsReading& reader,
                                       std::string_view schema, std::string_view key) {
    const auto value = reader.value(schema, key);
    if (const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr) {
        return *text;
    }
    return std::nullopt;
}

SystemProxyEntry entry(const DesktopSettingsReading& reader, const std::string& schema) {
    SystemProxyEntry result;
    const auto host = stringValue(reader, schema, "host");
    // A host of blanks alone counts as unset. Any other host is copied as stored, without
    // trimming.
    if (!host || host->find_first_not_of(" \t\r\n") == std::string::npos) {
        return result;  // no host: the desktop uses no proxy of this kind
    }
    result.enabled = true;
    result.host = *host;
    const auto port = reader.value(schema, "port");
    // GSettingsReader widens the store's 32-bit integers to 64 bits, so this is the alternative a
    // port arrives in.
    const std::int64_t* number = port ? std::get_if<std::int64_t>(&*port) : nullptr;
    result.port = number ? *number : 0;
    return result;
}

#ifdef MIREL_HAS_GIO

class GSettingsReader final : public DesktopSettingsReading {
public:
    std::optional<DesktopSettingValue> value(std::string_view schema,
                                             std::string_view key) const override {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (source == nullptr) {
            return std::nullopt;
        }
        // Looking the schema up first: creating settings of a missing schema aborts the process.
        const std::string schemaName(schema);
        // GLib needs null-terminated names, which a string_view does not promise, hence the
        // copies.
        const std::string keyName(key);
        GSettingsSchema* found = g_settings_schema_source_lookup(source, schemaName.c_str(), TRUE);
        if (found == nullptr) {
            return std::nullopt;
        }
        // Reading a key the schema lacks aborts the process just as a missing schema does, so this
        // test must precede g_settings_get_value.
        const bool hasKey = g_settings_schema_has_key(found, keyName.c_str());
        g_settings_schema_unref(found);
        if (!hasKey) {
            return std::nullopt;
        }
        GSettings* settings = g_settings_new(schemaName.c_str());
        GVariant* variant = g_settings_get_value(settings, keyName.c_str());
        // Stays empty when the stored type is none of the three handled below.
        std::optional<DesktopSettingValue> result;
        if (g_variant_is_of_type(variant, G_VARIANT_TYPE_STRING)) {
            result = std::string(g_variant_get_string(variant, nullptr));
        } else if (g_variant_is_of_type(variant, G_VARIANT_TYPE_INT32)) {
            result = static_cast<std::int64_t>(g_variant_get_int32(variant));
        } else if (g_variant_is_of_type(variant, G_VARIANT_TYPE_STRING_ARRAY)) {
            std::vector<std::string> list;
            gsize count = 0;
            const gchar** strings = g_variant_get_strv(variant, &count);
            for (gsize index = 0; index < count; ++index) {
                list.emplace_back(strings[index]);
            }
            // Only the array is ours to free. The strings belong to the variant, so they are
            // copied before it is released.
            g_free(strings);
            result = std::move(list);
        }
        g_variant_unref(variant);
        g_object_unref(settings);
        return result;
    }
};

#endif

}  // namespace

SystemProxySettings gnomeProxySettings(const DesktopSettingsReading& reader) {
    SystemProxySettings settings;
    // An absent mode compares unequal to "manual" too, so it also gives the default settings.
    if (stringValue(reader, kProxySchema, "mode") != "manual") {
        return settings;
    }
    const std::string parent(kProxySchema);
    settings.http = entry(reader, parent + ".http");
    settings.https = entry(reader, parent + ".https");
    settings.socks = entry(reader, parent + ".socks");
    // The exceptions sit in the parent schema, not in a child, and apply to all three entries.
    if (const auto hosts = reader.value(kProxySchema, "ignore-hosts")) {
        if (const auto* list = std::get_if<std::vector<std::string>>(&*hosts)) {
            settings.exceptions = *list;
        }
    }
    return settings;
}

std::unique_ptr<DesktopSettingsReading> makeDesktopSettingsReader() {
#ifdef MIREL_HAS_GIO
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return nullptr;
    }
    // Only the parent schema is tested here. The reader looks up the child schemas itself at each
    // read.
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(source, std::string(kProxySchema).c_str(), TRUE);
    if (schema == nullptr) {
        return nullptr;
    }
    g_settings_schema_unref(schema);
    return std::make_unique<GSettingsReader>();
#else
    return nullptr;
#endif
}

CodexProcessProxyEnvironmentResolver::SettingsSource desktopProxySettingsSource() {
    return [] {
        const auto reader = makeDesktopSettingsReader();
        return reader ? gnomeProxySettings(*reader) : SystemProxySettings{};
    };
}

}  // namespace mirel::agent
