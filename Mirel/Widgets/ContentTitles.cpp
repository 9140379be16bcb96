#include "Mirel/Widgets/ContentTitles.h"

#include <string>

#include "Mirel/Widgets/Localization.h"

namespace mirel::widgets {

namespace {

QString contentTitleOrStored(const std::string& key, std::string_view stored) {
    const Localization& localization = Localization::shared();
    if (localization.contains(key))
        return localization.text(key);
    return QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
}

}  // namespace

QString localizedDeviceFamily(std::string_view family) {
    return contentTitleOrStored("content.deviceFamily." + std::string(family), family);
}

QString localizedWallpaperCategory(std::string_view categoryID, std::string_view storedTitle) {
    return contentTitleOrStored("content.wallpaperCategory." + std::string(categoryID),
                                storedTitle);
}

QString localizedEnvironmentPreset(std::string_view presetID, std::string_view storedName) {
    return contentTitleOrStored("content.environmentPreset." + std::string(presetID), storedName);
}

QString localizedComposition(std::string_view resourceID, std::string_view storedName) {
    return contentTitleOrStored("content.composition." + std::string(resourceID), storedName);
}

QString localizedMusicTrack(std::string_view trackID, std::string_view storedName) {
    return contentTitleOrStored("content.musicTrack." + std::string(trackID), storedName);
}

}  // namespace mirel::widgets
