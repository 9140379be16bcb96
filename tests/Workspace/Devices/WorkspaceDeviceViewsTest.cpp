// The device inspector's views offscreen over a real workspace.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorValueField.h"
#include "Mirel/Workspace/Devices/Appearance/WorkspaceDeviceAppearanceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceActionRows.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceAppearanceControls.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceInspectorSection.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLayoutControls.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLibraryCards.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLibraryPanel.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceValueField.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceSearchField.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceSelectedDeviceControls.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Workspace/Devices/DevicesTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {
namespace {

TEST(WorkspaceDeviceViewsTest, InspectorRowsAndActionsFollowTheModel) {
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")});
    WorkspaceDeviceInspectorSection section(*workspace.devices, false);
    section.resize(380, 1400);
    section.show();
    ASSERT_EQ(section.rows().size(), 1u);
    EXPECT_FALSE(section.primaryActions().replaceButton().isEnabled());
    EXPECT_TRUE(section.primaryActions().addButton().isEnabled());
    EXPECT_EQ(section.primaryActions().addButton().chevronSymbol(), "chevron.down");
    EXPECT_FALSE(section.maintenanceActions().duplicateButton().chevronSymbol());
    EXPECT_EQ(section.maintenanceActions().deleteButton().helpKey(),
              "workspace.inspector.help.deleteDeviceMinimum");

    QTest::mouseClick(&section.rows().front()->selectButton(), Qt::LeftButton);
    EXPECT_TRUE(section.rows().front()->isSelected());
    EXPECT_TRUE(section.primaryActions().replaceButton().isEnabled());
    // One device: removing is off, the transform group and the layout block are absent.
    EXPECT_FALSE(section.maintenanceActions().deleteButton().isEnabled());
    EXPECT_FALSE(section.selectedControls().showsTransform());
    EXPECT_FALSE(section.layoutControls().isVisibleTo(&section));

    section.toggleLibrary(WorkspaceDeviceLibraryIntent::add);
    ASSERT_NE(section.libraryPanel(), nullptr);
    EXPECT_EQ(section.primaryActions().addButton().chevronSymbol(), "chevron.up");
    section.toggleLibrary(WorkspaceDeviceLibraryIntent::replace);
    ASSERT_NE(section.libraryPanel(), nullptr);
    EXPECT_EQ(section.libraryPanel()->intent(), WorkspaceDeviceLibraryIntent::replace);
    section.toggleLibrary(WorkspaceDeviceLibraryIntent::replace);
    EXPECT_EQ(section.libraryPanel(), nullptr);

    // A duplicate adds a row, the transform and the layout block.
    workspace.model().duplicateSelected();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(section.rows().size(), 2u);
    EXPECT_TRUE(section.selectedControls().showsTransform());
    EXPECT_TRUE(section.layoutControls().isVisibleTo(&section));
    EXPECT_TRUE(section.maintenanceActions().deleteButton().isEnabled());

    // Typing 5 into position X stores 0.5.
    auto* x = section.selectedControls().positionField(WorkspaceDeviceTransformAxis::x);
    ASSERT_NE(x, nullptr);
    section.selectedControls().updatePosition(WorkspaceDeviceTransformAxis::x, 5, true);
    ASSERT_TRUE(workspace.settle());
    const auto selected = workspace.model().selection().selectedInstanceID();
    for (const auto& onDisk : workspace.devicesOnDisk()) {
        if (onDisk.id == selected) {
            EXPECT_DOUBLE_EQ(onDisk.transform.position.x, 0.5);
        }
    }

    workspace.model().setFailure(WorkspaceDeviceSelection::deviceNotFoundFailure());
    EXPECT_TRUE(section.status().isVisibleTo(&section));
    QTest::mouseClick(&section.dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(workspace.model().failure());
}

TEST(WorkspaceDeviceViewsTest, LibraryPanelListsTheShippedCatalogAndFilters) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceLibraryPanel panel(workspace.model(), WorkspaceDeviceLibraryIntent::add);
    panel.resize(360, 540);
    panel.show();
    ASSERT_TRUE(waitUntil([&] {
        return !workspace.model().resources().empty() && !workspace.model().isLoadingCatalog();
    }));
    EXPECT_EQ(panel.contentState(), WorkspaceDeviceLibraryPanel::ContentState::grid);
    const auto all = panel.deviceCards().size();
    EXPECT_GE(all, 5u);
    EXPECT_TRUE(panel.deviceCards().front()->isEnabled());

    panel.searchField().setText(QStringLiteral("tablet"));
    ASSERT_TRUE(waitUntil([&] { return !workspace.model().isLoadingCatalog(); }));
    ASSERT_FALSE(panel.deviceCards().empty());
    EXPECT_LT(panel.deviceCards().size(), all);
    for (auto* card : panel.deviceCards())
        EXPECT_TRUE(card->title().contains(QStringLiteral("Tablet"), Qt::CaseInsensitive) ||
                    card->detail().contains(QStringLiteral("tablet"), Qt::CaseInsensitive));

    panel.setCategory(WorkspaceDeviceLibraryCategory::composition);
    ASSERT_TRUE(waitUntil([&] { return !workspace.model().isLoadingCatalog(); }));
    EXPECT_FALSE(panel.familyPicker().isVisibleTo(&panel));
    panel.setQuery({});
    ASSERT_TRUE(waitUntil([&] {
        return !workspace.model().isLoadingCatalog() && !panel.compositionCards().empty();
    }));

    QSignalSpy chosen(&panel, &WorkspaceDeviceLibraryPanel::selectionMade);
    panel.setCategory(WorkspaceDeviceLibraryCategory::device);
    ASSERT_TRUE(waitUntil(
        [&] { return !workspace.model().isLoadingCatalog() && !panel.deviceCards().empty(); }));
    QTest::mouseClick(panel.deviceCards().front(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chosen.count() == 1; }));
    EXPECT_EQ(workspace.devicesOnDisk().size(), 2u);

