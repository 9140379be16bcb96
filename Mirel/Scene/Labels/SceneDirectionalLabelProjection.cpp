/*
 * Finds the label record among the document's text layers, decodes it into validated settings and
 * encodes settings back over the stored object. A write decodes the existing record first, so a
 * damaged one throws before anything is replaced, and then puts the new record into a copy of the
 * document. Clearing and resetting are a decode, a change and an ordinary write. Members and slot
 * elements this code does not know are taken from the stored record, so encoding needs that record
 * as well as the settings.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"

#include <array>
#include <optional>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Labels/DirectionalLabelJSON.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelValidator.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kKindValue = "directional_label_set";
constexpr double kLabelSchemaVersion = 1;

// Marked noreturn because the checks below dereference pointers and optionals right after calling
// it on failure.
[[noreturn]] void failMalformedLabels() {
    throw SceneDirectionalLabelProjection::malformedRecordFailure();
}

// Either mark is enough. A record that has the set's id but a wrong kind is still found and then
// refused by decodedLabelSettings; treating it as absent would let a write append a second record
// beside it.
bool isLabelRecord(const JSONValue& element) {
    const JSONObject* object = element.object();
    if (object == nullptr) {
        return false;
    }
    const std::string* kind = DirectionalLabelJSON::string(*object, kKindKey);
    const std::string* id = DirectionalLabelJSON::string(*object, kIDKey);
    return (kind != nullptr && *kind == kKindValue) ||
           (id != nullptr && *id == SceneDirectionalLabelSettings::kSetID);
}

// Scans the whole list instead of stopping at the first match, because two matching records are an
// error: neither could be chosen as the one to read or replace.
std::optional<std::size_t> recordIndex(const SceneDocument& document) {
    std::optional<std::size_t> found;
    for (std::size_t index = 0; index < document.textLayers.size(); ++index) {
        if (isLabelRecord(document.textLayers[index])) {
            if (found) {
                failMalformedLabels();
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
    const std::string* slot = DirectionalLabelJSON::string(*object, kSlotKey);
    return slot == nullptr ? std::nullopt : sceneDirectionalLabelSlotFromString(*slot);
}

// An absent style is valid and leaves the entry on the set-level style, but a style that is
// present and cannot be decoded fails the whole record. Dropping it quietly would lose it at the
// next write.
SceneDirectionalLabelEntry decodedEntry(const JSONObject& element, SceneDirectionalLabelSlot slot) {
    SceneDirectionalLabelEntry entry;
    entry.slot = slot;
    const std::string* text = DirectionalLabelJSON::string(element, kTextKey);
    if (text == nullptr) {
        failMalformedLabels();
    }
    entry.text = *text;
    if (const JSONValue* style = element.find(kStyleKey)) {
        entry.style = SceneDirectionalLabelStyle::fromStorageValue(*style);
        if (!entry.style) {
            failMalformedLabels();
        }
    }
    entry.extensionFields = DirectionalLabelJSON::unknownMembers(
        element, SceneDirectionalLabelValidator::knownSlotKeys());
    return entry;
}

// Turns a stored record into settings or throws. The checks only establish that the required
// members are there and readable; whether their values are acceptable is left to the validator at
// the end, which throws its own failure.
SceneDirectionalLabelSettings decodedLabelSettings(const JSONValue& record) {
    const JSONObject* object = record.object();
    if (object == nullptr) {
        failMalformedLabels();
    }
    // Checked again because isLabelRecord may have matched on the id alone.
    const std::string* kind = DirectionalLabelJSON::string(*object, kKindKey);
    if (kind == nullptr || *kind != kKindValue) {
        failMalformedLabels();
    }
    const auto schemaVersion = DirectionalLabelJSON::number(*object, kSchemaVersionKey);
    // Only version 1 passes. A record with any other number is neither read nor, since applying
    // decodes before it writes, overwritten.
    if (!schemaVersion || *schemaVersion != kLabelSchemaVersion) {
        failMalformedLabels();
    }
    const std::string* id = DirectionalLabelJSON::string(*object, kIDKey);
    const JSONValue* slotsMember = object->find(kSlotsKey);
    const JSONArray* slots = slotsMember == nullptr ? nullptr : slotsMember->array();
    if (id == nullptr || slots == nullptr) {
        failMalformedLabels();
    }
    const std::string* anchorModeText = DirectionalLabelJSON::string(*object, kAnchorModeKey);
    const auto anchorMode = anchorModeText == nullptr
                                ? std::nullopt
                                : sceneDirectionalLabelAnchorModeFromString(*anchorModeText);
    const std::string* fontName = DirectionalLabelJSON::string(*object, kFontPostScriptNameKey);
    const auto fontSize = DirectionalLabelJSON::number(*object, kFontSizePointsKey);
    if (!anchorMode || fontName == nullptr || !fontSize) {
        failMalformedLabels();
    }
    auto color = SceneDirectionalLabelColor::fromStorageValue(object->find(kColorKey));
    const auto levitation = DirectionalLabelJSON::number(*object, kLevitationKey);
    if (!color || !levitation) {
        failMalformedLabels();
    }

    SceneDirectionalLabelSettings settings;
    settings.id = *id;
    settings.anchorMode = *anchorMode;
    settings.fontPostScriptName = *fontName;
    settings.fontSizePoints = *fontSize;
    settings.color = std::move(*color);
    settings.levitation = *levitation;
    // Opaque elements are passed over without an error and do not appear in the settings;
    // encodedSettings picks them up from the stored record. Repeated slots are all added, so that
    // the validator gets to see them.
    for (const JSONValue& element : *slots) {
        if (const auto slot = storedSlot(element)) {
            settings.slots.push_back(decodedEntry(*element.object(), *slot));
        }
    }
    if (const JSONValue* typography = object->find(kTypographyKey)) {
        auto decoded = SceneDirectionalLabelTypography::fromStorageValue(*typography);
        if (!decoded) {
            failMalformedLabels();
        }
        settings.typography = std::move(*decoded);
    } else {
        // A record without typography is still accepted. The next write stores the default
        // explicitly, as encodedSettings sets this member every time.
        settings.typography = SceneDirectionalLabelTypography::workspaceDefault();
    }
    settings.extensionFields = DirectionalLabelJSON::unknownMembers(
        *object, SceneDirectionalLabelValidator::knownStorageKeys());
    return SceneDirectionalLabelValidator::validated(settings);
}

// Builds one slot element on top of what was stored for that slot; `stored` is null when the
// record had no element for it. The known members are set after the layering so that the entry's
// values replace the stored ones.
JSONValue encodedSlot(const SceneDirectionalLabelEntry& entry, const JSONValue* stored) {
    JSONObject object = DirectionalLabelJSON::layered(stored, entry.extensionFields);
    object.set(std::string(kSlotKey), toString(entry.slot));
    object.set(std::string(kTextKey), entry.text);
    if (!entry.style) {
        // The layered object may still hold the stored style. Without the erase, a style removed
        // from the entry would reappear at the next read.
        object.erase(kStyleKey);
    } else {
        // Works from a copy because set replaces the very member that the new style value is built
        // from.
        const auto storedStyle = DirectionalLabelJSON::memberCopy(object, kStyleKey);
        object.set(std::string(kStyleKey),
                   entry.style->storageValue(storedStyle ? &*storedStyle : nullptr));
    }
    return object;
}

// Follows the same pattern as encodedSlot for the whole record. Until the last set, the object's
// slots member is still the layered one, which is where the stored elements are read from.
JSONValue encodedSettings(const SceneDirectionalLabelSettings& settings, const JSONValue* stored) {
    JSONObject object = DirectionalLabelJSON::layered(stored, settings.extensionFields);
    object.set(std::string(kKindKey), kKindValue);
    object.set(std::string(kSchemaVersionKey), kLabelSchemaVersion);
    object.set(std::string(kIDKey), settings.id);
    object.set(std::string(kAnchorModeKey), toString(settings.anchorMode));
    object.set(std::string(kFontPostScriptNameKey), settings.fontPostScriptName);
    object.set(std::string(kFontSizePointsKey), settings.fontSizePoints);
    const auto storedTypography = DirectionalLabelJSON::memberCopy(object, kTypographyKey);
    object.set(std::string(kTypographyKey),
               settings.typography.storageValue(storedTypography ? &*storedTypography : nullptr));
    object.set(std::string(kLevitationKey), settings.levitation);
    const auto storedColor = DirectionalLabelJSON::memberCopy(object, kColorKey);
    object.set(std::string(kColorKey),
               settings.color.storageValue(storedColor ? &*storedColor : nullptr));

    // The first stored element of each known slot is what an entry is written over; the opaque
    // elements follow the entries in their stored order.
    std::array<const JSONValue*, 8> storedElements{};
    JSONArray opaqueElements;
    JSONArray storedSlots;
    // storedElements will point into this local copy, so it must not be changed or resized until
    // every entry has been encoded.
    if (const JSONValue* member = object.find(kSlotsKey); member != nullptr && member->array()) {
        storedSlots = *member->array();
    }
    for (const JSONValue& element : storedSlots) {
        if (const auto slot = storedSlot(element)) {
            // Indexes by the slot's enum value, which must therefore stay below the array's size
            // of 8. Later elements of a slot already seen are dropped, being neither a base for an
            // entry nor opaque.
            const JSONValue*& first = storedElements[static_cast<std::size_t>(*slot)];
            if (first == nullptr) {
                first = &element;
            }
        } else {
            opaqueElements.push_back(element);
        }
    }
    JSONArray slots;
    // The settings decide which known slots exist and in what order. Stored elements [A, x, B]
    // with x opaque, and settings listing B then A, give [B, A, x]; settings listing only B give
    // [B, x].
    for (const SceneDirectionalLabelEntry& entry : settings.slots) {
        slots.push_back(encodedSlot(entry, storedElements[static_cast<std::size_t>(entry.slot)]));
    }
    for (JSONValue& element : opaqueElements) {
        slots.push_back(std::move(element));
    }
    object.set(std::string(kSlotsKey), std::move(slots));
    return object;
}

// Decodes the stored record of a clear or reset, changes it and writes it back.
template <typename Change>
SceneDocument rewritingStoredSet(std::string_view setID, const SceneDocument& document,
                                 Change change) {
    // The id is checked before the lookup, so a refused id throws even when the document has no
    // record to change.
    SceneDirectionalLabelValidator::validate(setID);
    const auto index = recordIndex(document);
    if (!index) {
        return document;
    }
    SceneDirectionalLabelSettings settings = decodedLabelSettings(document.textLayers[*index]);
    change(settings);
    // The changed settings go through applying, and so through validation, like any other write.
    return SceneDirectionalLabelProjection::applying(settings, document);
}

}  // namespace

// Returns the failure instead of throwing it. Its projectUnchanged flag holds here because writes
// are made to a copy of the document.
SceneDomainFailure SceneDirectionalLabelProjection::malformedRecordFailure() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDirectionalLabels,
                              "The stored directional labels are malformed.", /*retryable=*/false,
                              /*projectUnchanged=*/true, std::nullopt,
                              "Reopen or re-import a valid Mirel project.");
}

