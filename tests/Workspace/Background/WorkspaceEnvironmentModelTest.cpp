/*
 * Runs the environment settings model and the inspector widgets on top of it against a temporary
 * workspace whose project can be read back from disk. A test usually changes the model or clicks a
 * widget, calls settle() to let loading and saving finish, and then compares the model with the
 * stored project. The on-disk helpers must come after settle(), while checks placed before it look
 * at the state that changes immediately. The later tests show real widgets, so they also process
 * events before reading geometry, focus or accessibility state.
 */
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <algorithm>

#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorDisclosureGroup.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundSection.h"
#include "Mirel/Workspace/Background/WorkspaceGradientPresetCatalog.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentSection.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneEnvironmentMode;
using testing::BackgroundTestWorkspace;

TEST(WorkspaceEnvironmentModelTest, PresetsLoadAndImmediateChangesSaveAtOnce) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.environment();
    ASSERT_TRUE(workspace.settle());
    ASSERT_FALSE(model.presets().empty());
    EXPECT_FALSE(model.failure());
    // The baseline is read after the first settle(), so only the edits below can raise the
    // revision.
    const std::int64_t revision = workspace.revisionOnDisk();

    model.setSimpleLightingEnabled(!model.settings().simpleLightingEnabled);
    // The setter clamps immediately: 750 becomes 500 before anything is saved, so the next check
    // needs no settle().
    model.setReflectionProbeIntensity(750);
    EXPECT_EQ(model.settings().reflectionProbeIntensity, 500);
    ASSERT_TRUE(workspace.settle());
    // Comparing the whole settings value shows that the clamped 500 and the toggled lighting both
    // reached the project.
    EXPECT_EQ(workspace.environmentOnDisk(), model.settings());
    // Two separate immediate changes were made, and the check accepts any number of saves for them
    // as long as there was at least one.
    EXPECT_GT(workspace.revisionOnDisk(), revision);

    // NaN compares false with both limits, so it needs its own rule: it becomes 200, whereas the
    // out-of-range -3 below becomes the nearest limit, 0.
    model.setReflectionProbeIntensity(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(model.settings().reflectionProbeIntensity, 200);
    model.setReflectionProbeIntensity(-3);
    EXPECT_EQ(model.settings().reflectionProbeIntensity, 0);

    // A preset that is not installed is refused; an installed one is saved.
    model.selectPreset("not.installed");
    // presets() was checked to be non-empty above; back() on an empty list would be undefined.
    const std::string other = model.presets().back().id;
    model.selectPreset(other);
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.environmentOnDisk().presetID, other);
    // The preview bytes are read with no further wait, so they have to be present once settle()
    // returns.
    EXPECT_TRUE(model.previewData(other).has_value());
}

// A stored preset that is not installed is reported only in preset mode.
TEST(WorkspaceEnvironmentModelTest, AMissingStoredPresetIsReportedInPresetModeOnly) {
    // The stale identifier is part of the stored settings the workspace opens with, because
    // selectPreset() would refuse it.
    auto stored = scene::SceneEnvironmentSettings::workspaceDefault();
    stored.presetID = "not.installed";
    stored.mode = SceneEnvironmentMode::environmentPreset;
    {
        // The inner scope closes this workspace before the second one opens with the same stored
        // preset but another mode.
        BackgroundTestWorkspace workspace(scene::SceneBackgroundSettings::workspaceDefault(),
                                          stored);
        ASSERT_TRUE(workspace.settle());
        ASSERT_FALSE(workspace.environment().presets().empty());
        EXPECT_EQ(workspace.environment().failure(),
                  WorkspaceEnvironmentModel::missingPresetFailure());
    }
    stored.mode = SceneEnvironmentMode::linear;
    BackgroundTestWorkspace workspace(scene::SceneBackgroundSettings::workspaceDefault(), stored);
    auto& model = workspace.environment();
    ASSERT_TRUE(workspace.settle());
    // In linear mode the preset list is not loaded on opening, so there is nothing to compare the
    // stored identifier with and no failure.
    EXPECT_TRUE(model.presets().empty());
    EXPECT_FALSE(model.failure());
    // Entering preset mode loads the list and finds the stored preset missing.
    model.setMode(SceneEnvironmentMode::environmentPreset);
    // The list is loaded asynchronously after the mode change, so the failure can be expected only
    // after settling.
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(model.failure(), WorkspaceEnvironmentModel::missingPresetFailure());
    // Choosing an installed preset in another mode stores only the preset.
    model.setMode(SceneEnvironmentMode::linear);
    // The list loaded for preset mode is still held after going back to linear, which is what
    // makes front() valid here.
    const std::string installed = model.presets().front().id;
    model.selectPreset(installed);
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.environmentOnDisk().presetID, installed);
    EXPECT_EQ(workspace.environmentOnDisk().mode, SceneEnvironmentMode::linear);
}