    EXPECT_EQ(WorkspaceDeviceLibraryPanel::progressFraction(30, 120), 0.25);
    EXPECT_EQ(WorkspaceDeviceLibraryPanel::progressFraction(5, 0), 0.0);
    EXPECT_EQ(WorkspaceDeviceLibraryPanel::progressFraction(200, 120), 1.0);
    catalog::DeviceResourceSummary noFamily;
    noFamily.manufacturer = "Mirel";
    EXPECT_EQ(WorkspaceDeviceResourceCard::detailText(noFamily), QStringLiteral("Mirel \u00b7 "));
}

TEST(WorkspaceDeviceViewsTest, ValueFieldClampsTypedValuesAndCommitsAfterAPreview) {
    std::vector<std::pair<char, double>> calls;
    WorkspaceDeviceValueField::Options options;
    options.labelKey = "workspace.device.transform.scale";
    options.lower = 0.0001;
    options.upper = 1000;
    WorkspaceDeviceValueField field(
        options, [&](double v) { calls.emplace_back('p', v); },
        [&](double v) { calls.emplace_back('c', v); });
    field.setValue(1);
    field.show();
    QApplication::setActiveWindow(&field);
    auto& box = field.box().textBox();
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&box, QStringLiteral("5000"));
    QTest::keyClick(&box, Qt::Key_Return);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair('p', 1000.0));
    EXPECT_EQ(calls[1], std::make_pair('c', 1000.0));
    calls.clear();
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&box, QStringLiteral("abc"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_TRUE(calls.empty());
}

TEST(WorkspaceDeviceViewsTest, AppearanceControlsClampWeightsAndShowTheColourReset) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceAppearanceControls controls(workspace.devices->appearance(), workspace.model());
    controls.show();
    EXPECT_EQ(WorkspaceDeviceAppearanceControls::clampedWeight(2), 1.5);
    EXPECT_EQ(WorkspaceDeviceAppearanceControls::clampedWeight(-1), 0);
    EXPECT_EQ(WorkspaceDeviceAppearanceControls::clampedWeight(std::nan("")), 1.0);
    EXPECT_TRUE(WorkspaceDeviceAppearanceControls::isWeightResetDisabled(1.0000005));
    EXPECT_FALSE(WorkspaceDeviceAppearanceControls::isWeightResetDisabled(1.00001));
    EXPECT_FALSE(controls.showsColorReset());
    controls.beginColorInteraction();
    controls.previewColor(QColor(200, 30, 30));
    EXPECT_TRUE(controls.showsColorReset());
    controls.endColorInteraction();
    controls.setShadowStyle(QStringLiteral("none"));
    EXPECT_FALSE(controls.showsWeightControls());
    ASSERT_TRUE(waitUntil([&] { return !workspace.devices->appearance().isSaving(); }));
    controls.resetCustomColor();
    EXPECT_FALSE(controls.showsColorReset());
}

}  // namespace
}  // namespace mirel::workspace::testing
