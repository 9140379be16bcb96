/*
 * Compares two ways of writing a change to one member of one device: patching the stored entry,
 * and the full path that validates the edited list and writes all of it. Both must give the same
 * bytes or the same failure, with a validation memo scope open and without one. The tables cross
 * stored forms with edits and state when the patch may serve an edit and when it must decline. The
 * later tests run sequences of operations, where what the memo remembers of one entry must not
 * answer for another. References are computed before a scope is opened, since a scope affects
 * everything until it ends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceMemberEdit.h"
#include "Mirel/Scene/Devices/SceneDeviceOperationReducer.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Operations/SceneReducer.h"
#include "SceneReducerTestSupport.h"

namespace mirel::scene::reducertest {
namespace {

using Memo = SceneValidationMemo;
using Member = SceneDeviceMemberEdit::Member;

// The document with the stored entry of device `id` changed by `change`.
SceneDocument withDevice(const SceneDocument& document, const std::string& id,
                         const std::function<void(JSONObject&)>& change) {
    // Works on a copy, so the document passed in stays usable as the base for other cases. Each
    // entry must be an object with a string id, as both are dereferenced unchecked; if no id
    // matches, the copy comes back unchanged.
    SceneDocument changed = document;
    for (JSONValue& entry : changed.devices) {
        JSONObject object = *entry.object();
        if (*object.at("id").string() == id) {
            change(object);
            entry = JSONValue(std::move(object));
        }
    }
    return changed;
}

// Sets `key` of the object stored under `path` (a chain of member keys) inside `object`.
void setNested(JSONObject& object, const std::vector<std::string>& path, const std::string& key,
               JSONValue value) {
    // An empty path means the target object has been reached, which also ends the recursion.
    if (path.empty()) {
        object.set(key, std::move(value));
        return;
    }
    // Every level is copied, changed and stored back on the way out. For the path transform,
    // position and the key snap, position gets the key, then goes back into transform, which goes
    // back into the entry. Each name on the path must already exist and hold an object.
    JSONObject inner = *object.at(path.front()).object();
    setNested(inner, {path.begin() + 1, path.end()}, key, std::move(value));
    object.set(path.front(), std::move(inner));
}

// What writing a device edit gives: the encoded document, or the failure with everything a caller
// sees of it.
std::string outcome(const std::function<SceneDocument()>& write) {
    // Success and failure both become text, so a single comparison covers them. Encoding happens
    // inside the try block as well, so a domain failure raised there is reported in the same form;
    // other exception types escape and fail the test.
    try {
        return SceneDocumentCodec().encode(write());
    } catch (const SceneDomainFailure& failure) {
        return std::string("failure ") + std::string(toString(failure.code)) + " " +
               failure.message + " " + failure.suggestedAction.value_or("") +
               (failure.retryable ? " retryable" : "");
    }
}

// The edit of phone's `member` that `change` makes to its reading.
SceneDeviceMemberEdit phoneEdit(const SceneDocument& document, Member member,
                                const std::function<void(SceneDeviceInstance&)>& change,
                                std::string articulationID = {}) {
    const auto devices = SceneDeviceProjection::sharedDevices(document);
    // The edit carries the whole edited reading plus the member that counts as changed. Index 0
    // relies on phone being the first device, which is checked before the change is applied, so a
    // reordered fixture shows up here.
    SceneDeviceMemberEdit edit{0, devices->at(0), member, std::move(articulationID)};
    EXPECT_EQ(edit.instance.id, "phone");
    change(edit.instance);
    return edit;
}

// Today's full path: the edited list validated as an edit and written whole.
SceneDocument writtenWhole(const SceneDocument& document, const SceneDeviceMemberEdit& edit) {
    // This is the reference for the patched path. It starts from a fresh reading, swaps in the
    // edited instance and tells the validator which index was edited.
    std::vector<SceneDeviceInstance> instances = SceneDeviceProjection::devices(document);
    instances[edit.index] = edit.instance;
    const std::size_t edited[] = {edit.index};
    return SceneDeviceProjection::applyingValidated(
        SceneDeviceValidator::validatedEditing(std::move(instances), edited), document);
}

// For an articulation edit, articulationID has to name the same key that change sets, since the
// edit is built from both.
struct EditCase {
    const char* name;
    Member member;
    std::function<void(SceneDeviceInstance&)> change;
    std::string articulationID{};
    // It matters only for the stored form that has unknown transform keys, where dropping them
    // rules out the patch.
    bool keepsTransformKeys = true;  // false: the edit drops stored transform extension keys
};

struct StoredCase {
    const char* name;
    SceneDocument document;
    bool patchable;  // whether every entry is stored exactly as writing would store it
};

std::vector<StoredCase> storedCases() {
    const SceneDocument plain = plainDocument();
    SceneDocument unstamped = plain;
    // Both version variants touch a field of the document and leave the device entries alone,
    // which is why they still count as patchable.
    unstamped.extensionFields.erase(SceneDeviceProjection::kCollectionVersionKey);
    SceneDocument stampedAsInteger = plain;
    stampedAsInteger.extensionFields.set(std::string(SceneDeviceProjection::kCollectionVersionKey),
                                         JSONValue::rawNumber("2.0"));
    SceneDeviceInstance presenting = SceneDeviceProjection::devices(plain).at(1);
    presenting.screenPresentations["primary"] = SceneDeviceScreenPresentation::portrait();
    // Unknown keys do not rule out a patch, but a value that would be written differently from how
    // it is stored does: a null section, a missing attribute, the token 0.10, an integer 3 where a
    // double is written, or a rotation that is normalised on reading. The whole list counts, not
    // just the edited entry: some of these cases alter only the laptop although the edits go to
    // phone, and a full write would rewrite that neighbour too.
    return {
        {"entries as written", plain, true},
        {"unknown instance keys",
         withDevice(withDevice(plain, "phone",
                               [](JSONObject& entry) {
                                   entry.set("vendorTag", LosslessJSONValueCodec::decode(
                                                              R"({"b":[1,2.5],"a":null})"));
                                   entry.set("zz", "last");
                               }),
                    "laptop", [](JSONObject& entry) { entry.set("custom", "kept"); }),
         true},
        {"unknown transform keys",
         withDevice(plain, "phone",
                    [](JSONObject& entry) {
                        setNested(entry, {"transform"}, "pivot",
                                  LosslessJSONValueCodec::decode("[0,0.5,0]"));
                        setNested(entry, {"transform", "position"}, "snap", "grid");
                        setNested(entry, {"transform", "rotation"}, "source", "gizmo");
                    }),
         true},
        {"collection version missing", unstamped, true},
        {"collection version stored as a token", stampedAsInteger, true},
        {"screen content without presentations",
         withDevice(plain, "phone",
                    [](JSONObject& entry) {
                        setNested(entry, {"screenContent"}, "primary", "asset_photo");
                    }),
         true},
        {"section stored as null",
         withDevice(plain, "phone", [](JSONObject& entry) { entry.set("screenContent", nullptr); }),
         false},
        {"legacy entry beside the target",
         withDevice(plain, "laptop",
                    [](JSONObject& entry) {
                        entry.erase("variantID");
                        entry.erase("screenPresentations");
                        entry.erase("transform");
                    }),
         false},
        {"legacy target without optional attributes",
         withDevice(plain, "phone", [](JSONObject& entry) { entry.erase("modelAssetID"); }), false},
        {"number kept as its token",
         withDevice(plain, "phone",
                    [](JSONObject& entry) {
                        setNested(entry, {"articulationValues"}, "stand",
                                  JSONValue::rawNumber("0.10"));
                    }),
         false},
        {"integer position",
         withDevice(
             plain, "laptop",
             [](JSONObject& entry) {
                 setNested(entry, {"transform", "position"}, "x", JSONValue::signedInteger(3));
             }),
         false},
        {"rotation reading normalises",
         withDevice(plain, "phone",
                    [](JSONObject& entry) {
                        setNested(entry, {"transform", "rotation"}, "w", JSONValue(2.0));
                    }),
         false},
        {"screen presentations in the list",
         SceneDeviceProjection::applying({SceneDeviceProjection::devices(plain).at(0), presenting},
                                         plain),
         false},
    };
}

std::vector<EditCase> editCases() {
    // Builds a transform from scratch instead of changing the one that was read, so extension keys
    // held in the reading are lost. That is why the case using it sets keepsTransformKeys to
    // false.
    const auto moved = [](double x) {
        return [x](SceneDeviceInstance& instance) {
            SceneDeviceTransform transform;
            transform.position.x = x;
            // Already of unit length, as 0.36 + 0.64 = 1, so normalising has nothing to rescale.
            // The next case uses w = 3 to cover the rescaling.
            transform.rotation = {0, 0, 0.6, 0.8, {}};
            transform.scale.y = 2;
            instance.transform = transform;
        };
    };
    // Edits that change nothing are included on purpose: they must still produce the same bytes as
    // a full write, including for stored forms that a full write would tidy up.
    return {
        {"move", Member::transform, moved(2.5), {}, false},
        {"move keeping extension keys", Member::transform,
         [](SceneDeviceInstance& instance) {
             instance.transform.position.x = -4;
             instance.transform.rotation.w = 3;  // normalised on writing
         }},
        {"move to the same place", Member::transform, [](SceneDeviceInstance&) {}},
        {"slide", Member::transform,
         [](SceneDeviceInstance& instance) { instance.transform.position.z = 0.125; }},
        {"colour", Member::colorID,
         [](SceneDeviceInstance& instance) { instance.colorID = "mirel.color.2"; }},
        {"colour cleared", Member::colorID,
         [](SceneDeviceInstance& instance) { instance.colorID.reset(); }},
        {"same colour", Member::colorID, [](SceneDeviceInstance&) {}},
        {"articulation", Member::articulationValue,
         [](SceneDeviceInstance& instance) { instance.articulationValues["lid"] = 0.75; }, "lid"},
        {"new articulation", Member::articulationValue,
         [](SceneDeviceInstance& instance) { instance.articulationValues["hinge"] = -0.5; },
         "hinge"},
        // Failures, which both paths must report alike.
        {"colour too long", Member::colorID,
         [](SceneDeviceInstance& instance) { instance.colorID = std::string(181, 'c'); }},
        {"colour with a control character", Member::colorID,
         [](SceneDeviceInstance& instance) { instance.colorID = "red\x01"; }},
        {"position out of range", Member::transform,
         [](SceneDeviceInstance& instance) { instance.transform.position.y = 1e6; }},
        {"scale too small", Member::transform,
         [](SceneDeviceInstance& instance) { instance.transform.scale.z = 0; }},
        {"zero rotation", Member::transform,
         [](SceneDeviceInstance& instance) {
             instance.transform.rotation = {0, 0, 0, 0, {}};
         }},
        {"unsafe transform extension",
         Member::transform,
         [](SceneDeviceInstance& instance) {
             instance.transform.scale.extensionFields.set("bad\x7f", 1);
         },
         {},
         false},
        {"unbounded articulation name", Member::articulationValue,
         [](SceneDeviceInstance& instance) {
             instance.articulationValues[std::string(181, 'a')] = 0.5;
         },
         std::string(181, 'a')},
    };
}

// Every edit of every stored form gives the bytes (or the failure) the full path gives, with and
// without a validation scope; the patch serves exactly the stored forms it can reproduce.
TEST(SceneDeviceMemberEditTest, PatchedEntriesEncodeAsTheFullPathWritesThem) {
    for (const StoredCase& stored : storedCases()) {
        for (const EditCase& edit : editCases()) {
            SCOPED_TRACE(std::string(stored.name) + " / " + edit.name);
            const SceneDocument& document = stored.document;
            const SceneDeviceMemberEdit change =
                phoneEdit(document, edit.member, edit.change, edit.articulationID);
            // Computed with no scope open, so the reference cannot be influenced by anything
            // remembered.
            const std::string whole = outcome([&] { return writtenWhole(document, change); });
            EXPECT_EQ(outcome([&] {
                          return SceneDeviceOperationReducer::updateMember(
                              *SceneDeviceProjection::sharedDevices(document), change, document);
                      }),
                      whole);

            // A failing edit leaves no document to read back, so it is only repeated inside a
            // scope, where the failure text must be the same. The scope ends with this block,
            // before the next case starts.
            if (whole.starts_with("failure")) {
                const Memo::Scope scope;
                EXPECT_EQ(outcome([&] {
                              return SceneDeviceOperationReducer::updateMember(
                                  *SceneDeviceProjection::sharedDevices(document), change,
                                  document);
                          }),
                          whole);
                continue;
            }
            // This reading also has to be taken before the scope below opens, or both sides of the
            // later comparison could come from the memo.
            const std::vector<SceneDeviceInstance> reading =
                SceneDeviceProjection::devices(writtenWhole(document, change));

            // Within a scope the written list is read as without one.
            const Memo::Scope scope;
            const auto current = SceneDeviceProjection::sharedDevices(document);
            const SceneDocument written =
                SceneDeviceOperationReducer::updateMember(*current, change, document);
            EXPECT_EQ(SceneDocumentCodec().encode(written), whole);
            EXPECT_EQ(SceneDeviceProjection::devices(written), reading);
            // The patch is now tried directly, on a scratch copy because change is const. An empty
            // result means the patch declined the edit, which the byte comparison above cannot
            // show, as the outcome is the same either way.
            SceneDeviceMemberEdit copy = change;
            const bool patched =
                SceneDeviceProjection::applyingMemberEdit(*current, copy, document).has_value();
            // Example: "move" on the form with unknown transform keys replaces the transform and
            // loses pivot, so no patch is expected, while "slide" on the same form keeps pivot and
            // is patched.
            const bool dropsTransformKeys =
                !edit.keepsTransformKeys && std::string(stored.name) == "unknown transform keys";
            EXPECT_EQ(patched, stored.patchable && !dropsTransformKeys);
        }
    }
}

// The articulation count limit counts the new name with the others.
TEST(SceneDeviceMemberEditTest, AnArticulationBeyondTheLimitFailsAsOnTheFullPath) {
    SceneDocument document = plainDocument();
    std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);
    // Fills the map to exactly the limit. The loop starts at the current size, so with one entry
    // present it adds joint_1 onwards and stops when the count reaches kMaximumMapEntries.
    for (std::size_t index = devices[0].articulationValues.size();
         index < SceneDeviceValidator::kMaximumMapEntries; ++index) {
        devices[0].articulationValues["joint_" + std::to_string(index)] = 0;
    }
    document = SceneDeviceProjection::applying(devices, document);
    // One name more than the limit allows, so it must be refused even though the value itself is
    // ordinary.
    const auto added = [](SceneDeviceInstance& instance) {
        instance.articulationValues["one_more"] = 1;
    };
    const auto replaced = [](SceneDeviceInstance& instance) {
        instance.articulationValues["lid"] = 1;
    };
    const Memo::Scope scope;
    // The lambdas have different types, so each is wrapped in std::function to give the list a
    // single element type.
    for (const auto& [change, id] :
         {std::pair{std::function<void(SceneDeviceInstance&)>(added), std::string("one_more")},
          std::pair{std::function<void(SceneDeviceInstance&)>(replaced), std::string("lid")}}) {
        SCOPED_TRACE(id);
        const SceneDeviceMemberEdit edit =
            phoneEdit(document, Member::articulationValue, change, id);
        const auto current = SceneDeviceProjection::sharedDevices(document);
        EXPECT_EQ(outcome([&] {
                      return SceneDeviceOperationReducer::updateMember(*current, edit, document);
                  }),
                  outcome([&] { return writtenWhole(document, edit); }));
    }
    // The comparison in the loop would also hold if both paths wrongly accepted the extra name, so
    // the refusal itself is checked here.
    const SceneDomainFailure failure = domainFailure([&] {
        SceneDeviceOperationReducer::updateMember(
            *SceneDeviceProjection::sharedDevices(document),
            phoneEdit(document, Member::articulationValue, added, "one_more"), document);
    });
    EXPECT_EQ(failure.message, "The device identity or attributes are invalid.");
}

// Member edits in one scope read, write and fail as each does on its own: every later reading of
// an edited list sees the edit.
TEST(SceneDeviceMemberEditTest, EditsInOneScopeReadAsWithoutTheMemo) {
    const std::string phoneDevice = SceneDeviceInstance::workspaceDefault().deviceID;
    SceneDeviceTransform moved;
    moved.position = {1.5, 0, -2, {}};
    SceneDeviceTransform invalid;
    // The negative scale makes one step fail in the middle of the sequence, with valid edits of
    // the same laptop before and after it.
    invalid.scale.x = -1;
    // Positions matter, because the checks at the end pick out steps 4 and 8 by index: the invalid
    // transform and the tablet that does not exist. Phone's colour and lid are each set twice, so
    // a stale reading from the first edit would show in the final values.
    const std::vector<Payload> payloads = {
        Payload::SetDeviceColor{"phone", phoneDevice, "mirel.color.4"},
        Payload::SetDeviceArticulation{"phone", phoneDevice, "lid", 0.9},
        Payload::SetDeviceTransform{"phone", moved},
        Payload::SetDeviceArticulation{"laptop", phoneDevice, "hinge", 0.2},
        Payload::SetDeviceTransform{"laptop", invalid},
        Payload::SetDeviceColor{"phone", phoneDevice, std::nullopt},
        Payload::SetDeviceArticulation{"phone", phoneDevice, "lid", 0.1},
        Payload::SetDeviceTransform{"laptop", moved},
        Payload::SetDeviceColor{"tablet", phoneDevice, "mirel.color.1"},
    };
    const SceneDocument loaded = clipDocument();
    const auto run = [&] {
        std::vector<std::string> steps;
        // Each run starts from the same loaded document, so the two runs differ only in whether a
        // scope is open.
        SceneDocument working = loaded;
        for (const Payload& payload : payloads) {
            steps.push_back(outcome([&] {
                // The assignment happens only when the operation succeeds. A throwing step leaves
                // working at the last good document, and the following steps carry on from there.
                working = SceneReducer::applying(operation(payload, working), working).document;
                // The reading of the edited list, as the next step and the checks see it.
                const std::vector<SceneDeviceInstance> devices =
                    SceneDeviceProjection::devices(working);
                // Validating a reading must give it back unchanged; otherwise the next step would
                // start from values other than the ones the checks saw.
                EXPECT_EQ(devices, SceneDeviceValidator::validated(devices));
                return working;
            }));
        }
        return std::pair{steps, working};
    };
    // Must come before the scope is opened below, as this run is the one without a memo.
    const auto [withoutMemo, unremembered] = run();
    const std::vector<SceneDeviceInstance> expected = SceneDeviceProjection::devices(unremembered);
    const Memo::Scope transaction;
    const auto [withMemo, remembered] = run();
    EXPECT_EQ(withMemo, withoutMemo);
    EXPECT_EQ(SceneDeviceProjection::devices(remembered), expected);
    // The literal values are needed as well, since two runs that went wrong in the same way would
    // still match each other. The lid ends at 0.1, not 0.9, because the later edit wins, and the
    // laptop keeps its hinge of 0.2 through the refused transform.
    EXPECT_EQ(expected.at(0).transform.position.x, 1.5);
    EXPECT_EQ(expected.at(0).articulationValues.at("lid"), 0.1);
    EXPECT_FALSE(expected.at(0).colorID.has_value());
    EXPECT_EQ(expected.at(1).articulationValues.at("hinge"), 0.2);
    EXPECT_TRUE(withMemo.at(4).starts_with("failure invalid_device_transform"));
    EXPECT_TRUE(withMemo.at(8).starts_with("failure device_not_found"));
}

// What the memo holds of a written entry serves that exact entry: an entry changed afterwards is
// read, checked and written as without the memo.
TEST(SceneDeviceMemberEditTest, AWrittenEntryChangedAfterwardsIsReadAndWrittenAgain) {
    const SceneDocument loaded = plainDocument();
    const std::string phoneDevice = SceneDeviceInstance::workspaceDefault().deviceID;
    // Goes through the reducer as a real operation, so it covers the choice between patching and
    // writing whole, while the direct applyingMemberEdit calls below show whether the patch alone
    // would serve.
    const auto recolor = [&](const SceneDocument& document, const char* color) {
        return SceneReducer::applying(
                   operation(Payload::SetDeviceColor{"phone", phoneDevice, color}, document),
                   document)
            .document;
    };
    const auto legacy = [](const SceneDocument& document) {
        return withDevice(document, "phone", [](JSONObject& entry) { entry.erase("colorID"); });
    };
    // Puts a string where the transform object belongs, so the entry can no longer be read as a
    // device.
    const auto malformed = [](const SceneDocument& document) {
        return withDevice(document, "phone",
                          [](JSONObject& entry) { entry.set("transform", "sideways"); });
    };
    // The expected bytes are produced before the scope opens, by the same chain of steps that is
    // later repeated inside it: recolour, drop the colour key, recolour again.
    const std::string legacyRecolored =
        SceneDocumentCodec().encode(recolor(legacy(recolor(loaded, "mirel.color.2")), "x"));

    const Memo::Scope scope;
    const SceneDocument recolored = recolor(loaded, "mirel.color.2");
    // The same edit of the same entry gives the same entry; another value gives its own.
    EXPECT_TRUE(
        Memo::isSameTree(recolor(loaded, "mirel.color.2").devices.at(0), recolored.devices.at(0)));
    // Starts from the same stored entry as the edit to mirel.color.2, which the memo may already
    // hold, so the result must depend on the new value and not on the entry alone.
    EXPECT_EQ(SceneDeviceProjection::devices(recolor(loaded, "mirel.color.3")).at(0).colorID,
              "mirel.color.3");
    // Here the starting point is an entry that was itself just written by an edit.
    EXPECT_EQ(SceneDeviceProjection::devices(recolor(recolored, "mirel.color.3")).at(0).colorID,
              "mirel.color.3");
    const auto current = SceneDeviceProjection::sharedDevices(recolored);
    EXPECT_EQ(current->at(0).colorID, "mirel.color.2");
    SceneDeviceMemberEdit edit =
        phoneEdit(recolored, Member::colorID, [](SceneDeviceInstance& i) { i.colorID = "x"; });
    EXPECT_TRUE(SceneDeviceProjection::applyingMemberEdit(*current, edit, recolored).has_value());

    // Derived from the recoloured entry but without its colour key. If the memo still answered for
    // the entry it came from, the reading would show mirel.color.2 and the patch would be
    // accepted.
    const SceneDocument legacyForm = legacy(recolored);
    edit = phoneEdit(legacyForm, Member::colorID, [](SceneDeviceInstance& i) { i.colorID = "x"; });
    EXPECT_FALSE(SceneDeviceProjection::applyingMemberEdit(
                     *SceneDeviceProjection::sharedDevices(legacyForm), edit, legacyForm)
                     .has_value());
    // With the patch declined, the operation must still succeed and give the bytes worked out
    // without a memo.
    EXPECT_EQ(SceneDocumentCodec().encode(recolor(legacyForm, "x")), legacyRecolored);

    // Only the colour is edited, yet the broken transform must still be noticed; a remembered
    // reading of the earlier, valid entry would hide it.
    const SceneDomainFailure failure = domainFailure([&] { recolor(malformed(recolored), "x"); });
    EXPECT_EQ(failure.message, "A stored device transform is malformed.");
    // The document the altered copies were made from must still read as before, after both the
    // rewritten and the failed edit.
    EXPECT_EQ(SceneDeviceProjection::devices(recolored).at(0).colorID, "mirel.color.2");
}

}  // namespace
}  // namespace mirel::scene::reducertest
