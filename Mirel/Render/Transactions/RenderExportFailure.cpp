#include "Mirel/Render/Transactions/RenderExportFailure.h"

#include <utility>

#include "Mirel/Catalog/Devices/SceneResources/InterfaceLocalization.h"
#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"

namespace mirel::render::RenderExportFailure {
namespace {

// Simplified-Chinese texts of the export failures; the English ones are the display texts.
constexpr std::pair<std::string_view, std::string_view> kSimplifiedChinese[]{
    {"workspace.export.destinationUnavailable", "导出位置不可用或无法写入。"},
    {"workspace.export.destinationUnavailableAction", "请选择一个可写入的文件夹后重新导出。"},
    {"workspace.export.destinationConflict", "导出位置已有其他项目，或在导出过程中发生了变化。"},
    {"workspace.export.destinationConflictAction",
     "请换一个文件名，或允许替换现有项目，然后重新导出。"},
    {"workspace.export.snapshotFailure", "无法读取已保存的项目以进行导出。"},
    {"workspace.export.restoreProjectAction", "请重新打开项目，恢复缺失的媒体后重新导出。"},
    {"workspace.export.projectPackageDenied", "导出文件不能保存在项目内部。"},
    {"workspace.export.projectPackageDeniedAction", "请选择项目之外的位置后重新导出。"},
    {"workspace.export.insufficientStorage", "目标卷上没有足够的可用空间进行导出。"},
    {"workspace.export.insufficientStorageAction", "请释放一些空间或选择其他位置，然后重新导出。"},
    {"workspace.export.failure", "导出失败。"},
    {"workspace.export.retryAction", "请重试导出。"},
    {"workspace.export.invalidRequest", "不支持这些导出设置。"},
    {"workspace.export.invalidRequestAction", "请选择受支持的尺寸、帧率、质量和格式。"},
    {"workspace.export.outputUnavailable", "无法在此写入这种输出格式。"},
    {"workspace.export.outputUnavailableAction",
     "请选择其他格式，或为不支持透明的格式使用不透明背景。"},
    {"workspace.export.invalidMovie", "场景的时长和帧率无法得到可导出的帧数。"},
    {"workspace.export.unsupportedColorSpace", "无法导出画布的色彩空间。"},
    {"workspace.export.unsupportedColorSpaceAction",
     "请将画布色彩空间设为 sRGB 或 Display P3 后重新导出。"},
};

}  // namespace

std::string text(std::string_view key) {
    if (catalog::InterfaceLocalization::currentLocaleIdentifier() == "zh-Hans") {
        for (const auto& [candidate, value] : kSimplifiedChinese) {
            if (candidate == key) {
                return std::string(value);
            }
        }
    }
    return RenderOutputDisplayTexts::text(key);
}

scene::ProjectOperationFailure make(scene::ProjectOperationFailure::Code code,
                                    std::string_view messageKey, std::string_view actionKey,
                                    bool retryable) {
    return scene::ProjectOperationFailure(code, text(messageKey), retryable, true, std::nullopt,
                                          text(actionKey));
}

}  // namespace mirel::render::RenderExportFailure