TEST(WorkspaceEnvironmentModelTest, ADragSavesOnceAndAModeChangeFollowsWithTheImage) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.environment();
    ASSERT_TRUE(workspace.settle());
    const std::int64_t revision = workspace.revisionOnDisk();
    // Between beginInteraction() and commitInteraction() the previews change the model without a
    // save each: 20, 40 and 60 add exactly one revision, and the last value is the one stored.
    model.beginInteraction();
    for (double value : {20.0, 40.0, 60.0}) {
        // preview() takes a complete settings value, so each tick starts from the current one to
        // keep the other fields as they are.
        auto copy = model.settings();
        copy.reflectionProbeIntensity = value;
        model.preview(copy);
    }
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.revisionOnDisk(), revision + 1);
    EXPECT_EQ(workspace.environmentOnDisk().reflectionProbeIntensity, 60);

    // Image mode may be entered before an image is chosen; the model then has no active URL and
    // the import below supplies it.
    model.setMode(SceneEnvironmentMode::image);
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.activeImageURL());
    // The second argument hands the source file over to the import, which is why light.png must be
    // gone afterwards.
    model.importImage(workspace.writeImage("light.png", 32, 16), true);
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    ASSERT_TRUE(model.activeImageURL());
    EXPECT_TRUE(workspace.environmentOnDisk().image.has_value());
    EXPECT_FALSE(std::filesystem::exists(workspace.scratch.path() / "light.png"));
    EXPECT_EQ(model.settings(), workspace.environmentOnDisk());
}

TEST(WorkspaceEnvironmentModelTest, ABadImageFailsAndLeavesTheProjectUnchanged) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.environment();
    ASSERT_TRUE(workspace.settle());
    // The raw JSON is kept instead of single fields, so a save that altered nothing but the
    // revision would also be noticed.
    const std::string json = workspace.projectJSONOnDisk();
    const auto bad = workspace.writeImage("broken.png", 64, 64);
    // A PNG's signature (8 bytes) and header chunk (25 bytes) take 33 bytes, so a file cut to 30
    // ends inside the header and cannot be decoded.
    std::filesystem::resize_file(bad, 30);
    model.importImage(bad, false);
    ASSERT_TRUE(workspace.settle());
    EXPECT_TRUE(model.failure());
    // The importing flag must drop on the failure path too, not just after a successful import.
    EXPECT_FALSE(model.isImporting());
    EXPECT_EQ(workspace.projectJSONOnDisk(), json);
}

// A source the import owns is removed even when the workspace closes before the import begins.
TEST(WorkspaceEnvironmentModelTest, AnOwnedSourceGoesWhenTheModelGoesBeforeItsImport) {
    BackgroundTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    const auto source = workspace.writeImage("pasted.png");
    workspace.environment().importImage(source, true);
    // There is deliberately no settle() after importImage(): the import must still be pending when
    // the session is reset, or this would test the ordinary clean-up after an import.
    ASSERT_TRUE(workspace.environment().isImporting());
    // The model must not be reached through the workspace from here on, so the last check looks
    // only at the file system.
    workspace.session.reset();
    EXPECT_FALSE(std::filesystem::exists(source));
}

