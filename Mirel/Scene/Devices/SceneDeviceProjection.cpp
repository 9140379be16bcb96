#include "Mirel/Scene/Devices/SceneDeviceProjection.h"

#include <memory>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Devices/SceneProjectCapacityPolicy.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {

// Each list in key order, as the members of an object are kept.
constexpr std::array<std::string_view, 9> kKnownInstanceKeys = {kArticulationValuesKey,
                                                                kColorIDKey,
                                                                kDeviceIDKey,
                                                                kIDKey,
                                                                kModelAssetIDKey,
                                                                kScreenContentKey,
                                                                kScreenPresentationsKey,
                                                                kTransformKey,
                                                                kVariantIDKey};
constexpr std::array<std::string_view, 3> kKnownTransformKeys = {kPositionKey, kRotationKey,
                                                                 kScaleKey};
constexpr std::array<std::string_view, 3> kKnownVectorKeys = {kXKey, kYKey, kZKey};
constexpr std::array<std::string_view, 4> kKnownQuaternionKeys = {kWKey, kXKey, kYKey, kZKey};

template <std::size_t N>
constexpr bool isInKeyOrder(const std::array<std::string_view, N>& keys) {
    for (std::size_t index = 1; index < N; ++index) {
        if (!(keys[index - 1] < keys[index])) {
            return false;
        }
    }
    return true;
}
static_assert(isInKeyOrder(kKnownInstanceKeys) && isInKeyOrder(kKnownTransformKeys) &&
              isInKeyOrder(kKnownVectorKeys) && isInKeyOrder(kKnownQuaternionKeys));

constexpr const char* kAutoColorID = "mirel.color.1";

SceneDomainFailure malformed(const char* message) {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDevice, message, false, true,
                              std::nullopt, "Reopen or re-import a valid Mirel project.");
}

bool isStoredMemberMissingOrNull(const JSONValue* value) {
    return value == nullptr || value->isNull();
}

// The members whose keys are not in `known`, of which `present` are members of the object; both
// walk in key order, so one pass compares each member with at most the known keys before it.
JSONObject unknownMembers(const JSONObject& object, std::span<const std::string_view> known,
                          std::size_t present) {
    JSONObject result;
    if (object.size() == present) {
        return result;
    }
    auto candidate = known.begin();
    for (const auto& [key, value] : object) {
        while (candidate != known.end() && *candidate < key) {
            ++candidate;
        }
        if (candidate == known.end() || *candidate != key) {
            result.set(key, value);
        }
    }
    return result;
}

// Reads the named numeric members of a stored vector object; nothing when one is missing or has
// no numeric view.
template <std::size_t N>
std::optional<std::array<double, N>> numericMembers(const JSONObject& object,
                                                    const std::array<std::string_view, N>& keys) {
    std::array<double, N> values{};
    for (std::size_t index = 0; index < N; ++index) {
        const JSONValue* member = object.find(keys[index]);
        std::optional<double> number = member == nullptr ? std::nullopt : member->doubleValue();
        if (!number) {
            return std::nullopt;
        }
        values[index] = *number;
    }
    return values;
}

// A stored position or scale: missing or null gives `fallback`; an object needs numeric x, y, z.
template <typename Vector>
Vector storedVector(const JSONValue* value, const char* failureMessage) {
    if (isStoredMemberMissingOrNull(value)) {
        return Vector{};
    }
    const JSONObject* object = value->object();
    if (object == nullptr) {
        throw malformed(failureMessage);
    }
    auto numbers = numericMembers<3>(*object, {kXKey, kYKey, kZKey});
    if (!numbers) {
        throw malformed(failureMessage);
    }
    Vector vector;
    vector.x = (*numbers)[0];
    vector.y = (*numbers)[1];
    vector.z = (*numbers)[2];
    vector.extensionFields = unknownMembers(*object, kKnownVectorKeys, kKnownVectorKeys.size());
    return vector;
}

SceneDeviceQuaternion storedRotation(const JSONValue* value) {
    constexpr const char* kMalformedRotation = "A stored device rotation is malformed.";
    if (isStoredMemberMissingOrNull(value)) {
        return SceneDeviceQuaternion::identity();
    }
    const JSONObject* object = value->object();
    if (object == nullptr) {
        throw malformed(kMalformedRotation);
    }
    auto numbers = numericMembers<4>(*object, {kXKey, kYKey, kZKey, kWKey});
    if (!numbers) {
        throw malformed(kMalformedRotation);
    }
    SceneDeviceQuaternion rotation;
    rotation.x = (*numbers)[0];
    rotation.y = (*numbers)[1];
    rotation.z = (*numbers)[2];
    rotation.w = (*numbers)[3];
    rotation.extensionFields =
        unknownMembers(*object, kKnownQuaternionKeys, kKnownQuaternionKeys.size());
    return rotation;
}