// A missing record is not an error, and the default returned for it is not added to the document.
SceneDirectionalLabelSettings SceneDirectionalLabelProjection::settings(
    const SceneDocument& document) {
    const auto index = recordIndex(document);
    if (!index) {
        return SceneDirectionalLabelSettings::workspaceDefault();
    }
    return decodedLabelSettings(document.textLayers[*index]);
}

SceneDocument SceneDirectionalLabelProjection::applying(
    const SceneDirectionalLabelSettings& settings, const SceneDocument& document) {
    // Validated before the document is looked at, so unacceptable settings throw the validator's
    // failure even if the stored record is damaged too.
    const SceneDirectionalLabelSettings validated =
        SceneDirectionalLabelValidator::validated(settings);
    const auto index = recordIndex(document);
    const JSONValue* stored = nullptr;
    if (index) {
        stored = &document.textLayers[*index];
        // The result is dropped on purpose: the call is there to throw when the stored record does
        // not read back, before it is encoded over.
        decodedLabelSettings(*stored);
    }
    // `stored` points into the argument, not into the copy made next, so replacing the element in
    // the copy cannot affect it.
    JSONValue record = encodedSettings(validated, stored);
    SceneDocument result = document;
    if (index) {
        result.textLayers[*index] = std::move(record);
    } else {
        result.textLayers.push_back(std::move(record));
    }
    return result;
}

// The record and its entries stay in place. Fonts, typography, anchor mode and levitation are
// kept, and a slot's own style loses only its colour.
SceneDocument SceneDirectionalLabelProjection::clearingAll(std::string_view setID,
                                                           const SceneDocument& document) {
    return rewritingStoredSet(setID, document, [](SceneDirectionalLabelSettings& settings) {
        settings.clearTexts();
        settings.resetColors();
    });
}

// Texts and styles are left alone; only how the set faces the camera and its height go back.
SceneDocument SceneDirectionalLabelProjection::resettingPlacement(std::string_view setID,
                                                                  const SceneDocument& document) {
    return rewritingStoredSet(setID, document, [](SceneDirectionalLabelSettings& settings) {
        settings.anchorMode = SceneDirectionalLabelAnchorMode::follow;
        settings.levitation = SceneDirectionalLabelSettings::workspaceDefault().levitation;
    });
}

}  // namespace mirel::scene
