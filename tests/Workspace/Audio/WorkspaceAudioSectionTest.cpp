#include "Mirel/Workspace/Audio/WorkspaceAudioSection.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <fstream>

#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorResetButton.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Workspace/Audio/AudioTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using testing::AudioTestWorkspace;
using testing::waitUntil;

// A track whose copy another program replaced with other bytes of the same size, or deleted,
// says so without any edit: the workspace's media check reads the copy off the window thread.
TEST(WorkspaceAudioSectionTest, TrackWhoseFileChangedWhileOpenSaysSoAtOnce) {
    AudioTestWorkspace workspace;
    auto& model = workspace.audio();
    WorkspaceAudioSection section(model);
    section.resize(320, 700);
    section.show();
    ASSERT_TRUE(workspace.importTrack());
    const auto* missing = section.findChild<QLabel*>(QStringLiteral("workspace.audio.fileMissing"));
    ASSERT_NE(missing, nullptr);
    ASSERT_TRUE(model.activeRecord());
    const std::filesystem::path copy = model.projectURL() / model.activeRecord()->relativePath;
    ASSERT_TRUE(waitUntil([&] { return missing->isHidden() && !model.isTrackFileMissing(); }));

    std::string bytes = [&] {
        std::ifstream in(copy, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x01);
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_TRUE(waitUntil([&] { return !missing->isHidden(); }));
    EXPECT_TRUE(model.isTrackFileMissing());
    // It cannot tell a changed copy from a missing one, and says either.
    EXPECT_TRUE(missing->text().contains(QStringLiteral("missing from the project or was changed")))
        << missing->text().toStdString();
}

// A track whose copy is gone from the project says so and offers the import button again; a
// file chosen there replaces it.
TEST(WorkspaceAudioSectionTest, TrackWhoseFileIsMissingSaysSoAndTakesANewFile) {
    AudioTestWorkspace workspace;
    auto& model = workspace.audio();
    WorkspaceAudioSection section(model);
    section.resize(320, 700);
    section.show();
    ASSERT_TRUE(workspace.importTrack());
    EXPECT_FALSE(model.isTrackFileMissing());
    const auto* missing = section.findChild<QLabel*>(QStringLiteral("workspace.audio.fileMissing"));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->isHidden());

    const auto* record = model.activeRecord() ? &*model.activeRecord() : nullptr;
    ASSERT_NE(record, nullptr);
    std::filesystem::remove(model.projectURL() / record->relativePath);
    EXPECT_TRUE(model.isTrackFileMissing());
    // The next change of the track shows the missing file.
    section.muteSwitch().click();
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(missing->isHidden());
    EXPECT_EQ(missing->text(), widgets::localized("workspace.audio.fileMissing"));
    EXPECT_FALSE(section.addButton().isHidden());

    const auto wav = workspace.writeWAV("again.wav");
    section.setFileChooser(
        [&](QWidget*, std::function<void(const std::filesystem::path&)> chosen) { chosen(wav); });
    section.chooseAudioFile();
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.isTrackFileMissing());
    EXPECT_TRUE(missing->isHidden());
    EXPECT_TRUE(section.addButton().isHidden());
}

