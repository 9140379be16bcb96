/*
 * Runs the validator on texts that repeat, differ only in spaces, or fail, and checks that the
 * outcome depends on the current text and not on the calls before it. The order of the calls is
 * the point of the test.
 */
#include <gtest/gtest.h>

#include <string>

#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {
namespace {

using Settings = SceneCameraSettings;
namespace Validator = SceneCameraSettingsValidator;

// Starting from the default settings, which pass, leaves only the given id or name as a cause of
// failure.
Settings named(const std::string& id, const std::string& name) {
    Settings settings = Settings::workspaceDefault();
    settings.id = id;
    settings.name = name;
    return settings;
}

// Identifiers and names that passed are remembered by their text: each new text is checked and
// trimmed on its own, however the calls alternate.
TEST(SceneCameraSettingsValidatorRepeat, EachTextIsCheckedAndTrimmedOnItsOwn) {
    EXPECT_EQ(Validator::validated(named("camera_a", "  Hero ")).name, "Hero");
    EXPECT_EQ(Validator::validated(named("camera_a", "  Hero ")).name, "Hero");
    EXPECT_EQ(Validator::validated(named("camera_a", "\tOther\n")).name, "Other");
    EXPECT_EQ(Validator::validated(named("camera_a", "Hero")).name, "Hero");
    EXPECT_THROW(Validator::validated(named("camera..a", "Hero")), SceneDomainFailure);
    EXPECT_THROW(Validator::validated(named("camera_a", "   ")), SceneDomainFailure);
    EXPECT_TRUE(Validator::isSafeCameraID("camera_a"));
    EXPECT_FALSE(Validator::isSafeCameraID("camera_a/"));
    EXPECT_FALSE(Validator::isSafeCameraID(""));
    // Asking again after two refusals shows that a rejected identifier does not change the answer
    // for an accepted one.
    EXPECT_TRUE(Validator::isSafeCameraID("camera_a"));
    EXPECT_THROW(Validator::validated(named("camera_a", "")), SceneDomainFailure);
}

}  // namespace
}  // namespace mirel::scene
