/*
 * Holds the agent's scene operations against the installed catalog, one after another, and stops
 * at the first that fails. The payload type of an operation picks its check, and a kind with no
 * branch passes untouched. Domain and operation failures raised by a check leave as
 * ProjectOperationFailure, with the operation's position and subject put in front of the message.
 * Articulation operations are also rewritten in place with the values the catalog returns, so the
 * list to apply is the one that has been through here, not a copy taken before.
 */
#include "Mirel/AgentTool/AgentCatalogChecks.h"

#include <algorithm>
#include <set>
#include <string>

#include "Mirel/Scene/Background/UseCases/SceneGradientPresetCatalogValidating.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationCatalogValidating.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Environment/SceneEnvironmentPresetValidating.h"
#include "Mirel/Scene/Environment/UpdateSceneEnvironmentUseCase.h"
#include "Mirel/Scene/Labels/UseCases/SceneDirectionalLabelFontValidating.h"
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelsUseCase.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::agenttool {

namespace {

using scene::ProjectOperationFailure;
using P = scene::SceneOperationPayload;

// Answers an operation whose validator pointer is null. The index counts from 0 and the message
// from 1, so index 0 reads "Scene operation 1".
ProjectOperationFailure catalogUnavailable(std::size_t index) {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::invalidOperation,
        "Scene operation " + std::to_string(index + 1) +
            " cannot be checked: the installed catalog is not available.",
        true, true, std::nullopt, "Make the change in the Mirel workspace.");
}

// `kind "identifier"`, the identifier cut short when it is long.
std::string subject(std::string_view kind, const std::string& identifier) {
    // The limit counts bytes of the string: an identifier of 128 is shown whole, one of 130 keeps
    // its first 128 and ends in an ellipsis. This keeps a long identifier from filling the failure
    // message.
    return std::string(kind) + " \"" +
           (identifier.size() > 128 ? identifier.substr(0, 128) + "…" : identifier) + "\"";
}

// Runs one check, naming the operation and what it asked for in its failure.
template <typename Check>
void named(std::size_t index, const P& operation, const std::string& asked, Check check) {
    // Takes the failure by value because the handlers below catch by const reference. Only the
    // message of the copy changes; its code and other fields reach the caller as the check set
    // them.
    const auto naming = [&](ProjectOperationFailure failure) {
        failure.message = "Scene operation " + std::to_string(index + 1) + " (" +
                          std::string(operation.caseName()) + ", " + asked +
                          "): " + failure.message;
        return failure;
    };
    // A domain failure is converted first, so both kinds leave as one type with the same prefix.
    // An exception of another type passes through without the operation's number.
    try {
        check();
    } catch (const scene::SceneDomainFailure& failure) {
        throw naming(ProjectOperationFailure(failure));
    } catch (const ProjectOperationFailure& failure) {
        throw naming(failure);
    }
}

}  // namespace

