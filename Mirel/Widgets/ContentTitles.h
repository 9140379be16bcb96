#pragma once

#include <QString>
#include <string_view>

namespace mirel::widgets {

// The interface words of our own shipped content, in the interface language. Catalogs store them
// in English ("Laptop", "Spring"); the string tables hold the localised word under
// "content.deviceFamily.<family>" and "content.wallpaperCategory.<id>". A name the tables do not
// know is shown as stored.
QString localizedDeviceFamily(std::string_view family);
QString localizedWallpaperCategory(std::string_view categoryID, std::string_view storedTitle);

}  // namespace mirel::widgets
