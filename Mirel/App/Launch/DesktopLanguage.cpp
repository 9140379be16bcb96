/*
 * Walks the locale variables in priority order and lets the first usable value decide by its
 * prefix; the overload without arguments feeds the same walk from getenv.
 */
#include "Mirel/App/Launch/DesktopLanguage.h"

#include <cstdlib>

namespace mirel::app::DesktopLanguage {

bool prefersSimplifiedChinese(const EnvironmentReader& environment) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::optional<std::string> value = environment(name);
        if (!value) {
            continue;
        }
        std::string first = *value;
        if (std::string_view(name) == "LANGUAGE") {
            // A colon-separated priority list; its first entry counts.
            first = first.substr(0, first.find(':'));
        }
        // An empty value, or a LANGUAGE such as ":zh" whose first entry is empty, leaves the
        // decision to the next variable.
        if (first.empty()) {
            continue;
        }
        return first.rfind("zh", 0) == 0;
    }
    return false;
}

bool prefersSimplifiedChinese() {
    return prefersSimplifiedChinese([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    });
}

}  // namespace mirel::app::DesktopLanguage
