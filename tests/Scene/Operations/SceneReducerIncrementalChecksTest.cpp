#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Operations/SceneReducer.h"
#include "SceneReducerTestSupport.h"

namespace mirel::scene::reducertest {
namespace {

using Memo = SceneValidationMemo;

// The clip document with two more clips on the main camera ("cam_2" 4...5 s, "cam_3" 6...7 s)
// and "side_1" 1...3 s on the side camera, which shares time with "cam_1" on the main one.
SceneDocument camerasDocument() {
    SceneDocument document = clipDocument();
    SceneCameraAnimationClip side = cameraClip("side_1", 1, 3);
    side.targetCameraID = kSideCamera;
    side.startState = cameraState(40, kSideCamera);
    side.endState = cameraState(60, kSideCamera);
    for (const SceneCameraAnimationClip& clip :
         {cameraClip("cam_2", 4, 5), cameraClip("cam_3", 6, 7), side}) {
        document = SceneCameraAnimationProjection::upserting(
            SceneAnimationClipValidator::validatedForCreation(clip, document), document);
    }
    return document;
}

struct EncodedOutcome {
    std::optional<std::string> encoded;  // the committed document's bytes
    std::optional<std::string> failure;  // code, message and suggested action
    friend bool operator==(const EncodedOutcome&, const EncodedOutcome&) = default;
};

std::vector<EncodedOutcome> outcomes(const std::vector<Payload>& payloads,
                                     const SceneDocument& loaded) {
    std::vector<EncodedOutcome> results;
    SceneDocument working = loaded;
    for (std::size_t index = 0; index < payloads.size(); ++index) {
        const SceneOperation operation{"request." + std::to_string(index), loaded.revision,
                                       SceneOperationAuthor::human, at(60), payloads[index]};
        try {
            SceneDocument committed = SceneReducer::applying(operation, working).document;
            results.push_back({SceneDocumentCodec().encode(committed), std::nullopt});
            working = std::move(committed);
            working.revision = loaded.revision;
        } catch (const SceneDomainFailure& failure) {
            results.push_back({std::nullopt, std::string(toString(failure.code)) + " " +
                                                 failure.message + " " +
                                                 failure.suggestedAction.value_or("")});
        }
    }
    return results;
}

std::size_t countContaining(const std::vector<EncodedOutcome>& results, const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(results.begin(), results.end(), [&](const EncodedOutcome& outcome) {
            return outcome.failure && outcome.failure->find(text) != std::string::npos;
        }));
}

// Camera clip moves and resizes check the moved clip against the clips of its camera only, the
// clips it was retimed from lend it their checks, and canvas, camera and device edits skip what
// they leave unread: every step gives the same bytes or the same failure as without the memo.
TEST(SceneReducerIncrementalChecksTest, ClipEditsInATransactionGiveTheSameResultsAsFullChecks) {
    const std::string phoneDevice = SceneDeviceInstance::workspaceDefault().deviceID;
    SceneDeviceTransform moved;
    moved.position.x = 1.5;
    const std::vector<Payload> payloads = {
        Payload::MoveCameraAnimationClip{"cam_3", kMainCamera, 3.5},  // onto cam_2, sorted after
        Payload::MoveCameraAnimationClip{"cam_2", kMainCamera, 6.5},  // onto cam_3, sorted before
        Payload::MoveCameraAnimationClip{"cam_2", kMainCamera, 1.5},  // onto cam_1
        Payload::ResizeCameraAnimationClip{"cam_2", kMainCamera, 4, 12},    // past the timeline
        Payload::ResizeCameraAnimationClip{"cam_2", kMainCamera, 4, 4.01},  // too short
        Payload::MoveCameraAnimationClip{"cam_2", kMainCamera, 8},
        Payload::MoveCameraAnimationClip{"cam_2", kMainCamera, 8.5},   // retimed twice
        Payload::MoveCameraAnimationClip{"cam_2", kMainCamera, 8.5},   // unchanged
        Payload::MoveCameraAnimationClip{"cam_2", kSideCamera, 8.5},   // other camera
        Payload::MoveCameraAnimationClip{"side_1", kSideCamera, 1.5},  // beside cam_1
        Payload::SetActiveCamera{cameraState(55)},
        Payload::MoveCameraAnimationClip{"cam_2", kMainCamera, 2},    // onto cam_1, sorted before
        Payload::MoveCameraAnimationClip{"cam_3", kMainCamera, 9.5},  // past the timeline
        Payload::SetTimelineDuration{9.5},
        Payload::SetTimelineDuration{9},  // shorter than cam_2
        Payload::SetTimelineDuration{20},
        Payload::MoveCameraAnimationClip{"cam_3", kMainCamera, 18},
        Payload::SetTimelineDuration{18.5},  // shorter than cam_3
        Payload::SetTimelineDuration{30},
        Payload::SetDeviceTransform{"phone", moved},
        Payload::SetDeviceArticulation{"phone", phoneDevice, "lid", 0.6},
        Payload::SetDeviceColor{"phone", phoneDevice, "mirel.color.2"},
        Payload::RemoveDevice{"phone"},
        Payload::ResizeCameraAnimationClip{"cam_3", kMainCamera, 5.5, 6.5},   // onto cam_2? no
        Payload::ResizeCameraAnimationClip{"cam_3", kMainCamera, 7.5, 8.75},  // onto cam_2
    };
    const SceneDocument loaded = camerasDocument();
    const std::vector<EncodedOutcome> withoutMemo = outcomes(payloads, loaded);
    const Memo::Scope transaction;
    const std::vector<EncodedOutcome> withMemo = outcomes(payloads, loaded);
    ASSERT_EQ(withMemo.size(), withoutMemo.size());
    for (std::size_t index = 0; index < withMemo.size(); ++index) {
        SCOPED_TRACE("step " + std::to_string(index));
        EXPECT_EQ(withMemo[index], withoutMemo[index]);
    }
    EXPECT_GE(countContaining(withMemo, "Camera animation clips cannot overlap."), 5u);
    EXPECT_GE(countContaining(withMemo, "unsupported identity or time range"), 3u);
    EXPECT_GE(countContaining(withMemo, "must contain every animation clip"), 2u);
    EXPECT_GE(countContaining(withMemo, "does not target the requested camera"), 1u);
}

std::optional<std::string> clipFailure(const SceneDocument& document) {
    try {
        SceneAnimationClipValidator::validateDocumentAnimations(document);
    } catch (const SceneDomainFailure& failure) {
        return std::string(toString(failure.code)) + " " + failure.message;
    }
    return std::nullopt;
}

// The camera clip with the identifier stored with other times, its entry patched the way a move
// patches it.
SceneDocument retimed(const SceneDocument& document, const std::string& id, double start,
                      double end) {
    SceneCameraAnimationClip clip =
        SceneAnimationClipValidator::requireClip(id, kMainCamera, document);
    clip.startTime = start;
    clip.endTime = end;
    return SceneCameraAnimationProjection::retiming(clip, document);
}

// A camera clip replaced in place is checked in full, or by its time rules alone when it was
// retimed from a clip that passed: a stored clip that is not canonical, reaches past the canvas
// or overlaps a clip of its camera still fails as it does without the memo.
TEST(SceneReducerIncrementalChecksTest, AReplacedCameraClipIsCheckedByEveryRuleItsChangeReads) {
    const SceneDocument valid = camerasDocument();
    const struct {
        const char* name;
        double start;
        double end;
        const char* failure;  // nothing for a pass
    } cases[] = {
        {"moved into free time", 7.5, 8.5, nullptr},
        {"end just past the canvas", 8, 10.0000005, "Persisted animation clip times"},
        {"past the canvas", 8, 11, "unsupported identity or time range"},
        {"onto a clip sorted before", 6.5, 7.5, "cannot overlap"},
        {"onto a clip sorted after", 0.5, 1.5, "cannot overlap"},
        // The clip sorted before fails first, before the moved clip's own time rules.
        {"onto a clip sorted before and past the canvas", 6.5, 11, "cannot overlap"},
        {"beside a clip of the other camera", 2.5, 3.5, "cannot overlap"},  // cam_1 until 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SceneDocument unrememberedDocument = retimed(valid, "cam_2", c.start, c.end);
        const std::optional<std::string> unremembered = clipFailure(unrememberedDocument);
        if (c.failure == nullptr) {
            EXPECT_EQ(unremembered, std::nullopt);
        } else {
            ASSERT_TRUE(unremembered.has_value());
            EXPECT_NE(unremembered->find(c.failure), std::string::npos) << *unremembered;
        }
        {
            // Written anew (not retimed within the scope): every check of the clip runs.
            const Memo::Scope scope;
            ASSERT_EQ(clipFailure(valid), std::nullopt);
            EXPECT_EQ(clipFailure(unrememberedDocument), unremembered);
        }
        const Memo::Scope scope;
        ASSERT_EQ(clipFailure(valid), std::nullopt);
        const SceneDocument changed = retimed(valid, "cam_2", c.start, c.end);
        const auto position = std::find_if(
            changed.animationClips.begin(), changed.animationClips.end(),
            [](const SceneAnimationClipRecord& record) {
                return record.cachedCameraClip && record.cachedCameraClip->id == "cam_2";
            });
        ASSERT_NE(position, changed.animationClips.end());
        EXPECT_NE(SceneCameraAnimationProjection::retimedFrom(position->cachedCameraClip.get()),
                  nullptr);
        EXPECT_EQ(clipFailure(changed), unremembered);
        if (!unremembered) {
            EXPECT_EQ(SceneDocumentCodec().encode(changed),
                      SceneDocumentCodec().encode(unrememberedDocument));
        }
    }
}

// Moving a clip onto the times it already has stores its canonical form as the full check does,
// also when its stored endpoint states are not canonical themselves (a name with white space),
// and repeating the move within the scope reads them again the same way.
TEST(SceneReducerIncrementalChecksTest, AClipMovedOntoItsOwnTimesIsStoredAsWithoutTheMemo) {
    SceneDocument loaded = camerasDocument();
    SceneCameraAnimationClip padded = cameraClip("cam_4", 8, 9);
    padded.startState.name = "  Main  ";
    loaded = SceneCameraAnimationProjection::upserting(padded, loaded);
    const std::vector<Payload> payloads = {
        Payload::MoveCameraAnimationClip{"cam_4", kMainCamera, 8},
        Payload::MoveCameraAnimationClip{"cam_4", kMainCamera, 8},
        Payload::ResizeCameraAnimationClip{"cam_2", kMainCamera, 4, 5},
        Payload::ResizeCameraAnimationClip{"cam_2", kMainCamera, 4, 5.5},
        Payload::ResizeCameraAnimationClip{"cam_2", kMainCamera, 4, 5.5},
        Payload::MoveCameraAnimationClip{"cam_4", kMainCamera, 5},  // onto cam_2
    };
    const std::vector<EncodedOutcome> withoutMemo = outcomes(payloads, loaded);
    ASSERT_TRUE(withoutMemo.front().encoded.has_value());
    EXPECT_NE(withoutMemo.front().encoded, SceneDocumentCodec().encode(loaded));
    EXPECT_TRUE(withoutMemo.back().failure.has_value());
    const Memo::Scope transaction;
    EXPECT_EQ(outcomes(payloads, loaded), withoutMemo);
}

// A canvas change that every clip reads alike passes at once; one that cuts into a clip, or
// changes the frame rate a clip's minimum length reads, is checked again.
TEST(SceneReducerIncrementalChecksTest, ACanvasChangeIsCheckedAgainWhereAClipReadsItDifferently) {
    SceneDocument valid = camerasDocument();  // the last clip ends at 7 s on a 10 s canvas
    SceneDocument shortClip = retimed(valid, "cam_3", 6, 6 + 1.0 / 30);  // one frame long
    const struct {
        const char* name;
        const SceneDocument& base;
        double duration;
        double frameRate;
    } cases[] = {
        {"longer", valid, 40, 30},
        {"down to the last end", valid, 7, 30},
        {"into the last clip", valid, 6.5, 30},
        {"frame rate lowered", shortClip, 10, 24},
        {"frame rate kept", shortClip, 12, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneDocument changed = c.base;
        changed.canvas.duration = c.duration;
        changed.canvas.frameRate = c.frameRate;
        const std::optional<std::string> unremembered = clipFailure(changed);
        const Memo::Scope scope;
        ASSERT_EQ(clipFailure(c.base), std::nullopt);
        EXPECT_EQ(clipFailure(changed), unremembered);
    }
}

// The background asset records are read once per assets section; the history check, which reads
// the revision, still runs for every document: the same assets at an earlier revision than the
// import's fail as they do without the memo.
TEST(SceneReducerIncrementalChecksTest, AssetRecordsReadAtOneRevisionAreCheckedAgainAtAnother) {
    const SceneDocument plain = plainDocument();
    const SceneDocument imported = withEnvironmentImage(plain);
    SceneDocument earlier = imported;
    earlier.revision = plain.revision;  // before the import's revision
    const std::optional<std::string> unremembered = committedCheckFailure(earlier);
    EXPECT_EQ(unremembered, "The stored background asset history is inconsistent.");
    const Memo::Scope scope;
    ASSERT_EQ(committedCheckFailure(imported), std::nullopt);
    EXPECT_TRUE(SceneBackgroundAssetProjection::sharedValidatedRecords(imported)->size() == 1);
    EXPECT_EQ(committedCheckFailure(earlier), unremembered);
    EXPECT_THROW(SceneBackgroundAssetProjection::sharedValidatedRecords(earlier),
                 SceneDomainFailure);
}

// The background and environment settings are remembered for the exact environment section they
// were read from: a changed section is read again and fails as it does without the memo, and the
// asset references are checked again whenever the assets change.
TEST(SceneReducerIncrementalChecksTest, EnvironmentSettingsAreReadAgainWhenTheSectionChanges) {
    const SceneDocument plain = plainDocument();
    const SceneDocument valid = withEnvironmentImage(plain);
    ASSERT_TRUE(valid.environment.object()->contains("background"));
    const auto withMember = [&](const char* key, JSONValue value) {
        SceneDocument changed = valid;
        JSONObject environment = *valid.environment.object();
        environment.set(key, std::move(value));
        changed.environment = JSONValue(std::move(environment));
        return changed;
    };
    SceneDocument withoutAssets = valid;
    withoutAssets.assets.clear();
    const struct {
        const char* name;
        SceneDocument document;
    } cases[] = {
        {"environment preset malformed",
         withMember(SceneEnvironmentProjection::kStorageKey, "sideways")},
        {"background malformed", withMember("background", 5)},
        {"assets removed", withoutAssets},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> unremembered = committedCheckFailure(c.document);
        ASSERT_TRUE(unremembered.has_value());
        const Memo::Scope scope;
        ASSERT_EQ(committedCheckFailure(valid), std::nullopt);
        EXPECT_EQ(committedCheckFailure(c.document), unremembered);
        EXPECT_EQ(committedCheckFailure(valid), std::nullopt);
    }
}

// Long seeded runs of the edits a session repeats, valid and failing mixed (missing and renamed
// devices, wrong device models, bad values, clips moved onto each other or past the timeline, a
// timeline cut inside clips, cameras that are not the active one, devices removed and added
// back): within one memo every step gives the same bytes or the same failure as on its own, so
// no remembered verdict outlives what it read.
TEST(SceneReducerIncrementalChecksTest, RandomEditRunsGiveTheSameResultsAsFullChecks) {
    const std::string phoneDevice = SceneDeviceInstance::workspaceDefault().deviceID;
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const SceneDocument loaded = withAudio(camerasDocument());
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto pick = [&](auto... choices) {
            const std::string options[] = {choices...};
            return options[std::uniform_int_distribution<std::size_t>(
                0, sizeof...(choices) - 1)(random)];
        };
        const auto number = [&](double low, double high) {
            // Times and values on a coarse grid, so that clips meet and coincide often.
            return low +
                   std::round(std::uniform_real_distribution<double>(0, high - low)(random) * 4) /
                       4;
        };
        const auto rare = [&] { return std::uniform_int_distribution<int>(0, 9)(random) == 0; };
        std::vector<Payload> payloads;
        for (int step = 0; step < 160; ++step) {
            const std::string device = pick("phone", "phone", "laptop", "ghost");
            const std::string model = rare() ? std::string("other.model") : phoneDevice;
            const std::string clip = pick("cam_1", "cam_2", "cam_3", "side_1", "gone");
            const std::string camera = rare() ? std::string(kSideCamera) : kMainCamera;
            switch (std::uniform_int_distribution<int>(0, 9)(random)) {
                case 0: {
                    SceneDeviceTransform transform;
                    transform.position.x = rare() ? notANumber : number(-3, 3);
                    transform.position.y = number(-1, 1);
                    transform.scale.x = rare() ? 0 : number(0.5, 2);
                    payloads.push_back(Payload::SetDeviceTransform{device, transform});
                    break;
                }
                case 1:
                    payloads.push_back(Payload::SetDeviceArticulation{
                        device, model, pick("lid", "lid", "stand", "bad id"),
                        rare() ? notANumber : number(0, 1)});
                    break;
                case 2:
                    payloads.push_back(Payload::SetDeviceColor{
                        device, model, pick("mirel.color.1", "mirel.color.2", "")});
                    break;
                case 3:
                    payloads.push_back(Payload::SetActiveCamera{
                        cameraState(rare() ? 0 : 10 * std::floor(number(3, 7)),
                                    rare() ? kSideCamera : kMainCamera)});
                    break;
                case 4:
                    payloads.push_back(
                        Payload::MoveCameraAnimationClip{clip, camera, number(0, 12)});
                    break;
                case 5: {
                    const double start = number(0, 12);
                    payloads.push_back(Payload::ResizeCameraAnimationClip{clip, camera, start,
                                                                          start + number(-0.5, 3)});
                    break;
                }
                case 6:
                    payloads.push_back(Payload::SetTimelineDuration{number(2, 16)});
                    break;
                case 7:
                    payloads.push_back(
                        Payload::UpdateBackgroundAudio{rare() ? notANumber : number(0, 1), rare()});
                    break;
                case 8:
                    payloads.push_back(Payload::RemoveDevice{pick("laptop", "laptop", "phone")});
                    break;
                default: {
                    SceneDeviceInstance instance = SceneDeviceInstance::workspaceDefault();
                    instance.id = pick("laptop", "phone");
                    payloads.push_back(Payload::AddDevice{instance});
                    break;
                }
            }
        }
        const std::vector<EncodedOutcome> withoutMemo = outcomes(payloads, loaded);
        const Memo::Scope transaction;
        const std::vector<EncodedOutcome> withMemo = outcomes(payloads, loaded);
        ASSERT_EQ(withMemo.size(), withoutMemo.size());
        std::size_t committed = 0;
        for (std::size_t index = 0; index < withMemo.size(); ++index) {
            SCOPED_TRACE("step " + std::to_string(index));
            EXPECT_EQ(withMemo[index], withoutMemo[index]);
            committed += withMemo[index].encoded ? 1 : 0;
        }
        // Both kinds of step are well represented.
        EXPECT_GT(committed, withMemo.size() / 4);
        EXPECT_LT(committed, withMemo.size() * 3 / 4);
    }
}

}  // namespace
}  // namespace mirel::scene::reducertest
