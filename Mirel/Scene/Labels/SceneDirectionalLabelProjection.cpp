#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"

#include <array>
#include <optional>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Labels/DirectionalLabelJSON.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelValidator.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kKind = "kind";
constexpr std::string_view kKindValue = "directional_label_set";
constexpr std::string_view kSchemaVersion = "schemaVersion";
constexpr double kSchemaVersionValue = 1;
constexpr std::string_view kID = "id";
constexpr std::string_view kSlots = "slots";
constexpr std::string_view kAnchorMode = "anchorMode";
constexpr std::string_view kFontPostScriptName = "fontPostScriptName";
constexpr std::string_view kFontSizePoints = "fontSizePoints";
constexpr std::string_view kColor = "color";
constexpr std::string_view kTypography = "typography";
constexpr std::string_view kLevitation = "levitation";
constexpr std::string_view kSlot = "slot";
constexpr std::string_view kText = "text";
constexpr std::string_view kStyle = "style";

[[noreturn]] void failMalformed() {
    throw SceneDirectionalLabelProjection::malformedRecordFailure();
}

bool isLabelRecord(const JSONValue& element) {
    const JSONObject* object = element.object();
    if (object == nullptr) {
        return false;
    }
    const std::string* kind = DirectionalLabelJSON::string(*object, kKind);
    const std::string* id = DirectionalLabelJSON::string(*object, kID);
    return (kind != nullptr && *kind == kKindValue) ||
           (id != nullptr && *id == SceneDirectionalLabelSettings::kSetID);
}

std::optional<std::size_t> recordIndex(const SceneDocument& document) {
    std::optional<std::size_t> found;
    for (std::size_t index = 0; index < document.textLayers.size(); ++index) {
        if (isLabelRecord(document.textLayers[index])) {
            if (found) {
                failMalformed();
            }
            found = index;
        }
    }
    return found;
}

// The known slot a stored element names: an object with at least one member whose "slot" is the
// raw value of a slot. Every other element is opaque.
std::optional<SceneDirectionalLabelSlot> storedSlot(const JSONValue& element) {
    const JSONObject* object = element.object();
    if (object == nullptr || object->empty()) {
        return std::nullopt;
    }
    const std::string* slot = DirectionalLabelJSON::string(*object, kSlot);
    return slot == nullptr ? std::nullopt : sceneDirectionalLabelSlotFromString(*slot);
}

SceneDirectionalLabelEntry decodedEntry(const JSONObject& element, SceneDirectionalLabelSlot slot) {
    SceneDirectionalLabelEntry entry;
    entry.slot = slot;
    const std::string* text = DirectionalLabelJSON::string(element, kText);
    if (text == nullptr) {
        failMalformed();
    }
    entry.text = *text;
    if (const JSONValue* style = element.find(kStyle)) {
        entry.style = SceneDirectionalLabelStyle::fromStorageValue(*style);
        if (!entry.style) {
            failMalformed();
        }
    }
    entry.extensionFields = DirectionalLabelJSON::unknownMembers(
        element, SceneDirectionalLabelValidator::knownSlotKeys());
    return entry;
}

SceneDirectionalLabelSettings decodedSettings(const JSONValue& record) {
    const JSONObject* object = record.object();
    if (object == nullptr) {
        failMalformed();
    }
    const std::string* kind = DirectionalLabelJSON::string(*object, kKind);
    if (kind == nullptr || *kind != kKindValue) {
        failMalformed();
    }
    const auto schemaVersion = DirectionalLabelJSON::number(*object, kSchemaVersion);
    if (!schemaVersion || *schemaVersion != kSchemaVersionValue) {
        failMalformed();
    }
    const std::string* id = DirectionalLabelJSON::string(*object, kID);
    const JSONValue* slotsMember = object->find(kSlots);
    const JSONArray* slots = slotsMember == nullptr ? nullptr : slotsMember->array();
    if (id == nullptr || slots == nullptr) {
        failMalformed();
    }
    const std::string* anchorModeText = DirectionalLabelJSON::string(*object, kAnchorMode);
    const auto anchorMode = anchorModeText == nullptr
                                ? std::nullopt
                                : sceneDirectionalLabelAnchorModeFromString(*anchorModeText);
    const std::string* fontName = DirectionalLabelJSON::string(*object, kFontPostScriptName);
    const auto fontSize = DirectionalLabelJSON::number(*object, kFontSizePoints);
    if (!anchorMode || fontName == nullptr || !fontSize) {
        failMalformed();
    }
    auto color = SceneDirectionalLabelColor::fromStorageValue(object->find(kColor));
    const auto levitation = DirectionalLabelJSON::number(*object, kLevitation);
    if (!color || !levitation) {
        failMalformed();
    }

    SceneDirectionalLabelSettings settings;
    settings.id = *id;
    settings.anchorMode = *anchorMode;
    settings.fontPostScriptName = *fontName;
    settings.fontSizePoints = *fontSize;
    settings.color = std::move(*color);
    settings.levitation = *levitation;
    for (const JSONValue& element : *slots) {
        if (const auto slot = storedSlot(element)) {
            settings.slots.push_back(decodedEntry(*element.object(), *slot));
        }
    }
    if (const JSONValue* typography = object->find(kTypography)) {
        auto decoded = SceneDirectionalLabelTypography::fromStorageValue(*typography);
        if (!decoded) {
            failMalformed();
        }
        settings.typography = std::move(*decoded);
    } else {
        settings.typography = SceneDirectionalLabelTypography::workspaceDefault();
    }
    settings.extensionFields = DirectionalLabelJSON::unknownMembers(
        *object, SceneDirectionalLabelValidator::knownStorageKeys());
    return SceneDirectionalLabelValidator::validated(settings);
}