// The sections switch modes through their pickers and show the active mode's controls.
TEST(WorkspaceInspectorSectionsTest, EveryEnvironmentPresetCardStaysInViewAtTheColumnsWidth) {
    BackgroundTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    ASSERT_GE(workspace.environment().presets().size(), 3u);
    WorkspaceEnvironmentPresetPicker picker(workspace.environment());
    picker.resize(290, 1200);
    picker.show();
    // Layout happens while events are processed; card positions read earlier could be stale.
    QApplication::processEvents();
    // The cards shown now (a replaced set is hidden before it goes).
    QList<QAbstractButton*> cards = picker.findChildren<QAbstractButton*>();
    cards.removeIf([&](const QAbstractButton* card) { return !card->isVisibleTo(&picker); });
    ASSERT_EQ(cards.size(), static_cast<qsizetype>(workspace.environment().presets().size()));
    for (const QAbstractButton* card : cards) {
        // A card's own position is relative to its direct parent, so its origin is mapped into the
        // picker before the rectangles are compared.
        const QRect inPicker(card->mapTo(&picker, QPoint(0, 0)), card->size());
        EXPECT_TRUE(picker.rect().contains(inPicker)) << card->toolTip().toStdString();
    }
}

// While the presets load, the picker is as tall as a row of the cards that replace it, so the
// section does not jump when the list arrives.
TEST(WorkspaceInspectorSectionsTest, ThePresetLoadingStateKeepsTheHeightOfARowOfCards) {
    // The workspace is not settled before the picker is built, so the picker starts while the
    // presets are still loading.
    BackgroundTestWorkspace workspace;
    WorkspaceEnvironmentPresetPicker picker(workspace.environment());
    picker.resize(290, 1200);
    picker.show();
    ASSERT_EQ(picker.state(), QStringLiteral("loading"));
    auto* loading =
        picker.findChild<QWidget*>(QStringLiteral("workspace.environment.preset.loading"));
    ASSERT_NE(loading, nullptr);
    // A size hint can be smaller than an explicit minimum, so the larger of the two is taken. It
    // is measured before settling because the loading widget may be replaced after that.
    const int loadingHeight = loading->sizeHint().expandedTo(loading->minimumSize()).height();
    ASSERT_TRUE(workspace.settle());
    // refresh() makes the picker reread the model, whose list has now arrived, and the state must
    // then be "strip".
    picker.refresh();
    QApplication::processEvents();
    ASSERT_EQ(picker.state(), QStringLiteral("strip"));
    const QList<QAbstractButton*> cards = picker.findChildren<QAbstractButton*>();
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_EQ(loadingHeight, cards.front()->height());
}

