/*
 * Turns composition and device records into artwork, a line of text or a symbol name. Nothing here
 * keeps state. Artwork takes one of two routes: a caller holding the record passes its preview
 * URL, while a caller holding just an identifier goes through the catalog lookup, which ends in
 * the first route. Texts come from the string table by key, so they follow the interface language.
 */
#include "Mirel/Dashboard/Views/DashboardCreationPresentation.h"

#include <QString>
#include <algorithm>

#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"
#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::dashboard {

namespace DashboardCompositionPresentation {

DashboardPreviewReference artwork(const std::string& resourceID) {
    return {DashboardPreviewSource::resourceCatalog, "dashboard-composition-" + resourceID,
            "/app/mirel/resources/" + resourceID + "/preview"};
}

void showArtwork(DashboardThumbnailView& view, const std::string& resourceID,
                 const std::optional<std::string>& previewURL) {
    if (previewURL && previewURL->starts_with("file:")) {
        view.setDeviceURL(previewURL);
    } else {
        view.setPreview(artwork(resourceID));
    }
}

void showArtwork(DashboardThumbnailView& view, const std::string& resourceID,
                 const DashboardDeviceCatalogModel* catalog) {
    std::optional<std::string> previewURL;
    if (catalog != nullptr) {
        const auto& compositions = catalog->compositions();
        const auto found =
            std::find_if(compositions.begin(), compositions.end(),
                         [&](const auto& composition) { return composition.id == resourceID; });
        // With no catalog or no match the URL stays unset, and the call below then shows the
        // resource-catalog preview, so an unknown identifier is not an error.
        if (found != compositions.end()) {
            previewURL = found->previewURL;
        }
    }
    showArtwork(view, resourceID, previewURL);
}

QString scene(const catalog::DeviceSceneResourceSummary& composition) {
    // Animation is tested first: a composition with both an authored camera and camera animation
    // is described as animated.
    const char* cameraKey = composition.hasCameraAnimation ? "dashboard.composition.cameraAnimation"
                            : composition.hasAuthoredCamera ? "dashboard.composition.authoredCamera"
                                                            : "dashboard.composition.fixedCamera";
    return widgets::localized("dashboard.composition.scene",
                              {{"count", QString::number(composition.instanceCount)},
                               {"camera", widgets::localized(cameraKey)}});
}

}  // namespace DashboardCompositionPresentation

namespace DashboardDeviceCreationPresentation {

QString summary(const catalog::DeviceResourceSummary& device) {
    // Exact match on the model, so "iPhone 16 Pro" takes the general path below.
    if (device.model == "iPhone 16") {
        return widgets::localized("dashboard.device.iphone16");
    }
    const QString detail = device.defaultVariant
                               ? widgets::localizedDeviceVariant(device.defaultVariant->name)
                               : widgets::localizedDeviceFamily(device.family);
    return widgets::localized(
        "dashboard.device.summary",
        {{"manufacturer", QString::fromStdString(device.manufacturer)}, {"detail", detail}});
}

std::string_view systemImage(std::string_view family) {
    // Lowercasing first lets "appleWatch" and "Watch" match the same word. The words are searched
    // as substrings, so "iMac" is caught by "mac".
    const std::string lowered =
        QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size()))
            .toLower()
            .toStdString();
    const auto contains = [&](std::string_view word) {
        return lowered.find(word) != std::string::npos;
    };
    if (contains("watch")) {
        return "applewatch";
    }
    if (contains("ipad") || contains("tablet")) {
        return "ipad";
    }
    // "laptop" is the shipped catalog's computer family.
    if (contains("mac") || contains("computer") || contains("laptop")) {
        return "laptopcomputer";
    }
    // Every result is a string literal, so the returned view stays valid after the local lowered
    // copy is gone. Unrecognised families, the empty one included, get the phone symbol.
    return "iphone";
}

}  // namespace DashboardDeviceCreationPresentation

}  // namespace mirel::dashboard