TEST(WorkspaceAudioSectionTest, FollowsTheTrackAndItsControlsEditTheDocument) {
    AudioTestWorkspace workspace;
    auto& model = workspace.audio();
    WorkspaceAudioSection section(model);
    section.resize(320, 700);
    section.show();
    ASSERT_TRUE(workspace.settle());

    // No catalog client and no user folder: no catalog block; the import button comes first.
    EXPECT_TRUE(section.catalogBlock().isHidden());
    EXPECT_FALSE(section.addButton().isHidden());
    EXPECT_TRUE(section.trackControls().isHidden());

    // The import button asks for a file and imports it; a cancelled choice changes nothing.
    section.setFileChooser([](QWidget*, std::function<void(const std::filesystem::path&)>) {});
    section.chooseAudioFile();
    EXPECT_FALSE(model.isImporting());
    const auto wav = workspace.writeWAV("theme.wav");
    section.setFileChooser(
        [&](QWidget*, std::function<void(const std::filesystem::path&)> chosen) { chosen(wav); });
    section.chooseAudioFile();
    EXPECT_TRUE(section.showsImportStatus());
    EXPECT_FALSE(section.addButton().isEnabled());
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(model.track().has_value());
    EXPECT_FALSE(section.showsImportStatus());
    EXPECT_TRUE(section.addButton().isHidden());
    EXPECT_FALSE(section.trackControls().isHidden());
    EXPECT_FALSE(section.volumeControls().isHidden());
    EXPECT_EQ(section.playButton().symbolName(), "play.circle");
    EXPECT_EQ(section.playButton().text(), model.playbackButtonTitle());
    // Volume 1: the reset is disabled.
    ASSERT_NE(section.volumeSlider().resetButton(), nullptr);
    EXPECT_FALSE(section.volumeSlider().resetButton()->isEnabled());

    // A slider drag previews and saves once at its end; the reset is then enabled.
    Q_EMIT section.volumeSlider().editingChanged(true);
    Q_EMIT section.volumeSlider().valueEdited(0.6);
    Q_EMIT section.volumeSlider().valueEdited(0.3);
    EXPECT_EQ(model.track()->volume, 0.3);
    Q_EMIT section.volumeSlider().editingChanged(false);
    EXPECT_TRUE(section.showsSavingIndicator());
    // Saving shows the small spinner, named for assistive technologies; no busy bar anywhere.
    bool savingSpinner = false;
    for (const auto* spinner : section.findChildren<widgets::ActivitySpinner*>()) {
        savingSpinner |= spinner->isVisibleTo(&section) && !spinner->accessibleName().isEmpty();
    }
    EXPECT_TRUE(savingSpinner);
    EXPECT_TRUE(section.findChildren<QProgressBar*>().isEmpty());
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(section.showsSavingIndicator());
    EXPECT_EQ(workspace.trackOnDisk()->volume, 0.3);
    EXPECT_TRUE(section.volumeSlider().resetButton()->isEnabled());
    Q_EMIT section.volumeSlider().resetRequested();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.trackOnDisk()->volume, 1);

    // Muting hides the volume controls; unmuting shows them again.
    section.muteSwitch().click();
    EXPECT_TRUE(section.volumeControls().isHidden());
    ASSERT_TRUE(workspace.settle());
    EXPECT_TRUE(workspace.trackOnDisk()->muted);
    section.muteSwitch().click();
    EXPECT_FALSE(section.volumeControls().isHidden());
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(workspace.trackOnDisk()->muted);

    // Removing returns to the import button.
    section.removeButton().click();
    EXPECT_FALSE(section.trackControls().isEnabled());  // busy while removing
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(workspace.trackOnDisk().has_value());
    EXPECT_FALSE(section.addButton().isHidden());
    EXPECT_TRUE(section.trackControls().isHidden());
}

// The section's own texts are sized in pixels like the rest of the inspector (points would draw
// them a third larger) and read in the interface language after a switch.
TEST(WorkspaceAudioSectionTest, TextsUseTheInspectorsPixelSizesInEitherLanguage) {
    AudioTestWorkspace workspace;
    WorkspaceAudioSection section(workspace.audio());
    struct Case {
        const char* key;
        int pixelSize;
    };
    const Case cases[] = {{"workspace.audio.background.title", 13},
                          {"workspace.audio.volume", 13},
                          {"workspace.audio.userLibrary.empty", 12}};
    auto& strings = widgets::Localization::shared();
    for (const auto language :
         {widgets::InterfaceLanguage::simplifiedChinese, widgets::InterfaceLanguage::english}) {
        strings.setLanguage(language);
        for (const Case& test : cases) {
            const QString text = widgets::localized(test.key);
            const auto labels = section.findChildren<QLabel*>();
            const auto found = std::find_if(labels.begin(), labels.end(),
                                            [&](QLabel* label) { return label->text() == text; });
            ASSERT_NE(found, labels.end()) << test.key;
            EXPECT_EQ((*found)->font().pixelSize(), test.pixelSize) << test.key;
            EXPECT_EQ((*found)->font().families(), widgets::Typography::families()) << test.key;
        }
    }
}

TEST(WorkspaceAudioSectionTest, OpenDialogOffersEveryAudioTypeAtOnceFirst) {
    const QStringList filters = WorkspaceAudioSection::audioDialogNameFilters();
    ASSERT_GT(filters.size(), 1);
    for (const char* pattern : {"*.mp3", "*.wav", "*.m4a", "*.aiff", "*.flac"})
        EXPECT_TRUE(filters.front().contains(QLatin1String(pattern))) << pattern;
}

}  // namespace
}  // namespace mirel::workspace
