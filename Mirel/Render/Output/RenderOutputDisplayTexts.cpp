#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"

#include <utility>

namespace mirel::render::RenderOutputDisplayTexts {
namespace {

// Sized by its entries, so that new keys are appended without touching this line.
constexpr std::pair<std::string_view, std::string_view> kTexts[]{
    {"workspace.export.group.canvas", "Canvas"},
    {"workspace.export.group.social", "Social"},
    {"workspace.export.group.phone", "Phone"},
    {"workspace.export.group.tablet", "Tablet"},
    {"workspace.export.group.display", "Display"},
    {"workspace.export.group.custom", "Custom"},
    {"workspace.export.group.preview", "Preview"},
    {"workspace.export.group.standard", "Standard"},
    {"workspace.export.group.highResolution", "High Resolution"},
    {"workspace.export.preset.screen169", "16:9 Screen"},
    {"workspace.export.preset.movie2391", "2.39:1 Widescreen"},
    {"workspace.export.preset.screen43", "4:3 Screen"},
    {"workspace.export.preset.square", "Square"},
    {"workspace.export.preset.dribbble", "Dribbble Shot"},
    {"workspace.export.preset.tikTok", "Vertical Video"},
    {"workspace.export.preset.phone67", "Phone 6.7\""},
    {"workspace.export.preset.phone58", "Phone 5.8\""},
    {"workspace.export.preset.phone55", "Phone 5.5\""},
    {"workspace.export.preset.phone47", "Phone 4.7\""},
    {"workspace.export.preset.phone4", "Phone 4\""},
    {"workspace.export.preset.ipad129", "Tablet 12.9\""},
    {"workspace.export.preset.ipad11", "Tablet 11\""},
    {"workspace.export.preset.ipad105", "Tablet 10.5\""},
    {"workspace.export.preset.ipad97", "Tablet 9.7\""},
    {"workspace.export.preset.mac", "Laptop Display"},
    {"workspace.export.preset.appleTV", "Television 4K"},
    {"workspace.export.preset.appleWatch", "Watch"},
    {"workspace.export.preset.custom", "Custom Size"},
    {"workspace.export.delivery.target.canvas", "Canvas"},
    {"workspace.export.delivery.target.canvas.help", "Keep the scene's own canvas shape."},
    {"workspace.export.delivery.target.landscape_video", "Landscape Video"},
    {"workspace.export.delivery.target.landscape_video.help",
     "A wide video for players and presentations."},
    {"workspace.export.delivery.target.short_video", "Short Video"},
    {"workspace.export.delivery.target.short_video.help", "A tall video for phone feeds."},
    {"workspace.export.delivery.target.social_post", "Social Post"},
    {"workspace.export.delivery.target.social_post.help", "A post for social timelines."},
    {"workspace.export.delivery.layout.sourceCanvas", "Source Canvas"},
    {"workspace.export.delivery.layout.landscape169", "Landscape 16:9"},
    {"workspace.export.delivery.layout.landscape43", "Landscape 4:3"},
    {"workspace.export.delivery.layout.portrait916", "Portrait 9:16"},
    {"workspace.export.delivery.layout.portrait34", "Portrait 3:4"},
    {"workspace.export.delivery.layout.portrait45", "Portrait 4:5"},
    {"workspace.export.delivery.layout.square", "Square"},
    {"workspace.export.delivery.clarity.compact_720p", "720p"},
    {"workspace.export.delivery.clarity.compact_720p.help", "Small files, quick to share."},
    {"workspace.export.delivery.clarity.hd_1080p", "1080p"},
    {"workspace.export.delivery.clarity.hd_1080p.help", "Sharp on most screens."},
    {"workspace.export.delivery.clarity.ultra_hd_4k", "4K"},
    {"workspace.export.delivery.clarity.ultra_hd_4k.help", "The most detail, the largest files."},
    {"workspace.export.delivery.invalidPreset", "The delivery preset is not available."},
    {"workspace.export.delivery.invalidPresetAction", "Choose one of the listed delivery options."},
    {"workspace.export.delivery.transparentUnsupported",
     "Delivery videos cannot keep a transparent background."},
    {"workspace.export.delivery.transparentUnsupportedAction",
     "Choose an opaque background or use the advanced export."},
    {"workspace.export.invalidRequest", "The export settings are not supported."},
    {"workspace.export.invalidRequestAction",
     "Choose a supported size, frame rate, quality and format."},
    {"workspace.export.destinationUnavailable",
     "The export destination is unavailable or cannot be written."},
    {"workspace.export.destinationUnavailableAction",
     "Choose a folder you can write to and export again."},
    {"workspace.export.destinationConflict",
     "Another item is at the export destination or changed during the export."},
    {"workspace.export.destinationConflictAction",
     "Choose a new file name, or allow replacing the existing item, and export again."},
    {"workspace.export.snapshotFailure", "The saved project could not be read for the export."},
    {"workspace.export.restoreProjectAction",
     "Reopen the project, restore any missing media and export again."},
    {"workspace.export.projectPackageDenied",
     "The export cannot be saved inside the project itself."},
    {"workspace.export.projectPackageDeniedAction",
     "Choose a destination outside the project and export again."},
    {"workspace.export.insufficientStorage",
     "There is not enough free space on the destination volume for the export."},
    {"workspace.export.insufficientStorageAction",
     "Free some space or choose another destination, then export again."},
    {"workspace.export.failure", "The export failed."},
    {"workspace.export.retryAction", "Try the export again."},
    {"workspace.export.outputUnavailable", "This output format cannot be written here."},
    {"workspace.export.outputUnavailableAction",
     "Choose another format, or an opaque background for formats without transparency."},
    {"workspace.export.invalidMovie",
     "The scene's duration and frame rate do not give a frame count that can be exported."},
    {"workspace.export.unsupportedColorSpace", "The canvas colour space cannot be exported."},
    {"workspace.export.unsupportedColorSpaceAction",
     "Set the canvas colour space to sRGB or Display P3 and export again."},
};

}  // namespace

std::string text(std::string_view key) {
    for (const auto& [candidate, value] : kTexts) {
        if (candidate == key) {
            return std::string(value);
        }
    }
    return std::string(key);
}

}  // namespace mirel::render::RenderOutputDisplayTexts
