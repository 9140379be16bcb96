/*
 * Applies device edits to a scene document, each operation returning a new document or throwing,
 * with the one passed in left as it was. An operation reads the instance list through the
 * projection, edits a copy and has it validated before it is written back. Adding, replacing,
 * removing and screen updates validate the whole list, while transform edits pass on the positions
 * they touched. Operations that can release media finish by pruning unreferenced asset records, a
 * step that has to see the finished document.
 */
#include "Mirel/Scene/Devices/SceneDeviceOperationReducer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "Mirel/Scene/Background/SceneBackgroundAssetPruning.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceMemberEdit.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceTransformUpdate.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {

using DomainCode = SceneDomainFailure::Code;
using Instances = std::vector<SceneDeviceInstance>;

SceneDomainFailure lastDeviceFailure() {
    return SceneDomainFailure(
        DomainCode::invalidDevice, "The scene must keep at least one device.", true, true,
        std::nullopt, "Replace the current device or add another device before deleting it.");
}

SceneDomainFailure transformBudgetFailure() {
    return SceneDomainFailure(DomainCode::invalidDeviceTransform,
                              "A transform batch exceeds the operation resource budget.", true,
                              true, std::nullopt,
                              "Provide at most 1,024 device transforms in one operation.");
}

SceneDomainFailure repeatedTransformTargetFailure() {
    return SceneDomainFailure(DomainCode::invalidDeviceTransform,
                              "A device transform update contains the same target more than once.",
                              false, true, std::nullopt,
                              "Provide exactly one transform per device instance.");
}

SceneDomainFailure screenDeviceChangedFailure() {
    return SceneDomainFailure(DomainCode::invalidDevice,
                              "The target device changed before its screen update.", true, true,
                              std::nullopt, "Reload the device and try again.");
}

// The position of the first instance carrying the identifier; identifiers compare as canonically
// equivalent text, untrimmed.
std::size_t indexOf(const Instances& instances, std::string_view instanceID) {
    auto found =
        std::find_if(instances.begin(), instances.end(), [&](const SceneDeviceInstance& instance) {
            // Plain equality would miss the same text encoded differently, such as an accented
            // letter stored as one code point or as a letter followed by a combining accent.
            return support::canonicallyEquivalent(instance.id, instanceID);
        });
    if (found == instances.end()) {
        throw SceneDeviceOperationReducer::deviceNotFoundFailure();
    }
    return static_cast<std::size_t>(found - instances.begin());
}

// The iterator holds only until the list gains or loses an element, so callers edit through it or
// erase it without growing the list in between.
Instances::iterator findInstanceIterator(Instances& instances, const std::string& instanceID) {
    return instances.begin() + static_cast<std::ptrdiff_t>(indexOf(instances, instanceID));
}

// Validates the whole list and writes it back; the projection applies the capacity policy and
// stamps the collection version.
SceneDocument writing(const Instances& instances, const SceneDocument& document) {
    return SceneDeviceProjection::applyingValidated(SceneDeviceValidator::validated(instances),
                                                    document);
}

// The replacement's screen content when it has any; otherwise the old content brought in step
// with the replacement's presentations.
std::map<std::string, std::string> replacedScreenContent(const SceneDeviceInstance& old,
                                                         const SceneDeviceInstance& replacement) {
    // Content given by the replacement wins as a whole; it is not merged with the old entries.
    if (!replacement.screenContent.empty()) {
        return replacement.screenContent;
    }
    std::map<std::string, std::string> content = old.screenContent;
    // Slots the replacement does not present keep their old media. Old content "main": "a1",
    // "side": "b1", with "main" now presenting "a2" and "side" presenting no media, becomes
    // "main": "a2" alone.
    for (const auto& [slot, presentation] : replacement.screenPresentations) {
        if (presentation.media) {
            content[slot] = presentation.media->reference.assetID;
        } else {
            content.erase(slot);
        }
    }
    return content;
}

}  // namespace

SceneDomainFailure SceneDeviceOperationReducer::targetRequiredFailure() {
    return SceneDomainFailure(DomainCode::targetDeviceRequired,
                              "A target device instance is required.", true, true, std::nullopt,
                              "Provide an explicit device instance identifier.");
}

SceneDomainFailure SceneDeviceOperationReducer::deviceNotFoundFailure() {
    return SceneDomainFailure(DomainCode::deviceNotFound,
                              "The target device instance does not exist.", false, true,
                              std::nullopt, "Reload the project and choose an existing device.");
}

