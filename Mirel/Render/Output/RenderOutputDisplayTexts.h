#pragma once

#include <string>
#include <string_view>

namespace mirel::render {

// Display texts of the export catalog's keys ("workspace.export.preset.square", ...) in the
// interface language: simplified Chinese for "zh-Hans", English otherwise.
// An unknown key comes back unchanged, so a missing text shows up as its key.
namespace RenderOutputDisplayTexts {
std::string text(std::string_view key);
}

}  // namespace mirel::render