SceneDeviceTransform storedTransform(const JSONValue* value) {
    if (isStoredMemberMissingOrNull(value)) {
        return SceneDeviceTransform::identity();
    }
    const JSONObject* object = value->object();
    if (object == nullptr) {
        throw malformed("A stored device transform is malformed.");
    }
    SceneDeviceTransform transform;
    const JSONValue* position = object->find(kPositionKey);
    const JSONValue* rotation = object->find(kRotationKey);
    const JSONValue* scale = object->find(kScaleKey);
    transform.position =
        storedVector<SceneDevicePosition>(position, "A stored device position is malformed.");
    transform.rotation = storedRotation(rotation);
    transform.scale = storedVector<SceneDeviceScale>(scale, "A stored device scale is malformed.");
    transform.extensionFields =
        unknownMembers(*object, kKnownTransformKeys,
                       (position != nullptr) + (rotation != nullptr) + (scale != nullptr));
    return transform;
}

std::optional<std::string> storedAttribute(const JSONValue* value) {
    if (isStoredMemberMissingOrNull(value)) {
        return std::nullopt;
    }
    const std::string* text = value->string();
    if (text == nullptr) {
        throw malformed("A stored device attribute is malformed.");
    }
    return *text;
}

// The stored entry's "id" when it is a non-empty object holding a string there.
const std::string* storedInstanceIdentifier(const JSONValue& entry) {
    const JSONObject* object = entry.object();
    if (object == nullptr || object->empty()) {
        return nullptr;
    }
    const JSONValue* id = object->find(kIDKey);
    return id == nullptr ? nullptr : id->string();
}

JSONObject objectOrEmpty(const JSONValue* value) {
    if (value != nullptr && value->object() != nullptr) {
        return *value->object();
    }
    return {};
}

JSONObject layered(JSONObject base, const JSONObject& extensionFields) {
    for (const auto& [key, value] : extensionFields) {
        base.set(key, value);
    }
    return base;
}

// Whether `stored` holds the numbers `values` in the members `keys` exactly as writing them does:
// each a double with the same bits.
template <std::size_t N>
bool holdsWrittenNumbers(const JSONObject& stored, const std::array<std::string_view, N>& keys,
                         const std::array<double, N>& values) {
    for (std::size_t index = 0; index < N; ++index) {
        const JSONValue* member = stored.find(keys[index]);
        const std::optional<double> number = member == nullptr ? std::nullopt : member->number();
        if (!number ||
            std::bit_cast<std::uint64_t>(*number) != std::bit_cast<std::uint64_t>(values[index])) {
            return false;
        }
    }
    return true;
}

// The numbers `values` written under `keys` over `preserving`, with `extensionFields` laid over
// it first. A stored object that holds exactly those members with exactly those numbers, with no
// extension fields to add, is what writing gives: it is kept as it is.
template <std::size_t N>
JSONValue encodedNumbers(const std::array<std::string_view, N>& keys,
                         const std::array<double, N>& values, const JSONObject& extensionFields,
                         const JSONValue* preserving) {
    const JSONObject* stored = preserving == nullptr ? nullptr : preserving->object();
    if (stored != nullptr && extensionFields.empty() && stored->size() == N &&
        holdsWrittenNumbers<N>(*stored, keys, values)) {
        return *preserving;
    }
    JSONObject object = layered(objectOrEmpty(preserving), extensionFields);
    for (std::size_t index = 0; index < N; ++index) {
        object.set(std::string(keys[index]), values[index]);
    }
    return object;
}

template <typename Vector>
JSONValue encodedVector(const Vector& vector, const JSONValue* preserving) {
    return encodedNumbers<3>({kXKey, kYKey, kZKey}, {vector.x, vector.y, vector.z},
                             vector.extensionFields, preserving);
}

JSONValue encodedRotation(const SceneDeviceQuaternion& rotation, const JSONValue* preserving) {
    return encodedNumbers<4>({kXKey, kYKey, kZKey, kWKey},
                             {rotation.x, rotation.y, rotation.z, rotation.w},
                             rotation.extensionFields, preserving);
}