// Trimming serves this test alone. Lookups compare the text as given, so " device_primary" passes
// here and then fails as not found, unless an instance carries exactly that text.
void SceneDeviceOperationReducer::requireTarget(std::string_view identifier) {
    if (SceneClipText::trimmedWhitespaceAndNewlines(identifier).empty()) {
        throw targetRequiredFailure();
    }
}

// Nothing is checked before the push; the new instance is judged together with the rest of the
// list when it is written.
SceneDocument SceneDeviceOperationReducer::add(const SceneDeviceInstance& instance,
                                               const SceneDocument& document) {
    Instances instances = SceneDeviceProjection::devices(document);
    instances.push_back(instance);
    return writing(instances, document);
}

// Swaps the device shown while its identifier, transform and position in the list stay. Transform
// animations are left alone to match the kept transform; articulation and screen scroll animations
// are removed, since they were made for the articulations and screens of the old device.
SceneDocument SceneDeviceOperationReducer::replace(const std::string& targetInstanceID,
                                                   const SceneDeviceInstance& replacement,
                                                   const SceneDocument& document) {
    requireTarget(targetInstanceID);
    Instances instances = SceneDeviceProjection::devices(document);
    auto target = findInstanceIterator(instances, targetInstanceID);

    SceneDeviceInstance replaced = replacement;
    replaced.id = targetInstanceID;
    replaced.transform = target->transform;
    // Reads the old instance through the iterator, so it must run before the move below overwrites
    // that element.
    replaced.screenContent = replacedScreenContent(*target, replacement);
    // With no presentations of its own the replacement inherits the old ones; if its content is
    // empty too, the screens carry over unchanged.
    if (replacement.screenPresentations.empty()) {
        replaced.screenPresentations = target->screenPresentations;
    }
    *target = std::move(replaced);

    SceneDocument result = writing(instances, document);
    result = SceneDeviceArticulationAnimationProjection::removingAll(targetInstanceID, result);
    result = SceneDeviceScreenScrollAnimationProjection::removingAll(targetInstanceID, result);
    // Pruning comes last because the new content may have let go of an asset that the old device
    // showed.
    return SceneBackgroundAssetPruning::pruningUnreferencedRecords(result);
}

SceneDocument SceneDeviceOperationReducer::remove(const std::string& instanceID,
                                                  const SceneDocument& document) {
    requireTarget(instanceID);
    Instances instances = SceneDeviceProjection::devices(document);
    auto target = findInstanceIterator(instances, instanceID);
    // Tested after the lookup, so an unknown identifier in a scene with one device fails as not
    // found and not as the last device.
    if (instances.size() < 2) {
        throw lastDeviceFailure();
    }
    instances.erase(target);

    SceneDocument result = writing(instances, document);
    // Transform animations go as well here, unlike in replace, because no instance with this
    // identifier is left for them to move.
    result = SceneDeviceTransformAnimationProjection::removingAll(instanceID, result);
    result = SceneDeviceArticulationAnimationProjection::removingAll(instanceID, result);
    result = SceneDeviceScreenScrollAnimationProjection::removingAll(instanceID, result);
    return SceneBackgroundAssetPruning::pruningUnreferencedRecords(result);
}

// Applies a batch as a whole or not at all: the updates go into one working copy, which is
// validated and written once after the loop, so a failure at any entry discards the earlier ones
// too.
SceneDocument SceneDeviceOperationReducer::updateTransforms(
    const std::vector<SceneDeviceTransformUpdate>& updates, const SceneDocument& document) {
    if (updates.empty()) {
        return document;
    }
    if (updates.size() > kMaximumTransformUpdates) {
        throw transformBudgetFailure();
    }
    // One update cannot repeat a target and needs no index, so it takes the member edit route,
    // which may patch the document without rewriting the list.
    if (updates.size() == 1) {
        return updateTransform(updates.front().instanceID, updates.front().transform, document);
    }
    Instances instances = SceneDeviceProjection::devices(document);
    std::map<std::string, std::size_t> indexByID;
    for (std::size_t index = 0; index < instances.size(); ++index) {
        // Composed text serves as the key, so equivalent spellings meet in one entry. emplace
        // keeps the first position for a key, matching the first-match search in indexOf.
        indexByID.emplace(support::canonicalComposition(instances[index].id), index);
    }

    std::set<std::string> named;
    std::vector<std::size_t> edited;
    edited.reserve(updates.size());
    for (const SceneDeviceTransformUpdate& update : updates) {
        requireTarget(update.instanceID);
        std::string target = support::canonicalComposition(update.instanceID);
        // The lookup has to precede the insert, which moves the text out of target.
        auto found = indexByID.find(target);
        // insert reports false for a name already seen: updates for "a", "b", "a" throw at the
        // third entry, even when its transform equals the first.
        if (!named.insert(std::move(target)).second) {
            throw repeatedTransformTargetFailure();
        }
        if (found == indexByID.end()) {
            throw deviceNotFoundFailure();
        }
        instances[found->second].transform = update.transform;
        // Tells the validator which entries changed; as repeated targets are refused, a position
        // appears here at most once.
        edited.push_back(found->second);
    }
    return SceneDeviceProjection::applyingValidated(
        SceneDeviceValidator::validatedEditing(std::move(instances), edited), document);
}

