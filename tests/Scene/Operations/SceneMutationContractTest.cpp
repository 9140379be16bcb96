/*
 * Checks how payload kinds map to use-case identifiers and which identifiers the contract accepts.
 * One test pins literal identifiers for chosen kinds, the next walks the full list of kinds and
 * counts distinct names and identifiers, and the last probes the validator at its length and
 * character limits. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneOperationPayloadKind.h"

namespace mirel::scene {
namespace {

using Kind = SceneOperationPayloadKind;

TEST(SceneMutationContractTest, SingleAndPluralKindsShareTheirIdentifier) {
    struct Case {
        Kind kind;
        std::string_view useCase;
    };
    // Literal text is needed because an identifier cannot be computed from the case name:
    // setActiveCamera, for example, gives mirel.scene.camera.update.
    const Case cases[] = {
        {Kind::setDeviceTransform, "mirel.scene.device_transform.update"},
        {Kind::setDeviceTransforms, "mirel.scene.device_transform.update"},
        {Kind::removeBackgroundAudio, "mirel.scene.audio.remove"},
        {Kind::createCameraAnimationClip, "mirel.scene.camera_animation.create"},
        {Kind::createCameraAnimationClips, "mirel.scene.camera_animation.create"},
        {Kind::updateCameraAnimationEndpoint, "mirel.scene.camera_animation.update_endpoints"},
        {Kind::updateCameraAnimationEndpoints, "mirel.scene.camera_animation.update_endpoints"},
        {Kind::migrateResourceIdentities, "mirel.internal.resource_identity.migrate"},
        {Kind::setActiveCamera, "mirel.scene.camera.update"},
        {Kind::setTimelineDuration, "mirel.scene.timeline.update_duration"},
        {Kind::updateDeviceArticulationAnimationEndpoints,
         "mirel.scene.device_articulation_animation.update_endpoints"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(SceneMutationContract::useCase(testCase.kind), testCase.useCase)
            << toString(testCase.kind);
    }
}

TEST(SceneMutationContractTest, EveryKindHasAnAcceptableIdentifierAndACaseName) {
    std::set<std::string_view> names;
    std::set<std::string_view> useCases;
    for (Kind kind : allSceneOperationPayloadKinds()) {
        const std::string_view useCase = SceneMutationContract::useCase(kind);
        EXPECT_TRUE(SceneMutationContract::isValidContractIdentifier(useCase)) << useCase;
        // migrateResourceIdentities is exempt because its identifier begins with mirel.internal.
        // instead. The compared prefix is exactly 12 characters long.
        if (kind != Kind::migrateResourceIdentities) {
            EXPECT_EQ(useCase.substr(0, 12), "mirel.scene.") << useCase;
        }
        useCases.insert(useCase);
        names.insert(toString(kind));
        EXPECT_EQ(sceneOperationPayloadKindFromString(toString(kind)), kind);
    }
    // A set drops duplicates, so two kinds with the same name would leave fewer than 45 entries. A
    // newly added kind raises this count, and the next one too unless it reuses an identifier.
    EXPECT_EQ(names.size(), 45u);
    // Three pairs of single and plural forms share one identifier.
    EXPECT_EQ(useCases.size(), 42u);
    // Lookup is case-sensitive, and text that names no kind yields an empty optional.
    EXPECT_EQ(sceneOperationPayloadKindFromString("SetCanvas"), std::nullopt);
    EXPECT_EQ(sceneOperationPayloadKindFromString(""), std::nullopt);
}

TEST(SceneMutationContractTest, IdentifierRuleBoundsLengthAndCharacters) {
    struct Case {
        std::string identifier;
        bool valid;
    };
    // The prefix "mirel." takes 6 characters, so the rows sit on both length edges: 8 and 160 (6 +
    // 154) pass, 7 and 161 fail. An empty segment between dots is refused as well.
    const Case cases[] = {
        {"mirel.scene.camera.reset", true},
        {"mirel.ab", true},
        {"mirel.a", false},
        {"mirel." + std::string(154, 'x'), true},
        {"mirel." + std::string(155, 'x'), false},
        {"mirel.scene..update", false},
        {"mirel.scene.device-layout_2", true},
        {"Mirel.scene.update", false},
        {"scene.mirel.update", false},
        {"mirel.scene.up date", false},
        {"mirel.scene.upd/ate", false},
        {"mirel.scene.caméra", false},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(SceneMutationContract::isValidContractIdentifier(testCase.identifier),
                  testCase.valid)
            << testCase.identifier;
    }
}

}  // namespace
}  // namespace mirel::scene
