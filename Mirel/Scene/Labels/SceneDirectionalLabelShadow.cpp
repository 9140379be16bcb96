#include "Mirel/Scene/Labels/SceneDirectionalLabelShadow.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Labels/DirectionalLabelJSON.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kIsEnabled = "isEnabled";
constexpr std::string_view kOpacity = "opacity";
constexpr std::string_view kBlurRadius = "blurRadius";
constexpr std::string_view kOffset = "offset";
constexpr std::string_view kAngleDegrees = "angleDegrees";
constexpr std::string_view kExtensionFields = "extensionFields";
}  // namespace

const SceneDirectionalLabelShadow& SceneDirectionalLabelShadow::workspaceDefault() {
    static const SceneDirectionalLabelShadow shadow;
    return shadow;
}

SceneDirectionalLabelShadow SceneDirectionalLabelShadow::fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDirectionalLabelShadow shadow;
    shadow.isEnabled = reader.boolean(kIsEnabled);
    shadow.opacity = reader.number(kOpacity);
    shadow.blurRadius = reader.number(kBlurRadius);
    shadow.offset = reader.number(kOffset);
    shadow.angleDegrees = reader.number(kAngleDegrees);
    shadow.extensionFields = DirectionalLabelJSON::extensionFields(reader, true);
    return shadow;
}

JSONValue SceneDirectionalLabelShadow::toJSON() const {
    return JSONObject{
        {std::string(kIsEnabled), isEnabled},
        {std::string(kOpacity), opacity},
        {std::string(kBlurRadius), blurRadius},
        {std::string(kOffset), offset},
        {std::string(kAngleDegrees), angleDegrees},
        {std::string(kExtensionFields), extensionFields},
    };
}

}  // namespace mirel::scene
