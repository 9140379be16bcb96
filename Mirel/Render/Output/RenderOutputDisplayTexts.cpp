#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"

#include "Mirel/Support/InterfaceLanguage.h"

namespace mirel::render::RenderOutputDisplayTexts {
namespace {

struct DisplayText {
    std::string_view key;
    std::string_view english;
    std::string_view simplifiedChinese;
};

constexpr DisplayText kTexts[] = {
    {"workspace.export.group.canvas", "Canvas", "画布"},
    {"workspace.export.group.social", "Social", "社交"},
    {"workspace.export.group.phone", "Phone", "手机"},
    {"workspace.export.group.tablet", "Tablet", "平板"},
    {"workspace.export.group.display", "Display", "显示器"},
    {"workspace.export.group.custom", "Custom", "自定义"},
    {"workspace.export.group.preview", "Preview", "预览"},
    {"workspace.export.group.standard", "Standard", "标准"},
    {"workspace.export.group.highResolution", "High Resolution", "高分辨率"},
    {"workspace.export.preset.screen169", "16:9 Screen", "16:9 屏幕"},
    {"workspace.export.preset.movie2391", "2.39:1 Widescreen", "2.39:1 宽银幕"},
    {"workspace.export.preset.screen43", "4:3 Screen", "4:3 屏幕"},
    {"workspace.export.preset.square", "Square", "方形"},
    {"workspace.export.preset.dribbble", "Dribbble Shot", "Dribbble 作品"},
    {"workspace.export.preset.tikTok", "Vertical Video", "竖屏视频"},
    {"workspace.export.preset.phone67", "Phone 6.7\"", "手机 6.7 英寸"},
    {"workspace.export.preset.phone58", "Phone 5.8\"", "手机 5.8 英寸"},
    {"workspace.export.preset.phone55", "Phone 5.5\"", "手机 5.5 英寸"},
    {"workspace.export.preset.phone47", "Phone 4.7\"", "手机 4.7 英寸"},
    {"workspace.export.preset.phone4", "Phone 4\"", "手机 4 英寸"},
    {"workspace.export.preset.ipad129", "Tablet 12.9\"", "平板 12.9 英寸"},
    {"workspace.export.preset.ipad11", "Tablet 11\"", "平板 11 英寸"},
    {"workspace.export.preset.ipad105", "Tablet 10.5\"", "平板 10.5 英寸"},
    {"workspace.export.preset.ipad97", "Tablet 9.7\"", "平板 9.7 英寸"},
    {"workspace.export.preset.mac", "Laptop Display", "笔记本显示屏"},
    {"workspace.export.preset.appleTV", "Television 4K", "4K 电视"},
    {"workspace.export.preset.appleWatch", "Watch", "手表"},
    {"workspace.export.preset.custom", "Custom Size", "自定义尺寸"},
    {"workspace.export.delivery.target.canvas", "Canvas", "画布"},
    {"workspace.export.delivery.target.canvas.help", "Keep the scene's own canvas shape.",
     "保留场景自身的画布形状。"},
    {"workspace.export.delivery.target.landscape_video", "Landscape Video", "横屏视频"},
    {"workspace.export.delivery.target.landscape_video.help",
     "A wide video for players and presentations.", "适合播放器和演示的宽屏视频。"},
    {"workspace.export.delivery.target.short_video", "Short Video", "短视频"},
    {"workspace.export.delivery.target.short_video.help", "A tall video for phone feeds.",
     "适合手机信息流的竖屏视频。"},
    {"workspace.export.delivery.target.social_post", "Social Post", "社交帖子"},
    {"workspace.export.delivery.target.social_post.help", "A post for social timelines.",
     "适合社交时间线的帖子。"},
    {"workspace.export.delivery.layout.sourceCanvas", "Source Canvas", "源画布"},
    {"workspace.export.delivery.layout.landscape169", "Landscape 16:9", "横向 16:9"},
    {"workspace.export.delivery.layout.landscape43", "Landscape 4:3", "横向 4:3"},
    {"workspace.export.delivery.layout.portrait916", "Portrait 9:16", "纵向 9:16"},
    {"workspace.export.delivery.layout.portrait34", "Portrait 3:4", "纵向 3:4"},
    {"workspace.export.delivery.layout.portrait45", "Portrait 4:5", "纵向 4:5"},
    {"workspace.export.delivery.layout.square", "Square", "方形"},
    {"workspace.export.delivery.clarity.compact_720p", "720p", "720p"},
    {"workspace.export.delivery.clarity.compact_720p.help", "Small files, quick to share.",
     "文件小，便于快速分享。"},
    {"workspace.export.delivery.clarity.hd_1080p", "1080p", "1080p"},
    {"workspace.export.delivery.clarity.hd_1080p.help", "Sharp on most screens.",
     "在大多数屏幕上都很清晰。"},
    {"workspace.export.delivery.clarity.ultra_hd_4k", "4K", "4K"},
    {"workspace.export.delivery.clarity.ultra_hd_4k.help", "The most detail, the largest files.",
     "细节最丰富，文件最大。"},
    {"workspace.export.delivery.invalidPreset", "The delivery preset is not available.",
     "该交付预设不可用。"},
    {"workspace.export.delivery.invalidPresetAction", "Choose one of the listed delivery options.",
     "请选择列出的交付选项之一。"},
    {"workspace.export.delivery.transparentUnsupported",
     "Delivery videos cannot keep a transparent background.", "交付视频无法保留透明背景。"},
    {"workspace.export.delivery.transparentUnsupportedAction",
     "Choose an opaque background or use the advanced export.",
     "请选择不透明背景，或使用高级导出。"},
    {"workspace.export.invalidRequest", "The export settings are not supported.",
     "不支持这些导出设置。"},
    {"workspace.export.invalidRequestAction",
     "Choose a supported size, frame rate, quality and format.",
     "请选择支持的尺寸、帧率、质量和格式。"},
    {"workspace.export.unsupportedColorSpace", "The canvas colour space cannot be exported.",
     "不支持此画布的色彩空间。"},
    {"workspace.export.unsupportedColorSpaceAction",
     "Set the canvas colour space to sRGB or Display P3.",
     "请将画布的色彩空间设为 sRGB 或 Display P3。"},
    {"workspace.export.frameEncodingFailure", "A frame of the export could not be encoded.",
     "无法编码导出中的一帧。"},
    {"workspace.export.movieEncodingFailure", "The exported movie could not be written correctly.",
     "无法正确写入导出的影片。"},
    {"workspace.export.webEncodingFailure", "The web animation could not be written correctly.",
     "无法正确写入网页动画。"},
    {"workspace.export.webPayloadTooLarge", "The web animation would be too large.",
     "网页动画会过大。"},
    {"workspace.export.webPayloadTooLargeAction",
     "Choose a smaller size, a lower frame rate or a shorter scene for the web export.",
     "请为网页导出选择更小的尺寸、更低的帧率或更短的场景。"},
    {"workspace.export.retryAction", "Try the export again.", "请重新导出。"},
};

}  // namespace

std::string text(std::string_view key) {
    const bool chinese = support::InterfaceLanguage::isSimplifiedChinese();
    for (const DisplayText& candidate : kTexts) {
        if (candidate.key == key) {
            return std::string(chinese ? candidate.simplifiedChinese : candidate.english);
        }
    }
    return std::string(key);
}

}  // namespace mirel::render::RenderOutputDisplayTexts
