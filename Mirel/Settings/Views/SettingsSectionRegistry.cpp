/*
 * Keeps a list of widget factories, each tagged with a placement and a number, and hands out those
 * of one placement.
 */
#include "Mirel/Settings/Views/SettingsSectionRegistry.h"

#include <algorithm>

namespace mirel::settings {

SettingsSectionRegistry& SettingsSectionRegistry::shared() {
    static SettingsSectionRegistry registry;
    return registry;
}

SettingsSectionRegistry::Registration SettingsSectionRegistry::registerSection(
    Factory factory, SettingsSectionPlacement placement) {
    const Registration registration = next_++;
    entries_.push_back({registration, placement, std::move(factory)});
    return registration;
}

void SettingsSectionRegistry::unregisterSection(Registration registration) {
    // An unknown or already removed number matches nothing, and the other entries keep their
    // order.
    std::erase_if(entries_, [registration](const Entry& entry) {
        return entry.registration == registration;
    });
}

// Returns copies, so a factory that registers or unregisters sections while the caller runs them
// leaves the caller's list intact.
std::vector<SettingsSectionRegistry::Factory> SettingsSectionRegistry::sections(
    SettingsSectionPlacement placement) const {
    std::vector<Factory> factories;
    for (const Entry& entry : entries_) {
        if (entry.placement == placement) {
            factories.push_back(entry.factory);
        }
    }
    return factories;
}

}  // namespace mirel::settings
