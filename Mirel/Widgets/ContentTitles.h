#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace mirel::widgets {

// The interface words of our own shipped content, in the interface language. Catalogs store them
// in English ("Laptop", "Spring"); the string tables hold the localised word under
// "content.deviceFamily.<family>", "content.wallpaperCategory.<id>" and, for named items, under
// their stable identifier: "content.environmentPreset.<id>", "content.composition.<id>",
// "content.musicTrack.<id>", "content.device.<resourceID>". Device colours and variants are keyed
// by their stored name's slug ("content.deviceColor.graphite", "content.deviceVariant.standard"),
// since their identifiers ("default") mean nothing outside one device. A name the tables do not
// know (an installed or the user's own item) is shown as stored.
QString localizedDeviceFamily(std::string_view family);
QString localizedWallpaperCategory(std::string_view categoryID, std::string_view storedTitle);
// A shipped wallpaper's title is its category's stored title and its number ("Spring 01"): it
// reads as the localised category and the same number ("春日 01"). Any other title shows as stored.
QString localizedWallpaperTitle(std::string_view categoryID, std::string_view categoryTitle,
                                std::string_view storedTitle);
QString localizedEnvironmentPreset(std::string_view presetID, std::string_view storedName);
QString localizedComposition(std::string_view resourceID, std::string_view storedName);
QString localizedMusicTrack(std::string_view trackID, std::string_view storedName);
QString localizedDevice(std::string_view resourceID, std::string_view storedName);
QString localizedDeviceColor(std::string_view storedName);
QString localizedDeviceVariant(std::string_view storedName);
// The slug a colour's or variant's title is keyed by: the name in lower case, every run of
// characters other than ASCII letters and digits one "-" ("Space Gray" is "space-gray").
std::string contentNameSlug(std::string_view name);

}  // namespace mirel::widgets