JSONValue encodedSlot(const SceneDirectionalLabelEntry& entry, const JSONValue* stored) {
    JSONObject object = DirectionalLabelJSON::layered(stored, entry.extensionFields);
    object.set(std::string(kSlot), toString(entry.slot));
    object.set(std::string(kText), entry.text);
    if (!entry.style) {
        object.erase(kStyle);
    } else {
        const auto storedStyle = DirectionalLabelJSON::memberCopy(object, kStyle);
        object.set(std::string(kStyle),
                   entry.style->storageValue(storedStyle ? &*storedStyle : nullptr));
    }
    return object;
}

JSONValue encodedSettings(const SceneDirectionalLabelSettings& settings, const JSONValue* stored) {
    JSONObject object = DirectionalLabelJSON::layered(stored, settings.extensionFields);
    object.set(std::string(kKind), kKindValue);
    object.set(std::string(kSchemaVersion), kSchemaVersionValue);
    object.set(std::string(kID), settings.id);
    object.set(std::string(kAnchorMode), toString(settings.anchorMode));
    object.set(std::string(kFontPostScriptName), settings.fontPostScriptName);
    object.set(std::string(kFontSizePoints), settings.fontSizePoints);
    const auto storedTypography = DirectionalLabelJSON::memberCopy(object, kTypography);
    object.set(std::string(kTypography),
               settings.typography.storageValue(storedTypography ? &*storedTypography : nullptr));
    object.set(std::string(kLevitation), settings.levitation);
    const auto storedColor = DirectionalLabelJSON::memberCopy(object, kColor);
    object.set(std::string(kColor),
               settings.color.storageValue(storedColor ? &*storedColor : nullptr));

    // The first stored element of each known slot is what an entry is written over; the opaque
    // elements follow the entries in their stored order.
    std::array<const JSONValue*, 8> storedElements{};
    JSONArray opaqueElements;
    JSONArray storedSlots;
    if (const JSONValue* member = object.find(kSlots); member != nullptr && member->array()) {
        storedSlots = *member->array();
    }
    for (const JSONValue& element : storedSlots) {
        if (const auto slot = storedSlot(element)) {
            const JSONValue*& first = storedElements[static_cast<std::size_t>(*slot)];
            if (first == nullptr) {
                first = &element;
            }
        } else {
            opaqueElements.push_back(element);
        }
    }
    JSONArray slots;
    for (const SceneDirectionalLabelEntry& entry : settings.slots) {
        slots.push_back(encodedSlot(entry, storedElements[static_cast<std::size_t>(entry.slot)]));
    }
    for (JSONValue& element : opaqueElements) {
        slots.push_back(std::move(element));
    }
    object.set(std::string(kSlots), std::move(slots));
    return object;
}

// Decodes the stored record of a clear or reset, changes it and writes it back.
template <typename Change>
SceneDocument rewritingStoredSet(std::string_view setID, const SceneDocument& document,
                                 Change change) {
    SceneDirectionalLabelValidator::validate(setID);
    const auto index = recordIndex(document);
    if (!index) {
        return document;
    }
    SceneDirectionalLabelSettings settings = decodedSettings(document.textLayers[*index]);
    change(settings);
    return SceneDirectionalLabelProjection::applying(settings, document);
}

}  // namespace

SceneDomainFailure SceneDirectionalLabelProjection::malformedRecordFailure() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDirectionalLabels,
                              "The stored directional labels are malformed.", /*retryable=*/false,
                              /*projectUnchanged=*/true, std::nullopt,
                              "Reopen or re-import a valid Mirel project.");
}

SceneDirectionalLabelSettings SceneDirectionalLabelProjection::settings(
    const SceneDocument& document) {
    const auto index = recordIndex(document);
    if (!index) {
        return SceneDirectionalLabelSettings::workspaceDefault();
    }
    return decodedSettings(document.textLayers[*index]);
}

SceneDocument SceneDirectionalLabelProjection::applying(
    const SceneDirectionalLabelSettings& settings, const SceneDocument& document) {
    const SceneDirectionalLabelSettings validated =
        SceneDirectionalLabelValidator::validated(settings);
    const auto index = recordIndex(document);
    const JSONValue* stored = nullptr;
    if (index) {
        stored = &document.textLayers[*index];
        decodedSettings(*stored);
    }
    JSONValue record = encodedSettings(validated, stored);
    SceneDocument result = document;
    if (index) {
        result.textLayers[*index] = std::move(record);
    } else {
        result.textLayers.push_back(std::move(record));
    }
    return result;
}

SceneDocument SceneDirectionalLabelProjection::clearingAll(std::string_view setID,
                                                           const SceneDocument& document) {
    return rewritingStoredSet(setID, document, [](SceneDirectionalLabelSettings& settings) {
        settings.clearTexts();
        settings.resetColors();
    });
}

SceneDocument SceneDirectionalLabelProjection::resettingPlacement(std::string_view setID,
                                                                  const SceneDocument& document) {
    return rewritingStoredSet(setID, document, [](SceneDirectionalLabelSettings& settings) {
        settings.anchorMode = SceneDirectionalLabelAnchorMode::follow;
        settings.levitation = SceneDirectionalLabelSettings::workspaceDefault().levitation;
    });
}

}  // namespace mirel::scene
