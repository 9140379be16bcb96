/*
 * Runs the device validator and the project capacity policy against in-memory devices and compares
 * the failures they throw. Most tests take a valid device from `fullInstance`, break one thing in
 * a copy and hand the call to `testing::domainFailure`, which gives back the thrown failure as an
 * optional, empty when nothing was thrown. Table rows carry the change together with the expected
 * code and message. Two tests use whole-device or whole-list validation as the reference for a
 * narrower entry point, so both must agree on result and first failure. The capacity tests build
 * their lists with `scene`.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Devices/SceneProjectCapacityPolicy.h"
#include "Scene/Devices/DeviceTestRecords.h"
#include "Scene/Devices/DeviceTestSupport.h"

namespace mirel::scene {
namespace {

using testing::fullInstance;

// The texts are compared word for word with the thrown message. They are needed beside the code
// because attributes and binding share `invalid_device`, while transform and rotation share
// `invalid_device_transform`; the message alone tells which rule refused the device.
constexpr const char* kAttributes = "The device identity or attributes are invalid.";
constexpr const char* kBinding = "The device screen binding is inconsistent.";
constexpr const char* kTransform = "The device transform is invalid.";
constexpr const char* kRotation = "The device rotation quaternion is invalid.";

// The unit may hold several bytes, so the result has `count` times the unit's byte length, not
// `count` bytes. A count of zero gives an empty string.
std::string repeated(const std::string& unit, int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += unit;
    }
    return text;
}

// A scalar wrapped in `levels` arrays.
JSONValue nested(int levels) {
    // With the outermost value at depth 0, the scalar ends up at depth `levels`: `nested(2)` is
    // [[1]], with the 1 at depth 2. That is why 32 and 33 levels fall on the two sides of the
    // depth limit.
    JSONValue value = 1;
    for (int level = 0; level < levels; ++level) {
        value = JSONArray{value};
    }
    return value;
}

// Numbering the keys k0, k1 and so on keeps them distinct, so the object really has `count`
// members; a repeated key would leave it short of the limit under test.
JSONObject objectWithKeys(int count) {
    JSONObject object;
    for (int index = 0; index < count; ++index) {
        object.set("k" + std::to_string(index), index);
    }
    return object;
}

// One row of a rule table. `change` edits a valid device in place, and a row that sets `code` must
// set `message` too, because both are compared.
struct Case {
    const char* name;
    std::function<void(SceneDeviceInstance&)> change;
    const char* code = nullptr;  // nullptr: the instance stays valid
    const char* message = nullptr;
};

// Takes one device through the limits of each rule group: identity and attributes, screen binding,
// transform numbers, then rotation. Many limits come as a pair, the last accepted value and the
// first refused one, so moving a limit by one step fails a row.
TEST(SceneDeviceValidatorTest, InstanceRulesInTheirOrder) {
    // Five combining accents of two bytes each follow the one-byte letter. A hundred of these are
    // only 100 characters, well under the accepted 180, yet they make 1,100 bytes and are refused,
    // so length is bounded in bytes as well as in characters.
    const std::string combiningE = "e" + repeated("\u0301", 5);  // one character, 11 bytes
    std::vector<Case> cases{
        {"id of 180 characters", [](auto& d) { d.id = std::string(180, 'a'); }},
        {"id of 181 characters", [](auto& d) { d.id = std::string(181, 'a'); }, "invalid_device",
         kAttributes},
        {"100 characters in 1,100 bytes", [&](auto& d) { d.deviceID = repeated(combiningE, 100); },
         "invalid_device", kAttributes},
        {"tab in id", [](auto& d) { d.id = "device\tone"; }, "invalid_device", kAttributes},
        {"newline in variant", [](auto& d) { d.variantID = "a\nb"; }, "invalid_device",
         kAttributes},
        {"zero-width joiner in model asset", [](auto& d) { d.modelAssetID = "a\u200Db"; },
         "invalid_device", kAttributes},
        {"ill-formed UTF-8 in id", [](auto& d) { d.id = "device\xff"; }, "invalid_device",
         kAttributes},
        {"empty colour", [](auto& d) { d.colorID = ""; }, "invalid_device", kAttributes},
        {"absent colour", [](auto& d) { d.colorID.reset(); }},
        {"64 articulations",
         [](auto& d) {
             // Only 62 values are added; the 64 in the row's name takes in two that the base
             // device already holds. Changing the articulations of `fullInstance` shifts this row
             // and the next one off the limit.
             for (int i = 0; i < 62; ++i)
                 d.articulationValues["a" + std::to_string(i)] = i;
         }},
        {"65 articulations",
         [](auto& d) {
             // One value more than the row above, 2 + 63 = 65, which is the first refused count.
             for (int i = 0; i < 63; ++i)
                 d.articulationValues["a" + std::to_string(i)] = i;
         },
         "invalid_device", kAttributes},
        {"infinite articulation",
         [](auto& d) { d.articulationValues["lid"] = std::numeric_limits<double>::infinity(); },
         "invalid_device", kAttributes},
        {"empty screen content value", [](auto& d) { d.screenContent["secondary"] = ""; },
         "invalid_device", kAttributes},
        {"extension value 32 levels deep",
         [](auto& d) { d.transform.scale.extensionFields.set("deep", nested(32)); }},
        {"extension value 33 levels deep",
         [](auto& d) { d.transform.scale.extensionFields.set("deep", nested(33)); },
         "invalid_device", kAttributes},
        {"extension string of 16,384 bytes",
         [](auto& d) { d.extensionFields.set("text", std::string(16384, 'x')); }},
        {"extension string of 16,385 bytes",
         [](auto& d) { d.extensionFields.set("text", std::string(16385, 'x')); }, "invalid_device",
         kAttributes},
        {"number token of 128 bytes",
         [](auto& d) {
             // One digit and 127 zeros make a token of exactly 128 bytes. The raw form keeps the
             // digits as text, so the length of the token can be tested.
             d.extensionFields.set("n", JSONValue::rawNumber("1" + std::string(127, '0')));
         }},
        {"number token of 129 bytes",
         [](auto& d) {
             // The number itself, 1e128, still fits a double, so it is the token's 129 bytes that
             // get it refused and not its size as a value.
             d.extensionFields.set("n", JSONValue::rawNumber("1" + std::string(128, '0')));
         },
         "invalid_device", kAttributes},
        {"number token with a leading zero",
         [](auto& d) { d.extensionFields.set("n", JSONValue::rawNumber("012")); }, "invalid_device",
         kAttributes},
        {"extension object of 256 keys",
         [](auto& d) { d.transform.extensionFields.set("o", objectWithKeys(256)); }},
        {"extension object of 257 keys",
         [](auto& d) { d.transform.extensionFields.set("o", objectWithKeys(257)); },
         "invalid_device", kAttributes},
        {"257 extension fields",
         [](auto& d) { d.transform.rotation.extensionFields = objectWithKeys(257); },
         "invalid_device", kAttributes},
        {"nested key with a control character",
         [](auto& d) {
             // The value is harmless and the fault sits in a key one level down, so this row fails
             // unless the check also covers the keys of nested objects.
             d.extensionFields.set("o", JSONObject{{"bad\x01", 1}});
         },
         "invalid_device", kAttributes},
        {"media missing from screen content", [](auto& d) { d.screenContent.erase("primary"); },
         "invalid_device", kBinding},
        {"media bound to another asset",
         [](auto& d) { d.screenContent["primary"] = "asset_other"; }, "invalid_device", kBinding},
        {"screen failure passes through",
         [](auto& d) { d.screenPresentations["primary"].videoAudioVolume = 2; }, "invalid_device",
         "The device screen video audio volume is invalid."},
        {"position of 100,000", [](auto& d) { d.transform.position.z = -100000; }},
        {"position beyond 100,000", [](auto& d) { d.transform.position.x = 100000.0001; },
         "invalid_device_transform", kTransform},
        {"scale of 0.0001", [](auto& d) { d.transform.scale.x = 0.0001; }},
        {"scale of 1,000", [](auto& d) { d.transform.scale.y = 1000; }},
        {"scale of 0.00009", [](auto& d) { d.transform.scale.x = 0.00009; },
         "invalid_device_transform", kTransform},
        {"scale of 0", [](auto& d) { d.transform.scale.y = 0; }, "invalid_device_transform",
         kTransform},
        {"scale of -1", [](auto& d) { d.transform.scale.z = -1; }, "invalid_device_transform",
         kTransform},
        {"scale of 1,000.5", [](auto& d) { d.transform.scale.z = 1000.5; },
         "invalid_device_transform", kTransform},
        {"NaN rotation", [](auto& d) { d.transform.rotation.w = std::nan(""); },
         "invalid_device_transform", kTransform},
        {"rotation squared norm of 1e-24",
         [](auto& d) {
             // The component is small but not zero, and its square is 1e-24, which is still
             // refused. The normalisation test further down has 2e-12 accepted, with a squared
             // norm of 4e-24, so the cut-off lies between the two.
             d.transform.rotation = {1e-12, 0, 0, 0, {}};
         },
         "invalid_device_transform", kRotation},
        {"rotation squared norm overflowing",
         [](auto& d) {
             // The component is finite, but its square would be 1e400, past the largest double,
             // and becomes infinity. It therefore gets the rotation message, whereas the NaN
             // component above gets the transform message.
             d.transform.rotation = {1e200, 0, 0, 0, {}};
         },
         "invalid_device_transform", kRotation},
        {"zero rotation",
         [](auto& d) {
             // A zero quaternion has no length to divide by, so it cannot be normalised and must
             // be refused.
             d.transform.rotation = {0, 0, 0, 0, {}};
         },
         "invalid_device_transform", kRotation},
    };
    for (const Case& testCase : cases) {
        // Each row starts from a fresh device, so its change is the only difference from a valid
        // one and nothing carries over from the rows before.
        SceneDeviceInstance instance = fullInstance();
        testCase.change(instance);
        if (testCase.code == nullptr) {
            EXPECT_NO_THROW(SceneDeviceValidator::validated(instance)) << testCase.name;
            continue;
        }
        auto failure = testing::domainFailure([&] { SceneDeviceValidator::validated(instance); });
        // The assertion has to stop the test here, because the next lines read through the
        // optional, which is undefined when it is empty.
        ASSERT_TRUE(failure.has_value()) << testCase.name;
        EXPECT_EQ(toString(failure->code), testCase.code) << testCase.name;
        EXPECT_EQ(failure->message, testCase.message) << testCase.name;
    }
}

// Checks the parts of a failure that the rule table leaves out: whether a retry makes sense,
// whether the project was left alone, and the advice given. The advice differs between attribute
// and transform failures.
TEST(SceneDeviceValidatorTest, FailuresCarryTheirActionsAndFlags) {
    SceneDeviceInstance instance = fullInstance();
    instance.id = "";
    auto attributes = testing::domainFailure([&] { SceneDeviceValidator::validated(instance); });
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->retryable);
    EXPECT_TRUE(attributes->projectUnchanged);
    // This tests presence and not value: a validation failure carries no revision at all, and a
    // revision of 0 would fail the check.
    EXPECT_FALSE(attributes->currentRevision);
    EXPECT_EQ(attributes->suggestedAction, "Choose supported device values and try again.");

    // Starting again from a valid device leaves the infinite coordinate as the only fault, so the
    // empty identifier from above cannot decide which failure is thrown.
    instance = fullInstance();
    instance.transform.position.y = std::numeric_limits<double>::infinity();
    auto transform = testing::domainFailure([&] { SceneDeviceValidator::validated(instance); });
    ASSERT_TRUE(transform);
    EXPECT_EQ(transform->suggestedAction, "Choose a finite device transform and try again.");
}

TEST(SceneDeviceValidatorTest, ValidationNormalisesTheRotationOnly) {
    SceneDeviceInstance instance = fullInstance();
    // A quaternion of length 2 must come back with length 1, and the extension field beside its
    // components must survive the division.
    instance.transform.rotation = {0, 0, 0, 2, JSONObject{{"kept", 1}}};
    // Screen content without a presentation is accepted and kept. The binding rule works from the
    // other side: a presentation showing media needs content that names the same asset.
    instance.screenContent["unbound"] = "asset_unused";
    SceneDeviceInstance validated = SceneDeviceValidator::validated(instance);
    EXPECT_EQ(validated.transform.rotation,
              (SceneDeviceQuaternion{0, 0, 0, 1, JSONObject{{"kept", 1}}}));
    // Putting the original rotation back removes the one permitted difference, so the full
    // comparison proves that validation changed no other field.
    validated.transform.rotation = instance.transform.rotation;
    EXPECT_EQ(validated, instance);

    // The squared norm is 4e-24, just large enough to be accepted. Dividing by the length 2e-12
    // must still give a full unit component, so tiny rotations are scaled up and not rounded away.
    instance.transform.rotation = {2e-12, 0, 0, 0, {}};
    EXPECT_DOUBLE_EQ(SceneDeviceValidator::validated(instance).transform.rotation.x, 1.0);
}

// A clip's transform is validated against its validated target device: the result and the first
// failure are those of validating the device with that transform in place, with and without
// screen presentations.
TEST(SceneDeviceValidatorTest, TransformAloneValidatesAsTheDeviceCarryingIt) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Changes in this table may touch only the transform, because `validatedTransform` receives
    // nothing else from the edited device. An edit to another field would reach just one of the
    // two calls and make them disagree.
    const std::vector<Case> cases{
        {"unchanged", [](auto&) {}},
        {"rotation normalised",
         [](auto& d) {
             d.transform.rotation = {0, 0, 0, 2, {}};
         }},
        {"unsafe extension and bad position",
         [&](auto& d) {
             // Two faults at once fix the order of the checks. The 40 levels exceed the depth
             // limit of 32 and the coordinate is infinite; the extension fault must win, so the
             // code is `invalid_device` and not the transform one.
             d.transform.position.extensionFields = JSONObject{{"deep", nested(40)}};
             d.transform.position.x = infinity;
         },
         "invalid_device", kAttributes},
        {"position out of range", [](auto& d) { d.transform.position.y = 100'001; },
         "invalid_device_transform", kTransform},
        {"scale too small", [](auto& d) { d.transform.scale.z = 0; }, "invalid_device_transform",
         kTransform},
        {"zero rotation",
         [](auto& d) {
             d.transform.rotation = {0, 0, 0, 0, {}};
         },
         "invalid_device_transform", kRotation},
    };
    // The second source device keeps its screen presentations, so together the two cover
    // validation both with and without them.
    SceneDeviceInstance plain = fullInstance("device_plain");
    plain.screenPresentations.clear();
    for (const SceneDeviceInstance& source : {plain, fullInstance()}) {
        // The target has to be validated first, since checking a transform alone relies on the
        // rest of the device being valid already.
        const SceneDeviceInstance device = SceneDeviceValidator::validated(source);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on " + device.id);
            // The edit goes into a copy, so `device` keeps its valid transform for the first call
            // and for the next row.
            SceneDeviceInstance carrier = device;
            c.change(carrier);
            const auto alone = testing::domainFailure(
                [&] { SceneDeviceValidator::validatedTransform(device, carrier.transform); });
            const auto carried =
                testing::domainFailure([&] { SceneDeviceValidator::validated(carrier); });
            // Both ways must agree on whether there is a failure before their contents are
            // compared; otherwise one of the two optionals could be read while empty.
            ASSERT_EQ(alone.has_value(), carried.has_value());
            if (c.code == nullptr) {
                ASSERT_FALSE(alone.has_value());
                // On success the returned transforms must match as well. For the row with rotation
                // length 2, both calls have to deliver the normalised quaternion, not merely
                // accept it.
                EXPECT_EQ(SceneDeviceValidator::validatedTransform(device, carrier.transform),
                          SceneDeviceValidator::validated(carrier).transform);
                continue;
            }
            ASSERT_TRUE(alone.has_value());
            EXPECT_EQ(toString(alone->code), std::string_view(c.code));
            EXPECT_EQ(alone->message, c.message);
            EXPECT_EQ(alone->code, carried->code);
            EXPECT_EQ(alone->message, carried->message);
        }
    }
}

// The second device both repeats an identifier and has a zero scale. The duplicate must be
// reported, so a device's identifier is compared with the earlier ones before its own content is
// checked.
TEST(SceneDeviceValidatorTest, ListsNeedUniqueIdentifiersBeforeAnythingElse) {
    SceneDeviceInstance invalidTwin = fullInstance("device_a");
    invalidTwin.transform.scale.x = 0;
    EXPECT_DOMAIN_FAILURE(SceneDeviceValidator::validated(std::vector<SceneDeviceInstance>{
                              fullInstance("device_a"), invalidTwin}),
                          "duplicate_entity_id",
                          "Every device instance must have a unique identifier.");
    // An empty list is valid and gives an empty result, not a failure.
    EXPECT_TRUE(SceneDeviceValidator::validated(std::vector<SceneDeviceInstance>{}).empty());
    // The identifiers are deliberately out of alphabetical order: the result must keep the order
    // of the input, even if the search for duplicates sorts internally.
    auto validated = SceneDeviceValidator::validated(
        std::vector<SceneDeviceInstance>{fullInstance("device_b"), fullInstance("device_a")});
    ASSERT_EQ(validated.size(), 2u);
    EXPECT_EQ(validated[0].id, "device_b");
}

// The first repeat is where a walk through the list first meets an identifier it has seen,
// whichever identifier repeats first in sorted order.
TEST(SceneDeviceValidatorTest, FindsTheFirstRepeatedIdentifierInListOrder) {
    // `expected` is the index of the first element equal to an earlier one, or the list's size
    // when none is. In a, b, b, a the answer is 2, where b returns, although a sorts first and
    // returns at 3. The last row has two spellings of one word that differ in bytes but are
    // canonically equivalent, and they count as a repeat.
    const struct {
        std::vector<std::string_view> identifiers;
        std::size_t expected;
    } cases[] = {
        {{}, 0},
        {{"a"}, 1},
        {{"a", "b", "c"}, 3},
        {{"a", "b", "b", "a"}, 2},
        {{"x", "b", "a", "a", "b"}, 3},
        {{"b", "a", "c", "a", "b", "b"}, 3},
        {{"caf\u00e9", "cafe\u0301"}, 1},  // canonically equivalent
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SceneDeviceValidator::firstRepeatedIdentifier(c.identifiers), c.expected)
            << ::testing::PrintToString(c.identifiers);
    }
}

// Validating a list of validated instances of which some were edited gives what validating the
// whole list gives, and the same first failure: a duplicate before an invalid edit, an invalid
// edit before a later duplicate.
TEST(SceneDeviceValidatorTest, EditedListsValidateAsWholeLists) {
    SceneDeviceInstance plain = fullInstance("device_plain");
    plain.screenPresentations.clear();
    // The rotation has length 2 on purpose. Validating the list below normalises it, so the rows
    // start from devices that are already in validated form.
    plain.transform.rotation = {0, 0, 0, 2, {}};
    const std::vector<SceneDeviceInstance> validated =
        SceneDeviceValidator::validated(std::vector<SceneDeviceInstance>{
            plain, fullInstance("device_screen"), fullInstance("device_other")});
    const struct {
        // `edited` must name each position that `edit` changes, because the faster check takes the
        // other devices as validated already. The rows give positions in rising order.
        const char* name;
        std::function<void(std::vector<SceneDeviceInstance>&)> edit;
        std::vector<std::size_t> edited;
    } cases[] = {
        {"nothing edited", [](auto&) {}, {}},
        {"rotation edited",
         [](auto& list) {
             // Length 3 along one axis: the edited entry must be normalised to 1, just as
             // validating the whole list would do.
             list[0].transform.rotation = {0, 3, 0, 0, {}};
         },
         {0}},
        {"edits on both sides",
         [](auto& list) {
             list[0].colorID = "mirel.color.4";
             list[2].transform.position.x = 7;
         },
         {0, 2}},
        {"invalid edit", [](auto& list) { list[2].transform.scale.y = 0; }, {2}},
        {"duplicate before an invalid edit",
         [](auto& list) {
             // Position 1 now repeats the identifier at position 0, and position 2 has a zero
             // scale. Both faults lie in edited entries, so only the order of the walk decides
             // which one is reported.
             list[1].id = "device_plain";
             list[2].transform.scale.y = 0;
         },
         {1, 2}},
        {"invalid edit before a duplicate",
         [](auto& list) {
             // The reverse arrangement: the coordinate far beyond 100,000 comes at position 1,
             // ahead of the repeated identifier at position 2.
             list[1].transform.position.z = 1e9;
             list[2].id = "device_plain";
         },
         {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SceneDeviceInstance> list = validated;
        c.edit(list);
        // Validating the whole list serves as the reference. No row spells out an expected
        // failure; the edited form only has to give the same code and message, or the same list.
        const auto whole = testing::domainFailure([&] { SceneDeviceValidator::validated(list); });
        const auto edited =
            testing::domainFailure([&] { SceneDeviceValidator::validatedEditing(list, c.edited); });
        ASSERT_EQ(whole.has_value(), edited.has_value());
        if (whole) {
            EXPECT_EQ(whole->code, edited->code);
            EXPECT_EQ(whole->message, edited->message);
            continue;
        }
        EXPECT_EQ(SceneDeviceValidator::validatedEditing(list, c.edited),
                  SceneDeviceValidator::validated(list));
    }
}

TEST(SceneDeviceValidatorTest, BooleanHelpers) {
    // An absent optional is fine, while one that is present but empty is refused, matching the
    // rows for absent and empty colour above.
    EXPECT_TRUE(SceneDeviceValidator::isBoundedOptional(std::nullopt));
    EXPECT_FALSE(SceneDeviceValidator::isBoundedOptional(std::string()));
    EXPECT_TRUE(SceneDeviceValidator::isBounded("\u00e9\u4e2d"));
    // The second argument is the depth at which the value sits. The largest unsigned 64-bit number
    // passes at depth 32, though it does not fit a signed integer, while at depth 33 even null is
    // refused.
    EXPECT_TRUE(SceneDeviceValidator::isSafeExtensionValue(JSONValue::unsignedInteger(~0ULL), 32));
    EXPECT_FALSE(SceneDeviceValidator::isSafeExtensionValue(nullptr, 33));
    EXPECT_FALSE(SceneDeviceValidator::isSafeExtensionValue(
        JSONValue(std::numeric_limits<double>::infinity()), 0));
    // Parentheses choose the constructor that takes a count and a value, giving 257 equal
    // elements. Arrays share the limit of 256 that the object rows above show for keys.
    EXPECT_FALSE(SceneDeviceValidator::isSafeExtensionValue(JSONArray(257, JSONValue(1)), 0));
    EXPECT_TRUE(SceneDeviceValidator::isSafeExtensionValue(JSONArray(256, JSONValue(1)), 0));
}

// `count` devices, the first `bindings` of them showing media on their primary screen.
std::vector<SceneDeviceInstance> scene(int count, int bindings) {
    std::vector<SceneDeviceInstance> devices;
    for (int index = 0; index < count; ++index) {
        SceneDeviceInstance device = SceneDeviceInstance::workspaceDefault();
        device.id = "device_" + std::to_string(index);
        // Content and presentation must name the same asset, or the device would break the binding
        // rule tested above. Callers keep `bindings` at or below `count`; a larger number has no
        // further effect.
        if (index < bindings) {
            std::string asset = "asset_" + std::to_string(index);
            device.screenContent["primary"] = asset;
            device.screenPresentations["primary"] = testing::videoPresentation(asset);
        }
        devices.push_back(device);
    }
    return devices;
}

// The policy compares two states and does not judge the new one alone: a canvas already over a
// limit may stay there or shrink, but it may not grow further.
TEST(SceneDeviceValidatorTest, CapacityPolicyJudgesGrowthPastTheLimits) {
    const char* devicesMessage = "A Mirel canvas supports at most 8 device instances.";
    const char* bindingsMessage =
        "A Mirel canvas supports at most 8 active device-screen media bindings.";
    struct Transition {
        int devicesBefore, bindingsBefore, devicesAfter, bindingsAfter;
        const char* message = nullptr;
    };
    // Going from 10 devices to 9 passes although 9 exceeds 8, because the number falls. In 9/7 to
    // 9/9 the devices stay level, so only the bindings, rising from 7 past 8, are refused. In 9/8
    // to 10/9 both grow beyond the limit and the device message comes first.
    std::vector<Transition> transitions{
        {7, 0, 8, 0, nullptr},         {8, 0, 9, 0, devicesMessage},  {10, 0, 9, 0, nullptr},
        {9, 0, 9, 0, nullptr},         {9, 7, 9, 9, bindingsMessage}, {9, 9, 9, 9, nullptr},
        {9, 8, 10, 9, devicesMessage}, {8, 8, 8, 8, nullptr},
    };
    for (const Transition& t : transitions) {
        auto before = scene(t.devicesBefore, t.bindingsBefore);
        auto after = scene(t.devicesAfter, t.bindingsAfter);
        auto failure = testing::domainFailure(
            [&] { SceneProjectCapacityPolicy::validateTransition(before, after); });
        std::string label = std::to_string(t.devicesBefore) + "/" +
                            std::to_string(t.bindingsBefore) + " -> " +
                            std::to_string(t.devicesAfter) + "/" + std::to_string(t.bindingsAfter);
        if (t.message == nullptr) {
            EXPECT_FALSE(failure.has_value()) << label;
            continue;
        }
        ASSERT_TRUE(failure.has_value()) << label;
        EXPECT_EQ(toString(failure->code), "operation_limit_exceeded") << label;
        EXPECT_EQ(failure->message, t.message) << label;
        EXPECT_TRUE(failure->retryable);
    }
}

// Two devices really show media. The third has content without a presentation for that screen, and
// a presentation on another screen that carries no media; neither half makes a binding, so the
// count stays 2.
TEST(SceneDeviceValidatorTest, BindingCountIgnoresScreenContentWithoutMedia) {
    auto devices = scene(3, 2);
    devices[2].screenContent["primary"] = "asset_unbound";
    devices[2].screenPresentations["secondary"] = SceneDeviceScreenPresentation::portrait();
    EXPECT_EQ(SceneProjectCapacityPolicy::deviceScreenMediaBindingCount(devices), 2u);
}

}  // namespace
}  // namespace mirel::scene