JSONValue encodedTransform(const SceneDeviceTransform& transform, const JSONValue* preserving) {
    const JSONObject* stored = preserving == nullptr ? nullptr : preserving->object();
    if (stored != nullptr && transform.extensionFields.empty()) {
        // Only the members that change are written anew.
        const JSONValue* position = stored->find(kPositionKey);
        const JSONValue* rotation = stored->find(kRotationKey);
        const JSONValue* scale = stored->find(kScaleKey);
        if (position != nullptr && rotation != nullptr && scale != nullptr) {
            JSONValue writtenPosition = encodedVector(transform.position, position);
            JSONValue writtenRotation = encodedRotation(transform.rotation, rotation);
            JSONValue writtenScale = encodedVector(transform.scale, scale);
            const bool keepsPosition = SceneValidationMemo::isSameTree(writtenPosition, *position);
            const bool keepsRotation = SceneValidationMemo::isSameTree(writtenRotation, *rotation);
            const bool keepsScale = SceneValidationMemo::isSameTree(writtenScale, *scale);
            if (keepsPosition && keepsRotation && keepsScale) {
                return *preserving;
            }
            JSONObject object = *stored;
            if (!keepsPosition) {
                object.set(std::string(kPositionKey), std::move(writtenPosition));
            }
            if (!keepsRotation) {
                object.set(std::string(kRotationKey), std::move(writtenRotation));
            }
            if (!keepsScale) {
                object.set(std::string(kScaleKey), std::move(writtenScale));
            }
            return object;
        }
    }
    JSONObject object = layered(objectOrEmpty(preserving), transform.extensionFields);
    object.set(std::string(kPositionKey),
               encodedVector(transform.position, object.find(kPositionKey)));
    object.set(std::string(kRotationKey),
               encodedRotation(transform.rotation, object.find(kRotationKey)));
    object.set(std::string(kScaleKey), encodedVector(transform.scale, object.find(kScaleKey)));
    return object;
}

// Entries written by `applying`, by exact instance and identity of the stored entry it was
// written over, kept for the life of a validation scope.
struct EncodedDevices {
    struct Entry {
        SceneDeviceInstance instance;
        std::optional<JSONValue> preserving;
        JSONValue encoded;
    };
    struct Bucket {
        std::vector<Entry> entries;
        std::size_t next = 0;  // the entry replaced next once full
    };
    static constexpr std::size_t kPerIdentifier = 4;
    std::unordered_map<std::string, Bucket> buckets;
};

bool isSamePreserved(const std::optional<JSONValue>& remembered, const JSONValue* preserving) {
    if (!remembered || preserving == nullptr) {
        return !remembered && preserving == nullptr;
    }
    return SceneValidationMemo::isSameTree(*remembered, *preserving);
}

JSONValue optionalText(const std::optional<std::string>& text) {
    return text ? JSONValue(*text) : JSONValue(nullptr);
}

// The object stored under `key`, or null when the member is missing or not an object.
const JSONObject* objectMember(const JSONObject& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member == nullptr ? nullptr : member->object();
}

// Whether `encodedTransform(transform, stored)` gives `stored` again, for the transform read from
// it: the members it writes are present as it writes them.
bool isWrittenTransform(const JSONValue* stored, const SceneDeviceTransform& transform) {
    const JSONObject* object = stored == nullptr ? nullptr : stored->object();
    if (object == nullptr) {
        return false;
    }
    const JSONObject* position = objectMember(*object, kPositionKey);
    const JSONObject* rotation = objectMember(*object, kRotationKey);
    const JSONObject* scale = objectMember(*object, kScaleKey);
    const SceneDeviceQuaternion& turn = transform.rotation;
    return position != nullptr && rotation != nullptr && scale != nullptr &&
           holdsWrittenNumbers<3>(
               *position, {kXKey, kYKey, kZKey},
               {transform.position.x, transform.position.y, transform.position.z}) &&
           holdsWrittenNumbers<4>(*rotation, {kXKey, kYKey, kZKey, kWKey},
                                  {turn.x, turn.y, turn.z, turn.w}) &&
           holdsWrittenNumbers<3>(*scale, {kXKey, kYKey, kZKey},
                                  {transform.scale.x, transform.scale.y, transform.scale.z});
}

// Whether `encodedDevice(reading, &stored)` gives `stored` again, where `reading` is the
// validated reading of `stored` and has no screen presentations. Reading keeps every unknown key
// and every text as stored; what writing can change is a missing optional attribute or section,
// a number not stored as the double it reads as, and a rotation that validation normalised.
bool isWrittenForm(const JSONObject& stored, const SceneDeviceInstance& reading) {
    for (std::string_view key : {kVariantIDKey, kColorIDKey, kModelAssetIDKey}) {
        if (!stored.contains(key)) {
            return false;
        }
    }
    const JSONObject* screenContent = objectMember(stored, kScreenContentKey);
    const JSONObject* presentations = objectMember(stored, kScreenPresentationsKey);
    const JSONObject* articulations = objectMember(stored, kArticulationValuesKey);
    if (screenContent == nullptr || presentations == nullptr || !presentations->empty() ||
        articulations == nullptr || articulations->size() != reading.articulationValues.size() ||
        !isWrittenTransform(stored.find(kTransformKey), reading.transform)) {
        return false;
    }
    auto value = reading.articulationValues.begin();
    for (const auto& [name, number] : *articulations) {
        const std::optional<double> stored = number.number();
        if (!stored || name != value->first ||
            std::bit_cast<std::uint64_t>(*stored) != std::bit_cast<std::uint64_t>(value->second)) {
            return false;
        }
        ++value;
    }
    return true;
}