SceneDocument SceneDeviceOperationReducer::updateTransform(const std::string& instanceID,
                                                           const SceneDeviceTransform& transform,
                                                           const SceneDocument& document) {
    // One update names one instance: its canonical identifier matches the first instance whose
    // identifier is canonically equivalent (reading found them all distinct).
    const auto current = SceneDeviceProjection::sharedDevices(document);
    requireTarget(instanceID);
    SceneDeviceMemberEdit edit;
    edit.index = indexOf(*current, instanceID);
    // The shared list is only read, with a single instance copied out for editing. The handle must
    // stay alive until updateMember returns, since that call takes the list by reference.
    edit.instance = (*current)[edit.index];
    edit.instance.transform = transform;
    edit.member = SceneDeviceMemberEdit::Member::transform;
    return updateMember(*current, std::move(edit), document);
}

// Expects current to be the list read from this same document and edit.index to lie within it;
// neither is checked. The projection is first asked to patch the one member, and if it returns
// nothing the list is copied, the entry replaced, the edited position validated and the whole list
// written.
SceneDocument SceneDeviceOperationReducer::updateMember(const Instances& current,
                                                        SceneDeviceMemberEdit edit,
                                                        const SceneDocument& document) {
    // The edit is passed without a move because the fallback below still needs its instance.
    if (auto patched = SceneDeviceProjection::applyingMemberEdit(current, edit, document)) {
        return std::move(*patched);
    }
    Instances instances = current;
    instances[edit.index] = std::move(edit.instance);
    const std::size_t edited[] = {edit.index};
    return SceneDeviceProjection::applyingValidated(
        SceneDeviceValidator::validatedEditing(std::move(instances), edited), document);
}

SceneDocument SceneDeviceOperationReducer::updateScreenPresentation(
    const std::string& instanceID, const std::string& expectedDeviceID,
    const std::string& screenSlotID, const SceneDeviceScreenPresentation& presentation,
    const SceneDocument& document) {
    // The arguments are checked before the document is read, so a bad slot or presentation fails
    // the same way whatever devices the scene holds.
    requireTarget(instanceID);
    SceneDeviceScreenValidator::validateIdentifier(screenSlotID);
    SceneDeviceScreenPresentation validated = SceneDeviceScreenValidator::validated(presentation);

    Instances instances = SceneDeviceProjection::devices(document);
    auto target = findInstanceIterator(instances, instanceID);
    // replace keeps the instance identifier while changing the device behind it, so finding the
    // instance is not enough: the slot was chosen for the expected device. The comparison is
    // exact, not canonical.
    if (target->deviceID != expectedDeviceID) {
        throw screenDeviceChangedFailure();
    }

    // Must be read before the new presentation overwrites the old one below.
    bool previousHeldMedia = false;
    if (auto previous = target->screenPresentations.find(screenSlotID);
        previous != target->screenPresentations.end()) {
        previousHeldMedia = previous->second.media.has_value();
    }
    // Keeps the content map in step with the presentation. New media sets the slot's asset; losing
    // media clears it. If neither presentation holds media, the entry stays: content "main": "a1"
    // that never had a presentation survives storing one without media.
    if (validated.media) {
        target->screenContent[screenSlotID] = validated.media->reference.assetID;
    } else if (previousHeldMedia) {
        target->screenContent.erase(screenSlotID);
    }
    // The move empties validated, so it follows the last use of its media.
    target->screenPresentations[screenSlotID] = std::move(validated);

    // Pruning works on the written document, where the asset this slot just gave up may no longer
    // be referenced.
    return SceneBackgroundAssetPruning::pruningUnreferencedRecords(writing(instances, document));
}

}  // namespace mirel::scene
