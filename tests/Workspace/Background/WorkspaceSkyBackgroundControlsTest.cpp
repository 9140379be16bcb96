/*
 * Calls the sky background controls and one of their parameter rows directly and checks what
 * reaches the callbacks. SkyRecorder takes the place of the owner: it counts how often an
 * interaction begins and ends and keeps each previewed sky in order. It never hands a preview
 * back, so the controls go on holding whatever the constructor or setSettings gave them last.
 * Tests therefore pass a changed sky in by hand between two steps.
 */
#include "Mirel/Workspace/Background/WorkspaceSkyBackgroundControls.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <numbers>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Workspace/Background/WorkspaceSkyParameterControl.h"

namespace mirel::workspace {
namespace {

using scene::SceneBackgroundColor;
using scene::SceneSkyBackgroundSettings;

// The callbacks capture this recorder by pointer, so it has to outlive the controls; each test
// declares it first, which destroys it last.
struct SkyRecorder {
    WorkspaceSkyBackgroundControls::Callbacks callbacks() {
        return {[this] { ++began; },
                [this](const SceneSkyBackgroundSettings& sky) { previews.push_back(sky); },
                [this] { ++ended; }};
    }
    int began = 0;
    int ended = 0;
    std::vector<SceneSkyBackgroundSettings> previews;
};

// The parameter row shows a stored value as it is but edits it only within its range; its
// reset does nothing within the tolerance.
TEST(WorkspaceSkyBackgroundControlsTest, AParameterShowsTheStoredValueAndWritesWithinItsRange) {
    // Comparing the whole list further down also proves that building the row with an out-of-range
    // value reports no write.
    std::vector<double> previews;
    int began = 0;
    WorkspaceSkyParameterControl control(
        {"workspace.background.sky.blur", "workspace.inspector.help.skyTurbidity", 0.5, 0, 1, 0.01},
        1.7, {[&] { ++began; }, [&](double value) { previews.push_back(value); }, [] {}});
    // The label keeps the stored 1.7, while the slider and the text field stop at the upper bound
    // 1.
    EXPECT_EQ(control.slider().formattedValue(), QStringLiteral("1.7"));
    EXPECT_DOUBLE_EQ(control.slider().value(), 1);
    EXPECT_EQ(control.field().text(), QStringLiteral("1"));
    // -3 is raised to 0 and 0.25 passes unchanged.
    control.write(-3);
    control.write(0.25);
    EXPECT_EQ(previews, (std::vector<double>{0, 0.25}));

    // 2π is 6.28318…, cut to three decimals; 0.45 and 1250 get no padding zeros.
    for (const auto& [value, text] : std::vector<std::pair<double, const char*>>{
             {0.45, "0.45"}, {2 * std::numbers::pi, "6.283"}, {1250, "1250"}})
        EXPECT_EQ(WorkspaceSkyParameterControl::formattedValue(value), QString::fromUtf8(text));

    // 4e-7 away from the default 0.5 still counts as the default. The zero count also shows that
    // the two writes above opened no interaction; only the reset from 0.6 does.
    control.setValue(0.5 + 4e-7);
    EXPECT_TRUE(control.isResetDisabled());
    control.reset();
    EXPECT_EQ(began, 0);
    control.setValue(0.6);
    control.reset();
    EXPECT_EQ(began, 1);
    EXPECT_DOUBLE_EQ(previews.back(), 0.5);
}

TEST(WorkspaceSkyBackgroundControlsTest, TheHorizonIsTypedInDegreesAndWrittenInRadians) {
    SkyRecorder recorder;
    WorkspaceSkyBackgroundControls controls(WorkspaceSkyBackgroundControls::defaultSky(),
                                            recorder.callbacks());
    QLineEdit* horizon = nullptr;
    // The rows are told apart by their localized accessible name.
    for (auto* parameter : controls.findChildren<WorkspaceSkyParameterControl*>())
        if (parameter->field().accessibleName() ==
            widgets::localized("workspace.background.sky.horizon"))
            horizon = &parameter->field();
    ASSERT_NE(horizon, nullptr);
    for (const auto& [typed, radians] :
         std::vector<std::pair<const char*, double>>{{"400", std::numbers::pi / 2},
                                                     {"-120", -std::numbers::pi / 2},
                                                     {"30", 30 * std::numbers::pi / 180}}) {
        horizon->setText(QString::fromUtf8(typed));
        // setText does not emit editingFinished, so the signal is sent by hand, and the field
        // needs no focus.
        Q_EMIT horizon->editingFinished();
        // back() on an empty vector is undefined, so the test stops here if nothing was written.
        ASSERT_FALSE(recorder.previews.empty());
        EXPECT_DOUBLE_EQ(recorder.previews.back().horizonElevation, radians) << typed;
    }
}

TEST(WorkspaceSkyBackgroundControlsTest, TheGroundColourSwitchRestoresTheLastColour) {
    SkyRecorder recorder;
    SceneSkyBackgroundSettings sky = WorkspaceSkyBackgroundControls::defaultSky();
    sky.horizonElevation = 2.0;  // outside the editor's range
    WorkspaceSkyBackgroundControls controls(sky, recorder.callbacks());
    // The switch writes the whole sky, not just the colour. With no colour shown before, it starts
    // from white, and the horizon of 2.0, above π/2 ≈ 1.571, comes out as 0 rather than as the
    // nearest bound.
    controls.setGroundColorEnabled(true);
    ASSERT_EQ(recorder.previews.size(), 1u);
    EXPECT_EQ(recorder.previews.back().groundColor, (SceneBackgroundColor{1, 1, 1, 1}));
    EXPECT_EQ(recorder.previews.back().horizonElevation, 0);

    // A horizon on the range's edge stays; the colour last shown comes back after off and on.
    sky.horizonElevation = std::numbers::pi / 2;
    sky.groundColor = SceneBackgroundColor{0.2, 0.4, 0.6, 1};
    controls.setSettings(sky);
    controls.setGroundColorEnabled(false);
    EXPECT_EQ(recorder.previews.back().groundColor, std::nullopt);
    EXPECT_EQ(recorder.previews.back().horizonElevation, std::numbers::pi / 2);
    // Settings without a ground colour do not erase the remembered one.
    sky.groundColor.reset();
    controls.setSettings(sky);
    controls.setGroundColorEnabled(true);
    EXPECT_EQ(recorder.previews.back().groundColor, (SceneBackgroundColor{0.2, 0.4, 0.6, 1}));
    EXPECT_EQ(recorder.previews.back().horizonElevation, std::numbers::pi / 2);
    // Three switches make three complete interactions; the setSettings calls add none.
    EXPECT_EQ(recorder.began, 3);
    EXPECT_EQ(recorder.ended, 3);

    // A write that changes nothing calls nothing.
    controls.setGroundColorEnabled(false);
    controls.setFlag(&SceneSkyBackgroundSettings::useAsLighting, false);
    EXPECT_EQ(recorder.previews.size(), 3u);
}

TEST(WorkspaceSkyBackgroundControlsTest, TheResetRestoresEveryFieldOfTheDefaultSky) {
    SkyRecorder recorder;
    WorkspaceSkyBackgroundControls controls(WorkspaceSkyBackgroundControls::defaultSky(),
                                            recorder.callbacks());
    auto* reset = controls.findChild<QPushButton*>();
    ASSERT_NE(reset, nullptr);
    // With the default sky there is nothing to restore.
    EXPECT_FALSE(reset->isEnabled());

    // A field without a control of its own enables the reset, which restores it too.
    SceneSkyBackgroundSettings sky = WorkspaceSkyBackgroundControls::defaultSky();
    sky.contrast = 0.3;
    controls.setSettings(sky);
    EXPECT_TRUE(reset->isEnabled());
    // click() does nothing on a disabled button, so this step relies on the check above.
    reset->click();
    // One preview carries all fields together, inside a single begin and end.
    ASSERT_EQ(recorder.previews.size(), 1u);
    EXPECT_EQ(recorder.previews.back(), WorkspaceSkyBackgroundControls::defaultSky());
    EXPECT_EQ(recorder.began, 1);
    EXPECT_EQ(recorder.ended, 1);
}

}  // namespace
}  // namespace mirel::workspace