// Stored device entries that writing their own reading over gives again: entries keyed by the
// stored object, which the value holds so that the address stays its own, and a few recent lists
// of only such entries.
struct DevicesAsWritten {
    // An entry written by patching one member of a stored entry (by identity).
    struct Patch {
        JSONValue stored;
        std::string_view key;
        JSONValue member;
        JSONValue written;
    };
    std::unordered_map<const void*, JSONValue> entries;
    SceneValidationMemo::RecentEntries<SceneSharedList<JSONValue>, 4> lists;
    // Patching the same entry with the same member again gives the entry written before, so that
    // what was remembered about it still applies.
    SceneValidationMemo::RecentEntries<Patch, 4> patches;

    bool holdsList(const SceneSharedList<JSONValue>& list) const {
        return std::any_of(lists.entries.begin(), lists.entries.end(),
                           [&](const auto& held) { return held.sharesStorageWith(list); });
    }
};

bool holdsEveryKey(const JSONObject& written, const JSONObject& stored) {
    for (const auto& member : stored) {
        if (!written.contains(member.first)) {
            return false;
        }
    }
    return true;
}

// Whether writing `edited` over the transform stored for `stored` leaves no stored extension key
// behind, so that the written transform reads back as `edited`.
bool replacesEveryExtensionKey(const SceneDeviceTransform& stored,
                               const SceneDeviceTransform& edited) {
    return holdsEveryKey(edited.extensionFields, stored.extensionFields) &&
           holdsEveryKey(edited.position.extensionFields, stored.position.extensionFields) &&
           holdsEveryKey(edited.rotation.extensionFields, stored.rotation.extensionFields) &&
           holdsEveryKey(edited.scale.extensionFields, stored.scale.extensionFields);
}
}  // namespace

SceneDeviceInstance SceneDeviceProjection::decodedDevice(const JSONValue& stored) {
    const JSONObject* object = stored.object();
    const JSONValue* id = object == nullptr ? nullptr : object->find(kIDKey);
    const JSONValue* deviceID = object == nullptr ? nullptr : object->find(kDeviceIDKey);
    if (object == nullptr || object->empty() || id == nullptr || id->string() == nullptr ||
        deviceID == nullptr || deviceID->string() == nullptr) {
        throw malformed("A stored device identity is malformed.");
    }
    SceneDeviceInstance instance;
    instance.id = *id->string();
    instance.deviceID = *deviceID->string();
    const JSONValue* transform = object->find(kTransformKey);
    instance.transform = storedTransform(transform);

    const JSONValue* screenContent = object->find(kScreenContentKey);
    if (!isStoredMemberMissingOrNull(screenContent)) {
        const JSONObject* slots = screenContent->object();
        if (slots == nullptr) {
            throw malformed("Stored device screen content is malformed.");
        }
        for (const auto& [slot, assetID] : *slots) {
            if (assetID.string() == nullptr) {
                throw malformed("Stored device screen content is malformed.");
            }
            instance.screenContent.emplace(slot, *assetID.string());
        }
    }

    const JSONValue* presentations = object->find(kScreenPresentationsKey);
    if (!isStoredMemberMissingOrNull(presentations)) {
        const JSONObject* slots = presentations->object();
        if (slots == nullptr) {
            throw malformed("Stored device screen settings are malformed.");
        }
        for (const auto& [slot, stored] : *slots) {
            std::optional<SceneDeviceScreenPresentation> presentation =
                SceneDeviceScreenPresentation::fromStorageValue(stored);
            if (!presentation) {
                throw malformed("Stored device screen settings are malformed.");
            }
            instance.screenPresentations.emplace(slot, std::move(*presentation));
        }
    }

    const JSONValue* articulations = object->find(kArticulationValuesKey);
    if (!isStoredMemberMissingOrNull(articulations)) {
        const JSONObject* values = articulations->object();
        if (values == nullptr) {
            throw malformed("Stored device articulation values are malformed.");
        }
        for (const auto& [name, stored] : *values) {
            std::optional<double> number = stored.doubleValue();
            if (!number || !std::isfinite(*number)) {
                throw malformed("Stored device articulation values are malformed.");
            }
            instance.articulationValues.emplace(name, *number);
        }
    }

    const JSONValue* variantID = object->find(kVariantIDKey);
    const JSONValue* colorID = object->find(kColorIDKey);
    const JSONValue* modelAssetID = object->find(kModelAssetIDKey);
    instance.variantID = storedAttribute(variantID);
    instance.colorID = storedAttribute(colorID);
    instance.modelAssetID = storedAttribute(modelAssetID);
    // The identifiers are present; count the other known members found.
    std::size_t present = 2;
    for (const JSONValue* member : {transform, screenContent, presentations, articulations,
                                    variantID, colorID, modelAssetID}) {
        present += member != nullptr ? 1 : 0;
    }
    instance.extensionFields = unknownMembers(*object, kKnownInstanceKeys, present);
    return instance;
}

