/*
 * Turns catalog names into interface text by building a string-table key and asking the shared
 * Localization for it. The single-name functions put a prefix before an identifier or slug and
 * leave the choice between table text and catalog text to contentTitleOrStored. Wallpaper titles
 * take a longer route: they are split into category and number, and just the category is looked
 * up. Nothing is cached here, so each call asks the tables again.
 */
#include "Mirel/Widgets/ContentTitles.h"

#include <algorithm>
#include <string>

#include "Mirel/Widgets/Localization.h"

namespace mirel::widgets {

namespace {

// The stored name is read as UTF-8 by explicit length, because a string_view need not end in a
// null.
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

QString localizedWallpaperTitle(std::string_view categoryID, std::string_view categoryTitle,
                                std::string_view storedTitle) {
    // "Spring 01" with the category "Spring" gives the prefix "Spring " and the number "01";
    // "Spring" alone, "Springtime 01" and "Spring 01b" come back as stored.
    const QString stored =
        QString::fromUtf8(storedTitle.data(), static_cast<qsizetype>(storedTitle.size()));
    const QString prefix =
        QString::fromUtf8(categoryTitle.data(), static_cast<qsizetype>(categoryTitle.size())) +
        u' ';
    // The size check keeps an empty number out, which all_of below would accept.
    if (categoryTitle.empty() || !stored.startsWith(prefix) || stored.size() == prefix.size()) {
        return stored;
    }
    const QString number = stored.mid(prefix.size());
    if (!std::all_of(number.begin(), number.end(),
                     [](QChar unit) { return unit >= u'0' && unit <= u'9'; })) {
        return stored;
    }
    // The number stays text, so its leading zero survives. A category the tables lack yields the
    // stored title again.
    return localizedWallpaperCategory(categoryID, categoryTitle) + u' ' + number;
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

QString localizedDevice(std::string_view resourceID, std::string_view storedName) {
    return contentTitleOrStored("content.device." + std::string(resourceID), storedName);
}

// Names that differ in case or punctuation alone share one key and so one translation.
QString localizedDeviceColor(std::string_view storedName) {
    return contentTitleOrStored("content.deviceColor." + contentNameSlug(storedName), storedName);
}

QString localizedDeviceVariant(std::string_view storedName) {
    return contentTitleOrStored("content.deviceVariant." + contentNameSlug(storedName), storedName);
}

std::string contentNameSlug(std::string_view name) {
    std::string slug;
    bool pendingSeparator = false;
    for (const char character : name) {
        // Plain ASCII ranges do not depend on the locale. The bytes of other UTF-8 characters
        // count as separators, so "Café Noir" becomes "caf-noir".
        const bool isLetterOrDigit = (character >= 'a' && character <= 'z') ||
                                     (character >= 'A' && character <= 'Z') ||
                                     (character >= '0' && character <= '9');
        if (!isLetterOrDigit) {
            // The dash waits for the next letter or digit, so none leads or trails: " (Deep) Blue!
            // " becomes "deep-blue".
            pendingSeparator = !slug.empty();
            continue;
        }
        if (pendingSeparator)
            slug += '-';
        pendingSeparator = false;
        slug += character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                     : character;
    }
    return slug;
}

}  // namespace mirel::widgets
