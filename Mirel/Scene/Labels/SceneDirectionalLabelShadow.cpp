/*
 * Supplies the default label shadow and its in-transit JSON form. Both directions cover the same
 * six members, so what toJSON writes fromJSON can read back.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelShadow.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Labels/DirectionalLabelJSON.h"

namespace mirel::scene {

// The default is simply the member initialisers of the struct, so changing one there changes this
// value too. One shared instance is built on the first call.
const SceneDirectionalLabelShadow& SceneDirectionalLabelShadow::workspaceDefault() {
    static const SceneDirectionalLabelShadow shadow;
    return shadow;
}

SceneDirectionalLabelShadow SceneDirectionalLabelShadow::fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // Starts from those defaults, but each field is then overwritten; a missing member is an
    // error, not a request for its default.
    SceneDirectionalLabelShadow shadow;
    shadow.isEnabled = reader.boolean(kIsEnabledKey);
    shadow.opacity = reader.number(kOpacityKey);
    shadow.blurRadius = reader.number(kBlurRadiusKey);
    shadow.offset = reader.number(kOffsetKey);
    shadow.angleDegrees = reader.number(kAngleDegreesKey);
    shadow.extensionFields = DirectionalLabelJSON::extensionFields(reader, true);
    return shadow;
}

// The numbers are written even when the shadow is disabled, so turning it on again restores its
// former look.
JSONValue SceneDirectionalLabelShadow::toJSON() const {
    return JSONObject{
        {std::string(kIsEnabledKey), isEnabled},
        {std::string(kOpacityKey), opacity},
        {std::string(kBlurRadiusKey), blurRadius},
        {std::string(kOffsetKey), offset},
        {std::string(kAngleDegreesKey), angleDegrees},
        {std::string(kExtensionFieldsKey), extensionFields},
    };
}

}  // namespace mirel::scene