std::vector<SceneDeviceInstance> SceneDeviceProjection::devices(const SceneDocument& document) {
    return *sharedDevices(document);
}

std::shared_ptr<const std::vector<SceneDeviceInstance>> SceneDeviceProjection::sharedDevices(
    const SceneDocument& document) {
    // Reading is a pure function of the stored entries: a validation scope reads each list once.
    if (auto remembered = SceneValidationMemo::devices(document.devices)) {
        return remembered;
    }
    // Each entry reads and validates to one instance on its own; only the identifiers are checked
    // across the list. Entries already read in this scope are taken as they were read; the others
    // are read and validated in the same order as without the memo, so failures are the same.
    std::vector<std::shared_ptr<const SceneDeviceInstance>> known;
    known.reserve(document.devices.size());
    std::vector<SceneDeviceInstance> instances;
    instances.reserve(document.devices.size());
    for (const JSONValue& stored : document.devices) {
        known.push_back(SceneValidationMemo::device(stored));
        instances.push_back(known.back() ? SceneDeviceInstance{} : decodedDevice(stored));
    }
    std::vector<std::string_view> identifiers;
    identifiers.reserve(instances.size());
    for (std::size_t index = 0; index < instances.size(); ++index) {
        identifiers.emplace_back(known[index] ? known[index]->id : instances[index].id);
    }
    const std::size_t repeated = SceneDeviceValidator::firstRepeatedIdentifier(identifiers);
    std::vector<SceneDeviceInstance> validated;
    validated.reserve(instances.size());
    for (std::size_t index = 0; index < instances.size(); ++index) {
        if (index == repeated) {
            throw SceneDeviceValidator::duplicateIdentifierFailure();
        }
        if (known[index]) {
            validated.push_back(*known[index]);
        } else {
            validated.push_back(
                SceneDeviceValidator::validatedUnremembered(std::move(instances[index])));
        }
    }
    auto shared = std::make_shared<const std::vector<SceneDeviceInstance>>(std::move(validated));
    if (SceneValidationMemo::isActive()) {
        // Each entry read here reads as its instance in the list, which the reading shares.
        for (std::size_t index = 0; index < shared->size(); ++index) {
            if (!known[index]) {
                SceneValidationMemo::recordDevice(
                    document.devices[index],
                    std::shared_ptr<const SceneDeviceInstance>(shared, &(*shared)[index]));
            }
        }
    }
    SceneValidationMemo::recordDevices(document.devices, shared);
    return shared;
}

JSONValue SceneDeviceProjection::rewrittenEntry(const SceneDeviceInstance& instance,
                                                const JSONValue* preserving) {
    // Encoding is a pure function of the instance and the stored entry: within a validation scope
    // an exact pair already written gives its remembered entry.
    std::shared_ptr<void>* slot =
        SceneValidationMemo::slot(SceneValidationMemo::Slot::encodedDevices);
    EncodedDevices::Bucket* remembered = nullptr;
    if (slot != nullptr) {
        if (*slot == nullptr) {
            *slot = std::make_shared<EncodedDevices>();
        }
        remembered = &static_cast<EncodedDevices*>(slot->get())->buckets[instance.id];
        for (const EncodedDevices::Entry& entry : remembered->entries) {
            // Writing an instance over the entry it was just written to gives that entry again:
            // every member the instance writes already holds what it would write (the remembered
            // instances have no screen presentations, the one part written from what it is
            // written over), and every other member is kept as it is.
            const bool writtenOver = preserving != nullptr &&
                                     SceneValidationMemo::isSameTree(entry.encoded, *preserving);
            if ((writtenOver || isSamePreserved(entry.preserving, preserving)) &&
                SceneDeviceValidator::isExactlySame(entry.instance, instance)) {
                return entry.encoded;
            }
        }
    }
    JSONValue entry = encodedDevice(instance, preserving);
    // An entry that comes out exactly as stored keeps the stored tree, so that what was remembered
    // about it still applies.
    if (preserving != nullptr && SceneValidationMemo::isIdenticalTree(entry, *preserving)) {
        entry = *preserving;
    }
    if (remembered != nullptr && instance.screenPresentations.empty()) {
        EncodedDevices::Entry remembering{
            instance, preserving ? std::optional<JSONValue>(*preserving) : std::nullopt, entry};
        auto& entries = remembered->entries;
        if (entries.size() < EncodedDevices::kPerIdentifier) {
            entries.push_back(std::move(remembering));
        } else {
            entries[remembered->next] = std::move(remembering);
            remembered->next = (remembered->next + 1) % EncodedDevices::kPerIdentifier;
        }
    }
    return entry;
}

