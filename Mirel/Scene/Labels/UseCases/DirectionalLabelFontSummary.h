#pragma once

#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// One installed font a label can use, named by its PostScript name.
struct DirectionalLabelFontSummary {
    // Always equal to `postScriptName`.
    std::string id;
    std::string postScriptName;
    // The font's display name, else its PostScript name.
    std::string displayName;
    // Empty when the font has no usable family name.
    std::string familyName;

    friend bool operator==(const DirectionalLabelFontSummary&,
                           const DirectionalLabelFontSummary&) = default;

    // The four field names as string keys, all required. Throws JSONDecodingFailure.
    static DirectionalLabelFontSummary fromJSON(const JSONValue& value,
                                                const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
