#include "Mirel/Settings/Views/SettingsSectionRegistry.h"

namespace mirel::settings {

SettingsSectionRegistry& SettingsSectionRegistry::shared() {
    static SettingsSectionRegistry registry;
    return registry;
}

void SettingsSectionRegistry::registerSection(Factory factory) {
    factories_.push_back(std::move(factory));
}

}  // namespace mirel::settings