SceneDocument SceneDeviceProjection::applying(const std::vector<SceneDeviceInstance>& instances,
                                              const SceneDocument& document) {
    return applyingValidated(SceneDeviceValidator::validated(instances), document);
}

SceneDocument SceneDeviceProjection::applyingValidated(std::vector<SceneDeviceInstance> validated,
                                                       const SceneDocument& document) {
    const auto current = sharedDevices(document);
    SceneProjectCapacityPolicy::validateTransition(*current, validated);

    // Each instance is written over the first stored entry with its identifier. Reading the
    // current list found the identifiers unique, so an entry at the instance's own position that
    // carries its identifier is that entry; the others are looked up by identifier.
    std::optional<std::map<std::string, const JSONValue*>> storedByID;
    const auto preservedEntry = [&](std::size_t index,
                                    const std::string& instanceID) -> const JSONValue* {
        if (index < document.devices.size()) {
            const std::string* id = storedInstanceIdentifier(document.devices[index]);
            if (id != nullptr && *id == instanceID) {
                return &document.devices[index];
            }
        }
        if (!storedByID) {
            storedByID.emplace();
            for (const JSONValue& stored : document.devices) {
                if (const std::string* id = storedInstanceIdentifier(stored)) {
                    storedByID->emplace(*id, &stored);
                }
            }
        }
        const auto previous = storedByID->find(instanceID);
        return previous == storedByID->end() ? nullptr : previous->second;
    };

    std::vector<JSONValue> entries;
    entries.reserve(validated.size());
    for (std::size_t index = 0; index < validated.size(); ++index) {
        entries.push_back(
            rewrittenEntry(validated[index], preservedEntry(index, validated[index].id)));
    }
    // The remembered reading and the result share the list, so reading the result's devices
    // finds it by storage.
    const SceneSharedList<JSONValue> encoded(std::move(entries));

    if (SceneValidationMemo::isActive()) {
        for (std::size_t index = 0; index < encoded.size(); ++index) {
            rememberReading(encoded[index], validated[index]);
        }
        rememberListReading(encoded, std::move(validated));
    }

    SceneDocument result = document;
    result.devices = encoded;
    result.extensionFields.set(std::string(kCollectionVersionKey), kCurrentCollectionVersion);
    return result;
}

bool SceneDeviceProjection::isStoredAsWritten(const SceneSharedList<JSONValue>& stored,
                                              const std::vector<SceneDeviceInstance>& reading) {
    auto* remembered = SceneValidationMemo::slotState<DevicesAsWritten>(
        SceneValidationMemo::Slot::devicesAsWritten);
    if (remembered != nullptr && remembered->holdsList(stored)) {
        return true;
    }
    for (std::size_t index = 0; index < stored.size(); ++index) {
        const JSONValue& entry = stored[index];
        if (remembered != nullptr && remembered->entries.contains(entry.object())) {
            continue;
        }
        if (entry.object() == nullptr || !reading[index].screenPresentations.empty() ||
            !isWrittenForm(*entry.object(), reading[index])) {
            return false;
        }
        if (remembered != nullptr) {
            remembered->entries.emplace(entry.object(), entry);
        }
    }
    if (remembered != nullptr) {
        remembered->lists.remember(stored);
    }
    return true;
}