// Assistive technology reads which preset card is the chosen one, before and after a click. The
// cards are built once: choices and ticks of the intensity slider keep every card (and its
// decoded preview) and change only their state.
TEST(WorkspaceInspectorSectionsTest, PresetCardsExposeTheChosenPresetAsChecked) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.environment();
    ASSERT_TRUE(workspace.settle());
    ASSERT_GE(model.presets().size(), 2u);
    WorkspaceEnvironmentPresetPicker picker(model);
    picker.resize(290, 1200);
    picker.show();
    QApplication::processEvents();
    const QList<QAbstractButton*> cards = picker.findChildren<QAbstractButton*>();
    ASSERT_EQ(cards.size(), static_cast<qsizetype>(model.presets().size()));
    // A QPointer turns null when its widget is destroyed, so a rebuilt card is noticed even if the
    // new one were allocated at the same address.
    const std::vector<QPointer<QAbstractButton>> watched(cards.begin(), cards.end());
    const auto checkedCards = [&picker] {
        QApplication::processEvents();
        std::vector<QString> checked;
        for (QAbstractButton* card : picker.findChildren<QAbstractButton*>()) {
            if (!card->isVisibleTo(&picker))
                continue;
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(card);
            // ASSERT macros return void and cannot be used in a lambda that returns a vector, so
            // the null case is reported here and then skipped by hand.
            EXPECT_NE(access, nullptr);
            if (access == nullptr)
                continue;
            // An unchosen card must also be checkable; otherwise assistive technology could not
            // tell "not chosen" from "has no such state".
            EXPECT_TRUE(access->state().checkable);
            if (access->state().checked)
                checked.push_back(access->text(QAccessible::Name));
        }
        return checked;
    };
    // An unknown identifier gives an empty name, so a comparison with a real card's name fails
    // instead of crashing.
    const auto nameOf = [&model](const std::string& id) {
        for (const auto& preset : model.presets())
            if (preset.id == id)
                return WorkspaceEnvironmentPresetPicker::displayName(preset.id, preset.name);
        return QString();
    };
    // Comparing the complete list checks two things at once: the chosen card is marked and no
    // second card is.
    EXPECT_EQ(checkedCards(), std::vector<QString>{nameOf(model.settings().presetID)});

    // Picks a preset that is not the current one: the last, or the first if the last is already
    // chosen. With the two or more presets required above, the two ends differ.
    const auto& other = model.presets().back().id == model.settings().presetID
                            ? model.presets().front()
                            : model.presets().back();
    const QString otherName = WorkspaceEnvironmentPresetPicker::displayName(other.id, other.name);
    for (QAbstractButton* card : picker.findChildren<QAbstractButton*>())
        if (card->isVisibleTo(&picker) && card->accessibleName() == otherName)
            card->click();
    // The click changes the model synchronously, so no settle() is needed before this check;
    // refresh() then brings the cards in line.
    EXPECT_EQ(model.settings().presetID, other.id);
    picker.refresh();
    EXPECT_EQ(checkedCards(), std::vector<QString>{otherName});
    // Clicking the chosen card again keeps it checked.
    for (QAbstractButton* card : picker.findChildren<QAbstractButton*>())
        if (card->isVisibleTo(&picker) && card->accessibleName() == otherName)
            card->click();
    EXPECT_EQ(checkedCards(), std::vector<QString>{otherName});
    // The save from the click is finished first, so the drag below starts from a settled project.
    ASSERT_TRUE(workspace.settle());
    model.beginInteraction();
    // Events are processed after every tick so that a rebuild triggered by a preview would really
    // take place and be seen by the checks below.
    for (double intensity : {120.0, 121.0, 122.0}) {
        auto copy = model.settings();
        copy.reflectionProbeIntensity = intensity;
        model.preview(copy);
        QApplication::processEvents();
    }
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(checkedCards(), std::vector<QString>{otherName});
    EXPECT_TRUE(std::none_of(watched.begin(), watched.end(),
                             [](const auto& card) { return card.isNull(); }));
    // Equal pointers in equal order mean that no card was replaced, added or moved.
    EXPECT_EQ(picker.findChildren<QAbstractButton*>(), cards);

    // Chosen with the keyboard, the new card set keeps the focus on the chosen card.
    QApplication::setActiveWindow(&picker);
    const auto& first = model.presets().front();
    const QString firstName = WorkspaceEnvironmentPresetPicker::displayName(first.id, first.name);
    for (QAbstractButton* card : picker.findChildren<QAbstractButton*>())
        if (card->isVisibleTo(&picker) && card->accessibleName() == firstName)
            card->setFocus();
    // Without an active window the application has no focus widget, and the key press below would
    // have no target.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(model.settings().presetID, first.id);
    picker.refresh();
    EXPECT_EQ(checkedCards(), std::vector<QString>{firstName});
    // processEvents() does not run deletions posted with deleteLater(), so they are flushed
    // explicitly; a focused card that was about to go would be gone before the focus is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->isVisible());
    EXPECT_EQ(focused->accessibleName(), firstName);
    ASSERT_TRUE(workspace.settle());
}

