#include "Mirel/Workspace/Audio/WorkspaceAudioSection.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>

#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorResetButton.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Workspace/Audio/AudioTestWorkspace.h"
#include "Workspace/OutsideWriteStream.h"
#include "Workspace/OutsideWriteTable.h"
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

void sendSliderMouse(QWidget& track, QEvent::Type type, double x) {
    const QPointF local(x, track.height() / 2.0);
    QMouseEvent event(type, local, track.mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&track, &event);
}

// The volume slider pressed, dragged across four adoptions of another program's writes of the
// canvas (five a second, read by the session as the app's does) and let go: the drag is one save
// and one undo step, which takes back the volume alone; the other program's writes stand.
TEST(WorkspaceAudioSectionTest, OneVolumeDragIsOneSaveAndOneUndoStepWhileAnotherWriterWrites) {
    AudioTestWorkspace workspace;
    ASSERT_TRUE(workspace.importTrack());
    auto& session = *workspace.session;
    WorkspaceAudioSection section(workspace.audio());
    section.resize(320, 700);
    section.show();
    ASSERT_TRUE(workspace.settle());
    ASSERT_EQ(workspace.trackOnDisk()->volume, 1);
    const auto durationOf = [](int count) { return 9 + 0.01 * count; };
    std::atomic<int> lastWrite{-1};
    testing::OutsideWriteStream writer(std::chrono::milliseconds(200), [&](int count) {
        testing::writeDocumentOutside(workspace.library, "project_audio",
                                      [&](scene::SceneDocument document) {
                                          document.canvas.duration = durationOf(count);
                                          return document;
                                      });
        lastWrite = count;
        return true;
    });
    const auto adoptedMore = [&](int writes) {
        const std::int64_t target = session.documentStore().revision() + writes;
        return waitUntil([&] { return session.documentStore().revision() >= target; });
    };
    ASSERT_TRUE(adoptedMore(2));
    const auto personsSteps = [&] {
        const auto& state = session.historyModel().state();
        return state ? std::count_if(state->entries.begin(), state->entries.end(),
                                     [](const auto& entry) {
                                         return !entry.id.starts_with("history_external_");
                                     })
                     : 0;
    };
    ASSERT_TRUE(waitUntil([&] { return !session.historyModel().isProcessing(); }));
    const auto stepsBefore = personsSteps();

    QWidget& track = section.volumeSlider().track();
    const double width = track.width();
    sendSliderMouse(track, QEvent::MouseButtonPress, width * 0.9);
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(adoptedMore(1));
        sendSliderMouse(track, QEvent::MouseMove, width * (0.9 - 0.1 * step));
    }
    sendSliderMouse(track, QEvent::MouseButtonRelease, width * 0.4);
    ASSERT_TRUE(adoptedMore(2));
    writer.stop();
    ASSERT_TRUE(waitUntil([&] {
        return session.documentStore().revision() == workspace.revisionOnDisk() &&
               workspace.settle();
    }));
    const scene::SceneDocument saved = workspace.library.documentOnDisk("project_audio");
    EXPECT_LT(scene::SceneAudioProjection::track(saved)->volume, 0.5);
    EXPECT_DOUBLE_EQ(saved.canvas.duration, durationOf(lastWrite));
    auto& history = session.historyModel();
    ASSERT_TRUE(waitUntil([&] { return !history.isProcessing() && history.canUndo(); }));
    EXPECT_EQ(personsSteps(), stepsBefore + 1) << "one drag, one save";

    history.undo();
    ASSERT_TRUE(waitUntil([&] {
        return !history.isProcessing() && workspace.settle() &&
               workspace.trackOnDisk()->volume == 1;
    })) << "one undo takes back the whole drag";
    EXPECT_DOUBLE_EQ(workspace.library.documentOnDisk("project_audio").canvas.duration,
                     durationOf(lastWrite))
        << "the other program's writes stand";
    EXPECT_FALSE(history.failure().has_value()) << history.failure()->message;
}

}  // namespace
}  // namespace mirel::workspace
