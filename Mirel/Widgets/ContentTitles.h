#pragma once

#include <QString>
#include <string_view>

namespace mirel::widgets {

// The interface words of our own shipped content, in the interface language. Catalogs store them
// in English ("Laptop", "Spring"); the string tables hold the localised word under
// "content.deviceFamily.<family>", "content.wallpaperCategory.<id>" and, for named items, under
// their stable identifier: "content.environmentPreset.<id>", "content.composition.<id>",
// "content.musicTrack.<id>". A name the tables do not know (an installed or the user's own item)
// is shown as stored.
QString localizedDeviceFamily(std::string_view family);
QString localizedWallpaperCategory(std::string_view categoryID, std::string_view storedTitle);
QString localizedEnvironmentPreset(std::string_view presetID, std::string_view storedName);
QString localizedComposition(std::string_view resourceID, std::string_view storedName);
QString localizedMusicTrack(std::string_view trackID, std::string_view storedName);

}  // namespace mirel::widgets