TEST(WorkspaceInspectorSectionsTest, ModePickersDriveTheModels) {
    BackgroundTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    WorkspaceBackgroundSection background(workspace.background(), false);
    background.resize(360, 900);
    background.show();
    // Each mode is paired with whether it has controls of its own; transparent alone has none.
    // Color stays last because the check after the loop expects it on disk.
    const std::vector<std::pair<scene::SceneBackgroundMode, bool>> modes = {
        {scene::SceneBackgroundMode::linear, true},
        {scene::SceneBackgroundMode::radial, true},
        {scene::SceneBackgroundMode::gradientPreset, true},
        {scene::SceneBackgroundMode::sky, true},
        {scene::SceneBackgroundMode::image, true},
        {scene::SceneBackgroundMode::desktopImage, true},
        {scene::SceneBackgroundMode::transparent, false},
        {scene::SceneBackgroundMode::color, true}};
    for (const auto& [mode, hasControls] : modes) {
        // Emitting the picker's signal stands in for a user's choice; the choice identifier is the
        // enum's integer value written as text.
        Q_EMIT background.modePicker().selectionChanged(QString::number(static_cast<int>(mode)));
        EXPECT_EQ(workspace.background().settings().mode, mode);
        EXPECT_EQ(background.modeControls() != nullptr, hasControls);
    }
    // This must be read before settle(), while the mode changes above are still being saved.
    EXPECT_TRUE(background.showsSavingIndicator());
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(background.showsSavingIndicator());
    EXPECT_EQ(workspace.backgroundOnDisk().mode, scene::SceneBackgroundMode::color);

    WorkspaceEnvironmentSection environment(workspace.environment(), false);
    environment.show();
    Q_EMIT environment.modePicker().selectionChanged(
        QString::number(static_cast<int>(SceneEnvironmentMode::linear)));
    EXPECT_EQ(workspace.environment().settings().mode, SceneEnvironmentMode::linear);
    ASSERT_TRUE(environment.sourceControls());
    // The section clamps to the same 0 to 500 range as the model: 700 gives 500 and -3 gives 0.
    EXPECT_EQ(WorkspaceEnvironmentSection::intensityValue(700), 500);
    EXPECT_EQ(WorkspaceEnvironmentSection::intensityValue(-3), 0);
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.environmentOnDisk().mode, SceneEnvironmentMode::linear);

    // The intensity reads beside its title, and follows a drag's preview.
    EXPECT_EQ(environment.intensityValueLabel().text(),
              WorkspaceEnvironmentSection::formattedIntensity(
                  workspace.environment().settings().reflectionProbeIntensity));
    auto preview = workspace.environment().settings();
    preview.reflectionProbeIntensity = 37.5;
    // No refresh() is called on the section: the label has to follow the model's own change notice
    // during the drag.
    workspace.environment().beginInteraction();
    workspace.environment().preview(preview);
    EXPECT_EQ(environment.intensityValueLabel().text(),
              WorkspaceEnvironmentSection::formattedIntensity(37.5));
    workspace.environment().commitInteraction();
    ASSERT_TRUE(workspace.settle());
}

// Standing alone, each section is a collapsible group under its own title that starts open and
// hides its controls when collapsed; embedded, it has no group.
TEST(WorkspaceInspectorSectionsTest, StandaloneSectionsCollapseUnderTheirTitles) {
    BackgroundTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    WorkspaceBackgroundSection background(workspace.background(), true);
    WorkspaceEnvironmentSection environment(workspace.environment(), true);
    const std::vector<std::pair<const char*, widgets::WorkspaceInspectorDisclosureGroup*>> groups =
        {{"background", background.disclosureGroup()},
         {"environment", environment.disclosureGroup()}};
    // isVisible() is true only if every ancestor is shown too, so both sections are shown before
    // their groups are examined.
    background.show();
    environment.show();
    for (const auto& [name, group] : groups) {
        SCOPED_TRACE(name);
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->isExpanded());
        EXPECT_TRUE(group->content().isVisible());
        group->header().click();
        EXPECT_FALSE(group->isExpanded());
        EXPECT_FALSE(group->content().isVisible());
    }
    // A widget inside the group is checked as well, which shows that the picker really lives in
    // the collapsed content.
    EXPECT_FALSE(background.modePicker().isVisible());
    EXPECT_EQ(WorkspaceBackgroundSection(workspace.background(), false).disclosureGroup(), nullptr);
    EXPECT_EQ(WorkspaceEnvironmentSection(workspace.environment(), false).disclosureGroup(),
              nullptr);
}

}  // namespace
}  // namespace mirel::workspace