std::optional<SceneDocument> SceneDeviceProjection::applyingMemberEdit(
    const std::vector<SceneDeviceInstance>& current, SceneDeviceMemberEdit& edit,
    const SceneDocument& document) {
    using Member = SceneDeviceMemberEdit::Member;
    const SceneSharedList<JSONValue>& stored = document.devices;
    if (current.size() != stored.size() || edit.index >= current.size()) {
        return std::nullopt;
    }
    // Writing the whole list validates instances with screen presentations again and writes
    // every entry anew: only where that leaves every other entry as it is, and leaves in the
    // edited entry only what the member edit writes, does patching that member give the same.
    const SceneDeviceInstance& before = current[edit.index];
    if (edit.member == Member::transform &&
        !replacesEveryExtensionKey(before.transform, edit.instance.transform)) {
        return std::nullopt;
    }
    const auto presents = [](const SceneDeviceInstance& instance) {
        return !instance.screenPresentations.empty();
    };
    if (presents(edit.instance) || std::any_of(current.begin(), current.end(), presents) ||
        !isStoredAsWritten(stored, current)) {
        return std::nullopt;
    }

    // Every other check of the edited instance already passed on `before`.
    SceneDeviceInstance& edited = edit.instance;
    const JSONObject& entry = *stored[edit.index].object();
    std::string_view key;
    JSONValue member;
    switch (edit.member) {
        case Member::transform:
            edited.transform = SceneDeviceValidator::validatedTransform(before, edited.transform);
            key = kTransformKey;
            member = encodedTransform(edited.transform, entry.find(kTransformKey));
            break;
        case Member::colorID:
            SceneDeviceValidator::validateEditedColor(edited);
            key = kColorIDKey;
            member = optionalText(edited.colorID);
            break;
        case Member::articulationValue: {
            SceneDeviceValidator::validateEditedArticulation(edited, edit.articulationID);
            key = kArticulationValuesKey;
            JSONObject values = objectOrEmpty(entry.find(kArticulationValuesKey));
            values.set(edit.articulationID, edited.articulationValues.at(edit.articulationID));
            member = std::move(values);
            break;
        }
    }

    SceneDocument result = document;
    const JSONValue* storedMember = entry.find(key);
    if (storedMember == nullptr || !SceneValidationMemo::isIdenticalTree(member, *storedMember)) {
        auto* remembered = SceneValidationMemo::slotState<DevicesAsWritten>(
            SceneValidationMemo::Slot::devicesAsWritten);
        const DevicesAsWritten::Patch* repeated = nullptr;
        if (remembered != nullptr) {
            for (const DevicesAsWritten::Patch& patch : remembered->patches.entries) {
                if (patch.key == key &&
                    SceneValidationMemo::isSameTree(patch.stored, stored[edit.index]) &&
                    SceneValidationMemo::isIdenticalTree(patch.member, member)) {
                    repeated = &patch;
                }
            }
        }
        JSONValue written;
        if (repeated != nullptr) {
            written = repeated->written;
        } else {
            JSONObject patched = entry;
            patched.set(std::string(key), member);
            written = JSONValue(std::move(patched));
        }
        std::vector<JSONValue> entries = stored.items();
        entries[edit.index] = written;
        result.devices = SceneSharedList<JSONValue>(std::move(entries));
        // The written entry reads as the edited instance and writing that over it gives it again;
        // the list reads as the current one with that instance in place.
        if (remembered != nullptr) {
            if (repeated == nullptr) {
                remembered->patches.remember({stored[edit.index], key, std::move(member), written});
            }
            remembered->entries.emplace(written.object(), written);
            remembered->lists.remember(result.devices);
            auto list = std::make_shared<std::vector<SceneDeviceInstance>>();
            list->reserve(current.size());
            for (std::size_t index = 0; index < current.size(); ++index) {
                if (index == edit.index) {
                    list->push_back(std::move(edited));
                } else {
                    list->push_back(current[index]);
                }
            }
            SceneValidationMemo::recordDevice(
                written, std::shared_ptr<const SceneDeviceInstance>(list, &(*list)[edit.index]));
            SceneValidationMemo::recordDevices(result.devices, std::move(list));
        }
    }
    // Stamped as `applyingValidated` stamps it; a stamp already stored exactly so is kept.
    const JSONValue* version = result.extensionFields.find(kCollectionVersionKey);
    if (version == nullptr ||
        !SceneValidationMemo::isIdenticalTree(*version, JSONValue(kCurrentCollectionVersion))) {
        result.extensionFields.set(std::string(kCollectionVersionKey), kCurrentCollectionVersion);
    }
    return result;
}

void SceneDeviceProjection::rememberReading(const JSONValue& entry,
                                            const SceneDeviceInstance& instance) {
    // An entry already read in this scope keeps its reading. For a new entry, reading it back is
    // cheap next to validating it: when it reads back as exactly the instance written, which
    // validation leaves as it is (its rotation is already unit and, without screen
    // presentations, no other check changes anything), the instance is its validated reading.
    if (!instance.screenPresentations.empty() || SceneValidationMemo::device(entry) != nullptr) {
        return;
    }
    std::optional<SceneDeviceInstance> readBack;
    try {
        readBack = decodedDevice(entry);
    } catch (const SceneDomainFailure&) {
        // Left for the reading itself to report.
        return;
    }
    if (SceneDeviceValidator::isExactlySame(*readBack, instance)) {
        SceneValidationMemo::recordDevice(entry,
                                          std::make_shared<const SceneDeviceInstance>(instance));
    }
}

