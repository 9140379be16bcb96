/*
 * Turns one project summary into JSON and back, and derives the aspect ratio text of its card.
 * Reading goes through a record reader that separates required from optional keys, with the
 * preview decoded by its own type. Writing uses the same key constants and leaves absent fields
 * out, so what toJSON writes is laid out as fromJSON looks for it. The design presentation passes
 * through both directions as raw JSON.
 */
#include "Mirel/Dashboard/Content/DashboardProjectSummary.h"

#include <charconv>

#include "Mirel/Dashboard/DashboardJSONKeys.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::dashboard {

namespace {

constexpr std::string_view kUpdatedAtKey = "updatedAt";
constexpr std::string_view kCanvasWidthKey = "canvasWidth";
constexpr std::string_view kCanvasHeightKey = "canvasHeight";
constexpr std::string_view kPrimaryDeviceIDKey = "primaryDeviceID";
constexpr std::string_view kSourceTemplateIDKey = "sourceTemplateID";
constexpr std::string_view kSourceSceneResourceIDKey = "sourceSceneResourceID";
constexpr std::string_view kQADashboardPresentationKey = "qaDashboardPresentation";

// Leaves the key out for an absent value instead of writing a null; an empty string is present and
// is written.
void setOptionalString(scene::JSONObject& object, std::string_view key,
                       const std::optional<std::string>& value) {
    if (value) {
        object.set(std::string(key), *value);
    }
}

}  // namespace

std::optional<std::string> DashboardProjectSummary::aspectRatioLabel() const {
    // The comparisons are negated so that a width or height that is not a number is refused along
    // with zero and negative ones. The division below therefore never has a zero divisor.
    if (!canvasWidth || !canvasHeight || !(*canvasWidth > 0) || !(*canvasHeight > 0)) {
        return std::nullopt;
    }
    // A point for the decimal separator whatever the process locale.
    char text[512];
    // Fixed notation writes out all integer digits: the largest finite double needs 309 of them
    // plus a point and two decimals, which fits the buffer. A 1080 x 1920 canvas gives 0.5625 and
    // so "0.56:1".
    const auto result = std::to_chars(text, text + sizeof text, *canvasWidth / *canvasHeight,
                                      std::chars_format::fixed, 2);
    if (result.ec != std::errc())
        return std::nullopt;
    return std::string(text, result.ptr) + ":1";
}

DashboardProjectSummary DashboardProjectSummary::fromJSON(const scene::JSONValue& value,
                                                          const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    DashboardProjectSummary summary;
    summary.id = reader.string(kIDKey);
    summary.name = reader.string(kNameKey);
    summary.revision = reader.int64(kRevisionKey);
    summary.updatedAt = scene::readISO8601Date(reader, kUpdatedAtKey);
    summary.canvasWidth = reader.optionalNumber(kCanvasWidthKey);
    summary.canvasHeight = reader.optionalNumber(kCanvasHeightKey);
    // The nested decoder gets the path of its own key, so a failure inside the preview can be
    // located from the outer value.
    if (const scene::JSONValue* preview = reader.optionalValue(kPreviewKey)) {
        summary.preview =
            DashboardPreviewReference::fromJSON(*preview, reader.pathFor(kPreviewKey));
    }
    summary.primaryDeviceID = reader.optionalString(kPrimaryDeviceIDKey);
    summary.sourceTemplateID = reader.optionalString(kSourceTemplateIDKey);
    summary.sourceSceneResourceID = reader.optionalString(kSourceSceneResourceIDKey);
    // Kept undecoded, so a presentation of the wrong shape does not make the whole summary fail
    // here.
    if (const scene::JSONValue* presentation = reader.optionalValue(kQADashboardPresentationKey)) {
        summary.qaDashboardPresentation = *presentation;
    }
    return summary;
}

scene::JSONValue DashboardProjectSummary::toJSON() const {
    scene::JSONObject object{{std::string(kIDKey), id},
                             {std::string(kNameKey), name},
                             {std::string(kRevisionKey), scene::jsonInteger(revision)},
                             {std::string(kUpdatedAtKey), scene::iso8601DateJSON(updatedAt)}};
    // Width and height are written independently; a summary with only one of them keeps that one.
    if (canvasWidth) {
        object.set(std::string(kCanvasWidthKey), *canvasWidth);
    }
    if (canvasHeight) {
        object.set(std::string(kCanvasHeightKey), *canvasHeight);
    }
    if (preview) {
        object.set(std::string(kPreviewKey), preview->toJSON());
    }
    setOptionalString(object, kPrimaryDeviceIDKey, primaryDeviceID);
    setOptionalString(object, kSourceTemplateIDKey, sourceTemplateID);
    setOptionalString(object, kSourceSceneResourceIDKey, sourceSceneResourceID);
    if (qaDashboardPresentation) {
        object.set(std::string(kQADashboardPresentationKey), *qaDashboardPresentation);
    }
    return object;
}

}  // namespace mirel::dashboard