// The stop token is handed to the catalog lookups that accept one; the loop does not test it
// itself. When a later operation throws, articulation operations before it may already hold their
// catalog values, so the list can be partly rewritten after a failure.
void AgentCatalogChecks::check(std::vector<P>& operations, const scene::SceneDocument& document,
                               std::stop_token stop) const {
    for (std::size_t index = 0; index < operations.size(); ++index) {
        // A reference into the list, since the articulation branches assign a new payload through
        // it. The pointers from get below point into this same operation and must not be used
        // after such an assignment.
        P& operation = operations[index];
        // Takes const void* so that one lambda serves validator pointers of unrelated types. It
        // has to run before the pointer is used, and outside named, because its failure already
        // carries the operation number and would otherwise get it twice.
        const auto needs = [&](const void* validator) {
            if (validator == nullptr) {
                throw catalogUnavailable(index);
            }
        };
        // Shared by the add, duplicate and replace branches. Normalising happens inside the named
        // check, so a device the validator itself refuses is also reported with its operation
        // number.
        const auto identity = [&](const scene::SceneDeviceInstance& instance) {
            needs(devices);
            named(index, operation, subject("device", instance.deviceID), [&] {
                // The catalog judges the instance as the validator normalises it, as the add
                // and replace use cases do.
                devices->validateCatalogIdentity(scene::SceneDeviceValidator::validated(instance),
                                                 stop);
            });
        };
        // The caller passes the failure to throw, since backgrounds and environments each have
        // their own for an unknown preset. It is thrown inside named and so gains the operation
        // number and the preset's identifier.
        const auto gradient = [&](const scene::SceneGradientPresetID& preset,
                                  const ProjectOperationFailure& unknown) {
            needs(gradients);
            named(index, operation, subject("gradient preset", preset.rawValue), [&] {
                if (!gradients->containsGradientPreset(preset, stop)) {
                    throw unknown;
                }
            });
        };
        if (const auto* background = operation.get<P::SetBackground>()) {
            // Only the shown mode's preset is looked up, as the background editor does.
            if (background->settings.mode == scene::SceneBackgroundMode::gradientPreset) {
                gradient(background->settings.gradientPreset.presetID,
                         scene::UpdateSceneBackgroundUseCase::unknownGradientPresetFailure());
            }
        } else if (const auto* environment = operation.get<P::SetEnvironment>()) {
            const auto& settings = environment->settings;
            // The two preset modes consult different validators. In the other modes nothing is
            // looked up, so such an environment passes even when both pointers are null.
            if (settings.mode == scene::SceneEnvironmentMode::gradientPreset) {
                gradient(settings.gradientPreset.presetID,
                         scene::UpdateSceneEnvironmentUseCase::unknownGradientPresetFailure());
            } else if (settings.mode == scene::SceneEnvironmentMode::environmentPreset) {
                needs(environments);
                named(index, operation, subject("environment preset", settings.presetID),
                      [&] { environments->validateEnvironmentPreset(settings.presetID, stop); });
            }
        } else if (const auto* labels = operation.get<P::SetDirectionalLabels>()) {
            // Every font a label shows in: its own style's, else the set's.
            std::set<std::string> used;
            // The set keeps one lookup per font: slots styled "A", unstyled and "B" in a label set
            // whose own font is "A" give just "A" and "B". The set's own font is skipped when each
            // slot brings its own style.
            for (const auto& entry : labels->settings.slots) {
                used.insert(entry.style ? entry.style->fontPostScriptName
                                        : labels->settings.fontPostScriptName);
            }
            for (const std::string& font : used) {
                // Asked for inside the loop, so labels without slots pass even when no font check
                // is available.
                needs(fonts);
                named(index, operation, subject("font", font), [&] {
                    if (!fonts->isInstalledFont(font)) {
                        throw scene::UpdateSceneDirectionalLabelsUseCase::fontNotInstalledFailure();
                    }
                });
            }
        } else if (const auto* add = operation.get<P::AddDevice>()) {
            identity(add->instance);
        } else if (const auto* duplicate = operation.get<P::DuplicateDevice>()) {
            // The copy is of a device already in the scene; one the catalog no longer knows is
            // not copied. A missing source is left to the reducer's own failure.
            const auto devicesInScene = scene::SceneDeviceProjection::devices(document);
            // The search runs on the document as it was handed in, which does not change as the
            // loop advances. A source added by an earlier operation of the same list is therefore
            // not found here, but that add was checked on its own turn.
            const auto source = std::find_if(
                devicesInScene.begin(), devicesInScene.end(),
                [&](const auto& instance) { return instance.id == duplicate->sourceInstanceID; });
            if (source != devicesInScene.end()) {
                identity(*source);
            }
        } else if (const auto* replace = operation.get<P::ReplaceDevice>()) {
            identity(replace->replacement);
        } else if (const auto* color = operation.get<P::SetDeviceColor>()) {
            // The colour is judged for the device the operation says it expects. Whether the
            // instance in the scene really is that device is not compared here.
            needs(devices);
            named(index, operation, color->expectedDeviceID,
                  [&] { devices->validateColor(color->colorID, color->expectedDeviceID, stop); });
        } else if (const auto* screen = operation.get<P::SetDeviceScreenPresentation>()) {
            needs(screens);
            named(index, operation, subject("device", screen->expectedDeviceID), [&] {
                screens->validateScreenSlot(screen->screenSlotID, screen->expectedDeviceID, stop);
            });
        } else if (const auto* articulation = operation.get<P::SetDeviceArticulation>()) {
            needs(articulations);
            // Works on a copy because the payload is reached through a pointer to const. The copy
            // replaces the operation only after the check returns, so a refused value leaves this
            // operation as it was.
            P::SetDeviceArticulation canonical = *articulation;
            named(index, operation, subject("device", canonical.expectedDeviceID), [&] {
                canonical.value = articulations->validatedArticulationValue(
                    canonical.value, canonical.articulationID, canonical.expectedDeviceID, stop);
            });
            operation = P(std::move(canonical));
        } else if (const auto* endpoints =
                       operation.get<P::UpdateDeviceArticulationAnimationEndpoints>()) {
            needs(articulations);
            P::UpdateDeviceArticulationAnimationEndpoints canonical = *endpoints;
            named(index, operation, subject("device", canonical.expectedDeviceID), [&] {
                // The updates are judged in order and share one expected device. If the second of
                // three is refused, the first one's new value is lost with the copy and the
                // operation keeps its original updates.
                for (auto& update : canonical.updates) {
                    update.value = articulations->validatedArticulationValue(
                        update.value, update.articulationID, canonical.expectedDeviceID, stop);
                }
            });
            operation = P(std::move(canonical));
        }
    }
}

}  // namespace mirel::agenttool