void SceneDeviceProjection::rememberListReading(const SceneSharedList<JSONValue>& entries,
                                                std::vector<SceneDeviceInstance> validated) {
    // Reading a list takes every entry's remembered reading and then requires the identifiers to
    // be unique: when each entry reads as exactly its instance, the list reads as `validated`.
    if (entries.size() != validated.size() || SceneValidationMemo::devices(entries) != nullptr) {
        return;
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const auto reading = SceneValidationMemo::device(entries[index]);
        if (reading == nullptr ||
            !SceneDeviceValidator::isExactlySame(*reading, validated[index])) {
            return;
        }
    }
    std::vector<std::string_view> identifiers;
    identifiers.reserve(validated.size());
    for (const SceneDeviceInstance& instance : validated) {
        identifiers.emplace_back(instance.id);
    }
    if (SceneDeviceValidator::firstRepeatedIdentifier(identifiers) != identifiers.size()) {
        return;
    }
    SceneValidationMemo::recordDevices(
        entries, std::make_shared<const std::vector<SceneDeviceInstance>>(std::move(validated)));
}

JSONValue SceneDeviceProjection::encodedDevice(const SceneDeviceInstance& instance,
                                               const JSONValue* preserving) {
    JSONObject object = layered(objectOrEmpty(preserving), instance.extensionFields);
    object.set(std::string(kIDKey), instance.id);
    object.set(std::string(kDeviceIDKey), instance.deviceID);
    object.set(std::string(kVariantIDKey), optionalText(instance.variantID));
    object.set(std::string(kColorIDKey), optionalText(instance.colorID));
    object.set(std::string(kModelAssetIDKey), optionalText(instance.modelAssetID));
    object.set(std::string(kTransformKey),
               encodedTransform(instance.transform, object.find(kTransformKey)));

    JSONObject screenContent;
    for (const auto& [slot, assetID] : instance.screenContent) {
        screenContent.set(slot, assetID);
    }
    object.set(std::string(kScreenContentKey), std::move(screenContent));

    const JSONValue* storedPresentations = object.find(kScreenPresentationsKey);
    const JSONObject* previousSlots =
        storedPresentations == nullptr ? nullptr : storedPresentations->object();
    JSONObject presentations;
    for (const auto& [slot, presentation] : instance.screenPresentations) {
        const JSONValue* previous = previousSlots == nullptr ? nullptr : previousSlots->find(slot);
        presentations.set(slot, presentation.storageValue(previous));
    }
    object.set(std::string(kScreenPresentationsKey), std::move(presentations));

    JSONObject articulations;
    for (const auto& [name, value] : instance.articulationValues) {
        articulations.set(name, value);
    }
    object.set(std::string(kArticulationValuesKey), std::move(articulations));
    return object;
}

void SceneDeviceProjection::initializeLegacyCollectionIfNeeded(std::vector<JSONValue>& devices,
                                                               JSONObject& extensionFields) {
    if (const JSONValue* version = extensionFields.find(kCollectionVersionKey)) {
        std::optional<double> number = version->doubleValue();
        if (!number || *number != 1) {
            return;
        }
        for (JSONValue& entry : devices) {
            if (entry == autoColoredWorkspaceDefaultStorage()) {
                entry = workspaceDefaultStorage();
            }
        }
    } else if (devices.empty()) {
        devices.push_back(workspaceDefaultStorage());
    }
    extensionFields.set(std::string(kCollectionVersionKey), kCurrentCollectionVersion);
}

const JSONValue& SceneDeviceProjection::newProjectDefaultStorage() {
    static const JSONValue storage = encodedDevice(SceneDeviceInstance::newProjectDefault());
    return storage;
}

const JSONValue& SceneDeviceProjection::workspaceDefaultStorage() {
    static const JSONValue storage = encodedDevice(SceneDeviceInstance::workspaceDefault());
    return storage;
}

const JSONValue& SceneDeviceProjection::autoColoredWorkspaceDefaultStorage() {
    static const JSONValue storage = [] {
        SceneDeviceInstance instance = SceneDeviceInstance::workspaceDefault();
        instance.colorID = kAutoColorID;
        return encodedDevice(instance);
    }();
    return storage;
}

}  // namespace mirel::scene
