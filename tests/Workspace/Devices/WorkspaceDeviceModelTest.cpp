// The workspace device model against the real repository on a temporary library and the catalog
// this build ships.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <atomic>
#include <cerrno>
#include <set>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Devices/Appearance/WorkspaceDeviceAppearanceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceClipboardMedia.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceFailurePresentation.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceScreenMediaFile.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceSelectedDeviceControls.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationModel.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"
#include "Repository/MediaTestFiles.h"
#include "Workspace/Devices/DevicesTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {
namespace {

using Code = scene::ProjectOperationFailure::Code;

// Runs a mutation and waits for its completion's verdict.
// Undoes the last step once the history is idle and can undo.
void undo(DevicesTestWorkspace& workspace) {
    // ASSERT_TRUE returns from this helper only, so a failed wait is recorded but the calling test
    // runs on. Waiting for an idle history matters because undo() is called right after edits
    // whose history step may still be in progress.
    auto& history = workspace.session->historyModel();
    ASSERT_TRUE(waitUntil([&] { return !history.isProcessing() && history.canUndo(); }));
    history.undo();
}

// Hands start a callback to pass on as the edit's completion. The result is empty if the callback
// never came before the wait ended, false if the edit failed and true if it succeeded, which is
// why callers compare with true and don't just test the optional.
template <typename Start>
std::optional<bool> completed(DevicesTestWorkspace& workspace, Start start) {
    // The verdict lives on the heap and is shared with the callback, so a completion that arrives
    // after this function has given up still writes to valid memory.
    auto result = std::make_shared<std::optional<bool>>();
    start([result](bool succeeded) { *result = succeeded; });
    // The callback alone is not enough: the model may still count as mutating when it runs, and a
    // caller that starts its next edit at once needs the model idle.
    waitUntil([&] { return result->has_value() && !workspace.model().isMutating(); });
    return *result;
}

// Lists the catalog with no search text and returns a copy, so callers can loop over the devices
// while their own edits change the model.
std::vector<catalog::DeviceResourceSummary> shippedDevices(WorkspaceDeviceModel& model) {
    model.loadCatalog(std::nullopt, std::nullopt, false);
    waitUntil([&] { return !model.isLoadingCatalog(); });
    return model.resources();
}

// The library's search finds what its cards show: the titles in the interface language as well
// as the stored English names, trimmed and case-folded; the titles of the other language are not
// searched. Every shipped device's default variant is "Standard" (标准), which is searched too.
TEST(WorkspaceDeviceModelTest, CatalogSearchFindsTheShownTitlesOfEitherLanguage) {
    using widgets::InterfaceLanguage;
    const std::set<std::string> phones{"mirel.phone.compact", "mirel.phone.max",
                                       "mirel.phone.standard"};
    const std::set<std::string> tablets{"mirel.tablet.eleven", "mirel.tablet.thirteen"};
    // All seven device identifiers that a word shared by every device must find. Adding a device
    // to the shipped catalog changes this set and may change the family sets above it.
    const std::set<std::string> everyDevice{"mirel.phone.compact",   "mirel.phone.max",
                                            "mirel.phone.standard",  "mirel.tablet.eleven",
                                            "mirel.tablet.thirteen", "mirel.laptop.fourteen",
                                            "mirel.watch.fortyfive"};
    struct Case {
        InterfaceLanguage language;
        std::string query;
        std::set<std::string> devices;
    };
    // The queries cover trimming ("  紧凑 "), case folding ("STANDARD phone" while the interface is
    // Chinese), a family word that finds several devices, and the one-way rule: English names are
    // found from the Chinese interface, but Chinese titles find nothing from the English one.
    // "手机三件套" is the title of a composition, so the device search must come back empty.
    const Case cases[] = {
        {InterfaceLanguage::simplifiedChinese, "标准手机", {"mirel.phone.standard"}},
        {InterfaceLanguage::simplifiedChinese, "  紧凑 ", {"mirel.phone.compact"}},
        {InterfaceLanguage::simplifiedChinese, "手机", phones},
        {InterfaceLanguage::simplifiedChinese, "平板", tablets},
        {InterfaceLanguage::simplifiedChinese, "毫米", {"mirel.watch.fortyfive"}},
        {InterfaceLanguage::simplifiedChinese, "标准", everyDevice},
        {InterfaceLanguage::simplifiedChinese, "STANDARD phone", {"mirel.phone.standard"}},
        {InterfaceLanguage::simplifiedChinese, "手机三件套", {}},
        {InterfaceLanguage::english, "standard phone", {"mirel.phone.standard"}},
        {InterfaceLanguage::english, " TABLET ", tablets},
        {InterfaceLanguage::english, "标准手机", {}},
        {InterfaceLanguage::english, "手机", {}},
    };
    DevicesTestWorkspace workspace;
    WorkspaceDeviceModel& model = workspace.model();
    widgets::Localization& localization = widgets::Localization::shared();
    for (const Case& test : cases) {
        // The language is set before the search starts, because the result depends on the titles
        // shown in the current language.
        localization.setLanguage(test.language);
        model.loadCatalog(test.query, std::nullopt, false);
        ASSERT_TRUE(waitUntil([&] { return !model.isLoadingCatalog(); }));
        // A set makes the comparison independent of the order in which the catalog lists its
        // devices. It would also hide a repeated identifier, so the model's own count is checked
        // separately.
        std::set<std::string> found;
        for (const auto& resource : model.resources())
            found.insert(resource.id);
        EXPECT_EQ(found, test.devices) << test.query;
        EXPECT_EQ(model.matchingResourceCount(), static_cast<std::int64_t>(test.devices.size()))
            << test.query;
    }

    // Compositions by their own shown title and by the shown titles of the devices they place.
    struct CompositionCase {
        InterfaceLanguage language;
        std::string query;
        std::set<std::string> compositions;
    };
    // "45 毫米" is no composition's title; it finds the two compositions that place the watch. "标准"
    // shows that variants are left out: every device has a variant of that name, so if variants
    // were searched, the desk composition, which places the watch, would be found as well. It is
    // missing from the expected set.
    const CompositionCase compositionCases[] = {
        {InterfaceLanguage::simplifiedChinese, "手机三件套", {"mirel.composition.phone-trio"}},
        {InterfaceLanguage::simplifiedChinese,
         "45 毫米",
         {"mirel.composition.desk", "mirel.composition.lineup"}},
        {InterfaceLanguage::simplifiedChinese, "Phone Trio", {"mirel.composition.phone-trio"}},
        // A placed device is found by its model and family only, not by its variant (标准).
        {InterfaceLanguage::simplifiedChinese,
         "标准",
         {"mirel.composition.phone-trio", "mirel.composition.tablet-and-phone",
          "mirel.composition.lineup"}},
        {InterfaceLanguage::english, "手机三件套", {}},
    };
    for (const CompositionCase& test : compositionCases) {
        localization.setLanguage(test.language);
        model.loadCompositions(test.query, false);
        ASSERT_TRUE(waitUntil([&] { return !model.isLoadingCatalog(); }));
        std::set<std::string> found;
        for (const auto& resource : model.compositionResources())
            found.insert(resource.id);
        EXPECT_EQ(found, test.compositions) << test.query;
    }
    // The localization object is shared by the whole process, and other tests compare English
    // names, so the language is put back.
    localization.setLanguage(InterfaceLanguage::english);
}

TEST(WorkspaceDeviceModelTest, AddsEveryShippedDeviceSelectingEachAndUndoesTheLast) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceModel& model = workspace.model();
    const auto resources = shippedDevices(model);
    ASSERT_GE(resources.size(), 5u);
    // The workspace starts with one device, so the count on disk runs one ahead of the number of
    // adds. With the seven shipped devices it goes from 1 to 8, and the stop at eight does not cut
    // the list short.
    std::size_t expected = 1;
    for (const auto& resource : resources) {
        if (expected == 8)
            break;
        // The expected value is an optional holding true, so an add that never completes fails
        // here just as a refused one does. The streamed text is evaluated only on failure, and it
        // checks for a missing failure itself before reading the message.
        ASSERT_EQ(completed(workspace, [&](auto done) { model.add(resource, done); }), true)
            << resource.id << ": " << (model.failure() ? model.failure()->message : "");
        ++expected;
        // The project is read back from disk, not from the model, so this proves the add was
        // saved. The new device must be the last in the list and must be the selected one.
        const auto onDisk = workspace.devicesOnDisk();
        ASSERT_EQ(onDisk.size(), expected);
        EXPECT_EQ(onDisk.back().deviceID, resource.id);
        EXPECT_EQ(model.selection().selectedInstanceID(), onDisk.back().id);
        EXPECT_TRUE(model.resourceInstallationProgress().empty());
    }
    undo(workspace);
    // The file and the model's list are two separate results of the undo and need not change at
    // the same moment, so the wait asks for both.
    ASSERT_TRUE(waitUntil([&] {
        return workspace.devicesOnDisk().size() == expected - 1 &&
               model.devices().size() == expected - 1;
    }));
    // The undone device is gone, and with it the selection.
    EXPECT_FALSE(model.validSelectedInstanceID());
}

// A device added beside one device is laid out with it, and one undo takes back both the new
// device and the move of the first.
TEST(WorkspaceDeviceModelTest, AnAddThatLaysTheDevicesOutIsUndoneInOneStep) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceModel& model = workspace.model();
    const auto resources = shippedDevices(model);
    ASSERT_FALSE(resources.empty());
    // The position is noted before the add, because laying the devices out may move the first
    // device as well.
    const scene::SceneDevicePosition before = workspace.devicesOnDisk().front().transform.position;
    ASSERT_EQ(completed(workspace, [&](auto done) { model.add(resources.front(), done); }), true);
    const auto added = workspace.devicesOnDisk();
    ASSERT_EQ(added.size(), 2u);
    // Two devices left at the same x would mean that no layout took place. The new positions
    // themselves are not fixed here, so the layout's spacing can change without touching this
    // test.
    EXPECT_NE(added[0].transform.position.x, added[1].transform.position.x);
    undo(workspace);
    ASSERT_TRUE(waitUntil([&] { return workspace.devicesOnDisk().size() == 1; }));
    // The device count can already be right while the history is still finishing the step, so the
    // positions are read once it is idle.
    ASSERT_TRUE(waitUntil([&] { return !workspace.session->historyModel().isProcessing(); }));
    const scene::SceneDevicePosition after = workspace.devicesOnDisk().front().transform.position;
    EXPECT_DOUBLE_EQ(after.x, before.x);
    EXPECT_DOUBLE_EQ(after.y, before.y);
    EXPECT_DOUBLE_EQ(after.z, before.z);
}

TEST(WorkspaceDeviceModelTest, ReplacesDuplicatesAndRemovesTheSelectedDeviceWithUndo) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceModel& model = workspace.model();
    const auto resources = shippedDevices(model);
    // The tablet is looked up by identifier, so the test does not depend on catalog order. The
    // ASSERT_NE that follows is needed before the iterator is dereferenced.
    const auto tablet = std::find_if(resources.begin(), resources.end(),
                                     [](const auto& r) { return r.id == "mirel.tablet.eleven"; });
    ASSERT_NE(tablet, resources.end());
    model.select("device_a");
    ASSERT_EQ(completed(workspace, [&](auto done) { model.replaceSelected(*tablet, done); }), true);
    // Replacing changes which device the instance shows but keeps the instance's own identifier,
    // so "device_a" stays selected and is still the first entry on disk.
    EXPECT_EQ(workspace.devicesOnDisk().front().deviceID, "mirel.tablet.eleven");
    EXPECT_EQ(model.selection().selectedInstanceID(), "device_a");

    EXPECT_TRUE(model.canDuplicate());
    // This overload takes no completion, so the test waits for the workspace to settle before it
    // reads the file. The copy is appended last and takes over the selection, which makes it the
    // device that the removal below takes away.
    model.duplicateSelected();
    ASSERT_TRUE(workspace.settle());
    const auto duplicated = workspace.devicesOnDisk();
    ASSERT_EQ(duplicated.size(), 2u);
    EXPECT_EQ(model.selection().selectedInstanceID(), duplicated.back().id);
    EXPECT_EQ(duplicated.back().deviceID, "mirel.tablet.eleven");

    model.removeSelected();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.devicesOnDisk().size(), 1u);
    EXPECT_FALSE(model.selection().selectedInstanceID());

    // Three edits are taken back in reverse order. Undoing the removal gives 2 devices, undoing
    // the duplicate gives 1, and undoing the replacement turns that one back into the standard
    // phone. Each wait must pass before the next undo, or two steps could run into each other.
    undo(workspace);
    ASSERT_TRUE(waitUntil([&] { return model.devices().size() == 2; }));
    undo(workspace);
    ASSERT_TRUE(waitUntil([&] { return model.devices().size() == 1; }));
    undo(workspace);
    ASSERT_TRUE(
        waitUntil([&] { return model.devices().front().deviceID == "mirel.phone.standard"; }));
}

TEST(WorkspaceDeviceModelTest, RefusalsShowTheirFailureAndLeaveTheProjectFileUnchanged) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceModel& model = workspace.model();
    // The whole project text is kept, not just the device list, so a refused edit that touched any
    // other field, such as the revision, would show up as a difference.
    const std::string before = workspace.projectJSON();
    mirel::testing::TemporaryDirectory temporary;
    const auto text = temporary.path() / "notes.txt";
    mirel::testing::media::writeBytes(text, "not an image");

    // A case with a code must leave a failure carrying that code. A case without one makes no
    // claim about the failure and checks only that the file stayed the same.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::optional<Code> code;
    };
    const std::vector<Case> cases{
        {"replace without selection",
         [&] {
             catalog::DeviceResourceSummary max;
             max.id = "mirel.phone.max";
             model.replaceSelected(max);
         },
         Code::targetDeviceRequired},
        {"duplicate without selection", [&] { model.duplicateSelected(); },
         Code::targetDeviceRequired},
        {"remove the last device",
         [&] {
             model.select("device_a");
             model.removeSelected();
         },
         std::nullopt},
        {"import a text file", [&] { model.importScreenMedia(text, "device_a", false); },
         Code::unsupportedFormat},
        {"import onto a missing device",
         [&] {
             // The picture is a real PNG, so the missing device is the only reason left to refuse
             // the import.
             const auto png = temporary.path() / "a.png";
             mirel::testing::media::writeBytes(png,
                                               mirel::testing::media::encodeImage(8, 8, "PNG"));
             model.importScreenMedia(png, "device_gone", false);
         },
         Code::deviceNotFound},
        {"a zero scale",
         [&] {
             // The rest of the transform keeps its default values, so the zero on the x scale
             // alone must keep it from being saved.
             auto transform = scene::SceneDeviceTransform{};
             transform.scale.x = 0;
             model.select("device_a");
             model.commitSelectedTransform(transform);
         },
         std::nullopt},
        {"a layout of one device",
         [&] { model.commitLayout(WorkspaceDeviceModel::defaultLayoutSettings()); }, std::nullopt},
    };
    for (const auto& test : cases) {
        // Every case starts with no failure and no selection. Otherwise a failure left by the
        // previous case could pass for this one's, and the "without selection" cases would act on
        // a device that an earlier case selected.
        model.setFailure(std::nullopt);
        model.selection().clear();
        test.act();
        // The comparison with the old file means something only after pending work has ended,
        // since a wrong write could otherwise land after the check.
        ASSERT_TRUE(workspace.settle()) << test.name;
        if (test.code) {
            ASSERT_TRUE(model.failure()) << test.name;
            EXPECT_EQ(model.failure()->code, *test.code) << test.name;
        }
        EXPECT_EQ(workspace.projectJSON(), before) << test.name;
    }
    EXPECT_FALSE(std::filesystem::exists(text) == false);  // the user's file is never removed
}

// A screen whose media copy is gone from the project, or replaced by a file of another size,
// reports missing; choosing the media again mends it.
TEST(WorkspaceDeviceModelTest, ScreenMediaWhoseCopyIsGoneReportsMissingUntilChosenAgain) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceModel& model = workspace.model();
    mirel::testing::TemporaryDirectory temporary;
    const auto png = temporary.path() / "screen.png";
    mirel::testing::media::writeBytes(png, mirel::testing::media::encodeImage(90, 160, "PNG"));
    EXPECT_FALSE(model.isScreenMediaMissing("device_a"));
    ASSERT_TRUE(model.importScreenMedia(png, "device_a", false));
    ASSERT_TRUE(workspace.settle());
    // The import leaves its target device selected, so the path of the copy can be read through
    // the selection without a select call.
    const auto copy = model.selectedScreenMediaURL();
    ASSERT_TRUE(copy);
    EXPECT_FALSE(model.isScreenMediaMissing("device_a"));

    // Five bytes stand in for a whole picture, so the size no longer fits. The answer is expected
    // at once, without a wait, unlike a swap that keeps the size, which only the media check can
    // notice.
    mirel::testing::media::writeBytes(*copy, "short");
    EXPECT_TRUE(model.isScreenMediaMissing("device_a"));
    std::filesystem::remove(*copy);
    EXPECT_TRUE(model.isScreenMediaMissing("device_a"));
    // A device that is not in the project has no media that could be lost, so it does not count as
    // missing.
    EXPECT_FALSE(model.isScreenMediaMissing("device_gone"));

    ASSERT_TRUE(model.importScreenMedia(png, "device_a", false));
    ASSERT_TRUE(workspace.settle());
    // The failure is dereferenced only when this assertion fails, because gtest evaluates the
    // streamed part only then, and in that case the optional holds a value.
    ASSERT_FALSE(model.failure()) << model.failure()->message;
    EXPECT_FALSE(model.isScreenMediaMissing("device_a"));
}

// The screen section names a chosen file by the name the person chose it by, never by its copy's
// internal name; a pasted picture (a staged file) has no name to show.
TEST(WorkspaceDeviceModelTest, AChosenScreenFileIsNamedByItsOwnNameNotItsCopys) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceModel& model = workspace.model();
    mirel::testing::TemporaryDirectory temporary;
    const auto png = temporary.path() / "Launch Screen.png";
    mirel::testing::media::writeBytes(png, mirel::testing::media::encodeImage(90, 160, "PNG"));
    EXPECT_FALSE(model.selectedScreenMediaOriginalName());
    ASSERT_TRUE(model.importScreenMedia(png, "device_a", false));
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(model.selectedScreenMediaURL());
    // The copy inside the project gets a different file name, so the name to show has to be kept
    // apart from the path.
    EXPECT_NE(model.selectedScreenMediaURL()->filename(), png.filename());
    EXPECT_EQ(model.selectedScreenMediaOriginalName(),
              std::optional<std::string>("Launch Screen.png"));

    const auto pasted = temporary.path() / "pasted-0a1b.png";
    mirel::testing::media::writeBytes(pasted, mirel::testing::media::encodeImage(60, 120, "PNG"));
    // The last argument marks the file as staged. The same call with false would keep
    // "pasted-0a1b.png" as the name to show; with true, the name of the earlier import must be
    // gone too.
    ASSERT_TRUE(model.importScreenMedia(pasted, "device_a", true));
    ASSERT_TRUE(workspace.settle());
    ASSERT_FALSE(model.failure()) << model.failure()->message;
    EXPECT_FALSE(model.selectedScreenMediaOriginalName());
}

// A picture named as a video is refused as misnamed, before any import, not as a broken file.
TEST(WorkspaceDeviceModelTest, APictureNamedAsAVideoIsRefusedAsMisnamed) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceModel& model = workspace.model();
    mirel::testing::TemporaryDirectory temporary;
    const auto misnamed = temporary.path() / "screen.mp4";
    mirel::testing::media::writeBytes(misnamed, mirel::testing::media::encodeImage(90, 160, "PNG"));
    // The refusal is immediate: the call returns false and the failure is already set, so no
    // settle is needed. The model must not be left mutating, and no media may be attached to the
    // screen.
    EXPECT_FALSE(model.importScreenMedia(misnamed, "device_a", false));
    ASSERT_TRUE(model.failure());
    EXPECT_EQ(model.failure()->message, WorkspaceScreenMediaFile::misnamedFailure().message);
    EXPECT_FALSE(model.isMutating());
    EXPECT_FALSE(model.selectedScreenMediaURL());
}

// Before the catalog describes a device, a shipped one is named by its title, not its catalog
// identifier; an unknown one keeps the identifier, the only name there is.
TEST(WorkspaceDeviceModelTest, AShippedDeviceIsNamedByItsTitleBeforeTheCatalogAnswers) {
    DevicesTestWorkspace workspace;
    // The instance is built by hand and never added to the project, and no catalog is loaded, so
    // the name can come only from what the model knows beforehand.
    scene::SceneDeviceInstance device;
    device.id = "device_z";
    device.deviceID = "mirel.tablet.eleven";
    EXPECT_EQ(workspace.model().displayName(device), "Tablet 11");
    device.deviceID = "example.unknown.device";
    EXPECT_EQ(workspace.model().displayName(device), "example.unknown.device");
}

// Another picture of the same size in the copy's place, or the copy deleted while the project
// is open, shows as missing without any edit: the media check reads the bytes off the window
// thread and the row is told at once.
TEST(WorkspaceDeviceModelTest, ScreenMediaReplacedWithTheSameSizeOrDeletedWhileOpenShowsMissing) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceModel& model = workspace.model();
    mirel::testing::TemporaryDirectory temporary;
    const auto png = temporary.path() / "screen.png";
    const std::string bytes = mirel::testing::media::encodeImage(90, 160, "PNG");
    mirel::testing::media::writeBytes(png, bytes);
    ASSERT_TRUE(model.importScreenMedia(png, "device_a", false));
    ASSERT_TRUE(workspace.settle());
    const auto copy = model.selectedScreenMediaURL();
    ASSERT_TRUE(copy);
    // The check that follows the import has to finish first. Otherwise its result for the intact
    // copy could arrive after the file is changed below and blur what the later waits observe.
    ASSERT_TRUE(waitUntil([&] { return !workspace.session->mediaCheck().isChecking(); }));
    EXPECT_FALSE(model.isScreenMediaMissing("device_a"));

    int changes = 0;
    // The signal is counted because a row redraws only when it is told to. A model that answered
    // correctly when asked but stayed silent would fail the waits below.
    QObject::connect(&model, &WorkspaceDeviceModel::changed, [&] { ++changes; });
    std::string other = bytes;
    // Flipping bits with a non-zero mask is certain to change the byte, for example 0x00 becomes
    // 0x55, while the length stays the same. A size comparison cannot see this, so only reading
    // the contents can.
    other[other.size() / 2] = static_cast<char>(other[other.size() / 2] ^ 0x55);
    mirel::testing::media::writeBytes(*copy, other);
    ASSERT_TRUE(waitUntil([&] { return changes > 0 && model.isScreenMediaMissing("device_a"); }));

    // Putting the original bytes back clears the missing state without another import, so the
    // state follows the file and does not stick.
    mirel::testing::media::writeBytes(*copy, bytes);
    ASSERT_TRUE(waitUntil([&] { return !model.isScreenMediaMissing("device_a"); }));
    // The counter starts again from zero, so that the wait after the deletion needs a fresh signal
    // and is not satisfied by those of the swap and the repair.
    changes = 0;
    std::filesystem::remove(*copy);
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    EXPECT_TRUE(model.isScreenMediaMissing("device_a"));
}

TEST(WorkspaceDeviceModelTest, ImportsImageAndVideoThenTrimsSetsVolumeAndClears) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceModel& model = workspace.model();
    // The workspace view with its timeline hidden: a video arriving on the selected device's
    // screen reveals it, an image does not.
    WorkspaceView view(*workspace.session);
    // Attaching links the device model to this view. Without it, the video import below would have
    // no timeline to reveal.
    workspace.devices->attach(view);
    view.editorPresentation().apply(WorkspaceEditorPresentationAction::hideTimeline);
    ASSERT_FALSE(view.editorPresentation().state().visibility.showsTimeline);
    mirel::testing::TemporaryDirectory temporary;
    const auto png = temporary.path() / "screen.png";
    mirel::testing::media::writeBytes(png, mirel::testing::media::encodeImage(90, 160, "PNG"));
    ASSERT_TRUE(model.importScreenMedia(png, "device_a", false));
    // The import goes on after the call returns, so the model is busy here and the results may be
    // read only after settle().
    EXPECT_TRUE(model.isMutating());
    ASSERT_TRUE(workspace.settle());
    ASSERT_FALSE(model.failure()) << model.failure()->message;
    EXPECT_EQ(model.selection().selectedInstanceID(), "device_a");
    EXPECT_TRUE(std::filesystem::exists(png));
    auto primary = workspace.devicesOnDisk().front().screenPresentations.at("primary");
    ASSERT_TRUE(primary.media);
    EXPECT_EQ(primary.media->reference.kind, scene::SceneBackgroundMediaKind::image);
    EXPECT_TRUE(model.selectedScreenMediaURL());
    // An image on the screen has a media path but no video identity, so the controls for trim and
    // volume have nothing to work on.
    EXPECT_FALSE(model.selectedScreenVideoIdentity());
    EXPECT_FALSE(view.editorPresentation().state().visibility.showsTimeline);

    const auto movie = temporary.path() / "screen.mp4";
    // The movie needs a sound track because the volume is edited later, and it must be long enough
    // to hold the trim range used below.
    mirel::testing::media::MovieOptions options;
    options.frames = 30;
    options.hasAudio = true;
    options.audioSeconds = 3;
    mirel::testing::media::writeMovie(movie, options);
    ASSERT_TRUE(model.importScreenMedia(movie, "device_a", false));
    ASSERT_TRUE(workspace.settle());
    ASSERT_FALSE(model.failure()) << model.failure()->message;
    const auto source = model.selectedScreenVideoSource(model.projectURL());
    ASSERT_TRUE(source);
    EXPECT_TRUE(std::filesystem::exists(source->url));
    EXPECT_TRUE(view.editorPresentation().state().visibility.showsTimeline);

    // A preview changes the devices the model reports without waiting for a save. The start 0.5004
    // comes back as 0.5, and the commit below must store the same value, or the picture would jump
    // when the edit is saved.
    model.previewScreenVideoTrim(scene::SceneVideoTrimRange{0.5004, 2.0}, *source);
    ASSERT_TRUE(model.devices().front().screenPresentations.at("primary").videoTrim);
    EXPECT_EQ(
        model.devices().front().screenPresentations.at("primary").videoTrim->sourceStartSeconds,
        0.5);
    EXPECT_EQ(
        completed(
            workspace,
            [&](auto done) {
                model.commitScreenVideoTrim(scene::SceneVideoTrimRange{0.5004, 2.0}, *source, done);
            }),
        true);
    primary = workspace.devicesOnDisk().front().screenPresentations.at("primary");
    ASSERT_TRUE(primary.videoTrim);
    EXPECT_EQ(primary.videoTrim->sourceStartSeconds, 0.5);
    // Once the trim is saved, its preview has to go. One left behind would go on covering the
    // stored value and hide later changes.
    EXPECT_TRUE(model.previewScreenVideoTrimsByInstanceID().empty());

    // The source is read again after the trim was saved, so the volume edit names the screen's
    // video as it now stands and not as it was before.
    const auto trimmed = *model.selectedScreenVideoSource(model.projectURL());
    EXPECT_EQ(
        completed(workspace,
                  [&](auto done) { model.commitScreenVideoAudioVolume(0.25, trimmed, done); }),
        true);
    EXPECT_EQ(workspace.devicesOnDisk().front().screenPresentations.at("primary").videoAudioVolume,
              0.25);

    // Shared ownership keeps the flag alive for a late answer. Below, the first dereference
    // reaches the optional and the second its value, so a finished but failed inspection is told
    // apart from one that never answered.
    auto inspected = std::make_shared<std::optional<bool>>();
    model.inspectScreenVideo(*model.selectedScreenVideoSource(model.projectURL()),
                             [inspected](auto outcome) { *inspected = outcome.succeeded(); });
    ASSERT_TRUE(waitUntil([&] { return inspected->has_value(); }));
    EXPECT_TRUE(**inspected);

    model.clearSelectedScreenMedia();
    ASSERT_TRUE(workspace.settle());
    ASSERT_FALSE(model.failure()) << model.failure()->message;
    const auto cleared = workspace.devicesOnDisk().front().screenPresentations;
    // Both forms count as cleared: the whole "primary" entry may be gone, or it may remain without
    // media.
    EXPECT_TRUE(!cleared.contains("primary") || !cleared.at("primary").media);
}

// A screen video imported onto a full disk says that the disk is full, in both languages, and
// leaves the project as it was.
TEST(WorkspaceDeviceModelTest, AScreenVideoImportOnAFullDiskSaysTheDiskIsFull) {
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")});
    WorkspaceDeviceModel& model = workspace.model();
    mirel::testing::TemporaryDirectory temporary;
    const auto movie = temporary.path() / "screen.mp4";
    mirel::testing::media::MovieOptions options;
    options.frames = 10;
    mirel::testing::media::writeMovie(movie, options);
    const std::string before = workspace.projectJSON();
    // From the first write on, every write fails with ENOSPC. The movie and the copy of the
    // project text are made before this line, since the test's own file writes could otherwise be
    // hit as well.
    support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                        ENOSPC);
    model.importScreenMedia(movie, "device_a", false);
    // The result is kept and asserted only after the injector is cleared. An ASSERT here would
    // return early and leave the fault active for the tests that follow.
    const bool settled = workspace.settle();
    support::FileOperationFaultInjector::clear();
    ASSERT_TRUE(settled);
    ASSERT_TRUE(model.failure());
    EXPECT_TRUE(repository::RepositoryFailures::isNoSpaceLeft(*model.failure()))
        << model.failure()->message;
    EXPECT_EQ(workspace.projectJSON(), before);
    struct Case {
        widgets::InterfaceLanguage language;
        const char* text;
    };
    for (const Case& c :
         {Case{widgets::InterfaceLanguage::english,
               "There is no space left on the disk that holds this project. Free up space on that "
               "disk, then try again."},
          Case{widgets::InterfaceLanguage::simplifiedChinese,
               "此项目所在的磁盘已没有剩余空间。请在该磁盘上释放一些空间，然后重试。"}}) {
        widgets::Localization::shared().setLanguage(c.language);
        // The message is looked up from the same failure in each language, so the text follows the
        // current interface language and is not fixed when the import fails.
        EXPECT_EQ(
            widgets::localized(WorkspaceDeviceFailurePresentation::messageKey(*model.failure())),
            QString::fromUtf8(c.text));
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

TEST(WorkspaceDeviceModelTest, AFailedImportReleasesTheTurnSoLaterEditsStillSave) {
    DevicesTestWorkspace workspace(
        {device("device_a", "mirel.phone.standard"), device("device_b", "mirel.phone.compact", 3)});
    WorkspaceDeviceModel& model = workspace.model();
    mirel::testing::TemporaryDirectory temporary;
    const auto broken = temporary.path() / "broken.png";
    // The eight bytes of the PNG signature are correct and only the rest is garbage. The file
    // therefore looks like a picture at first sight, and the import fails when its contents are
    // read.
    mirel::testing::media::writeBytes(broken, std::string("\x89PNG\r\n\x1a\n", 8) + "garbage");
    const std::string before = workspace.projectJSON();
    model.importScreenMedia(broken, "device_a", false);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(model.failure());
    EXPECT_EQ(workspace.projectJSON(), before);

    scene::SceneDeviceTransform moved;
    moved.position.x = 1.5;
    // If the failed import kept its place in the queue of edits, this commit would wait forever
    // and the result would be empty instead of true. It moves the other device, so the outcome
    // does not depend on the one whose import failed.
    EXPECT_EQ(
        completed(workspace, [&](auto done) { model.commitTransform("device_b", moved, done); }),
        true);
    EXPECT_EQ(workspace.devicesOnDisk()[1].transform.position.x, 1.5);
}

TEST(WorkspaceDeviceModelTest, PastedImagesAreStagedPrivatelyAndRemovedAfterTheImport) {
    DevicesTestWorkspace workspace;
    const QByteArray png =
        QByteArray::fromStdString(mirel::testing::media::encodeImage(40, 80, "PNG"));
    const auto staged = WorkspaceDeviceClipboardMedia::stageImage(png, "png");
    ASSERT_TRUE(staged);
    struct stat folder {};
    ASSERT_EQ(::stat(staged->parent_path().c_str(), &folder), 0);
    // The mask drops the file type bits and leaves the permissions. 0700 lets only the owner list
    // or open the folder, so a pasted picture is not readable by other accounts.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(staged->extension(), ".png");
    ASSERT_TRUE(workspace.model().importScreenMedia(*staged, "device_a", true));
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(workspace.model().failure());
    // The model owns a staged file once the import is called with true: both the file and the
    // folder made for it must be gone after the import has settled.
    EXPECT_FALSE(std::filesystem::exists(*staged));
    EXPECT_FALSE(std::filesystem::exists(staged->parent_path()));

    // A refused import removes the staged file too.
    const auto refused = WorkspaceDeviceClipboardMedia::stageImage(png, "png");
    ASSERT_TRUE(refused);
    // The refusal comes back straight away, and the cleanup has to be done by then, since the next
    // line looks for the folder without waiting.
    EXPECT_FALSE(workspace.model().importScreenMedia(*refused, "device_gone", true));
    EXPECT_FALSE(std::filesystem::exists(refused->parent_path()));
}

TEST(WorkspaceDeviceModelTest, AppliesEveryShippedComposition) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceModel& model = workspace.model();
    model.loadCompositions(std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return !model.isLoadingCatalog(); }));
    const auto compositions = model.compositionResources();
    ASSERT_FALSE(compositions.empty());
    for (const auto& composition : compositions) {
        // A device is selected before each composition so that the empty selection checked at the
        // end proves something. Its identifier is read from disk every round, because the previous
        // composition may have put other instances in the project.
        model.select(workspace.devicesOnDisk().front().id);
        ASSERT_EQ(
            completed(workspace, [&](auto done) { model.applyComposition(composition, done); }),
            true)
            << composition.id << ": " << (model.failure() ? model.failure()->message : "");
        // A composition takes the place of what was there and does not add to it: one with three
        // instances leaves 3 devices, not 3 more than before.
        EXPECT_EQ(static_cast<std::int64_t>(workspace.devicesOnDisk().size()),
                  composition.instanceCount);
        EXPECT_FALSE(model.selection().selectedInstanceID());
    }
}

TEST(WorkspaceDeviceModelTest, LayoutPreviewsEveryDeviceAndCommitsThemTogether) {
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard"),
                                    device("device_b", "mirel.phone.compact", 3),
                                    device("device_c", "mirel.phone.max", 6)});
    WorkspaceDeviceModel& model = workspace.model();
    auto settings = WorkspaceDeviceModel::defaultLayoutSettings();
    settings.mode = scene::SceneDeviceLayoutMode::radial;
    model.previewLayout(settings);
    // The preview covers all three devices although none is selected, so a layout acts on the
    // whole project and not on the selection.
    EXPECT_EQ(model.previewTransformsByInstanceID().size(), 3u);
    EXPECT_EQ(model.layoutSettings().mode, scene::SceneDeviceLayoutMode::radial);
    // Resetting is an edit that saves: it drops the preview and writes a layout to the project.
    // The comparison below shows this, as the first device no longer has the transform it was
    // created with.
    model.resetLayout();
    ASSERT_TRUE(workspace.settle());
    EXPECT_TRUE(model.previewTransformsByInstanceID().empty());
    const auto onDisk = workspace.devicesOnDisk();
    EXPECT_NE(onDisk[0].transform, device("device_a", "mirel.phone.standard").transform);
}

TEST(WorkspaceDeviceModelTest, TransformResetKeepsUnknownKeys) {
    scene::SceneDeviceTransform transform;
    transform.position.x = 4;
    transform.rotation.y = 1;
    transform.rotation.w = 0;
    // The empty last member holds the extension fields, so the scale starts with none of its own.
    transform.scale = {2, 2, 2, {}};
    // Unknown keys are planted at two levels, on the transform and on its position. A reset that
    // built a fresh transform would give the right numbers but lose both keys, and with them
    // another tool's data.
    transform.extensionFields.set("authoredBy", scene::JSONValue("another tool"));
    transform.position.extensionFields.set("unit", scene::JSONValue("m"));
    const auto reset = WorkspaceSelectedDeviceControls::resetTransform(transform);
    EXPECT_EQ(reset.position.x, 0);
    // The rotation goes back to the identity quaternion, with w at 1 and the other parts at 0.
    // Setting all four parts to 0 would not describe a rotation at all.
    EXPECT_EQ(reset.rotation.w, 1);
    EXPECT_EQ(reset.rotation.y, 0);
    EXPECT_EQ(reset.scale.y, 1);
    EXPECT_EQ(reset.extensionFields, transform.extensionFields);
    EXPECT_EQ(reset.position.extensionFields, transform.position.extensionFields);
}

TEST(WorkspaceDeviceModelTest, AppearanceEditsPreviewLiveAndSaveOncePerInteraction) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceAppearanceModel& appearance = workspace.devices->appearance();
    const auto revision = workspace.documentOnDisk().revision;
    // Between beginInteraction and commitInteraction, previews change only the shown settings. The
    // three weights stand for one drag of a slider, which must end up as a single saved step.
    appearance.beginInteraction();
    auto settings = appearance.settings();
    for (double weight : {0.9, 0.7, 0.4}) {
        settings.shadowWeight = weight;
        appearance.preview(settings);
    }
    // The event loop runs for a moment so that a save wrongly started by a preview would have time
    // to reach the disk before the revision is compared.
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(workspace.documentOnDisk().revision, revision);
    appearance.commitInteraction();
    ASSERT_TRUE(waitUntil([&] { return !appearance.isSaving(); }));
    // The revision goes up by exactly one for three previews, and the stored weight is the last
    // one, 0.4; neither 0.9 nor 0.7 was ever written.
    EXPECT_EQ(workspace.documentOnDisk().revision, revision + 1);
    EXPECT_EQ(
        scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk()).shadowWeight,
        0.4);

    // A single switch needs no begin and commit around it, as it saves by itself. The edit also
    // sets the clay colour, which the check below expects to be opaque white.
    appearance.applyDiscreteChange(WorkspaceDeviceAppearanceModel::clayEdit(true));
    ASSERT_TRUE(waitUntil([&] { return !appearance.isSaving(); }));
    const auto stored =
        scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk());
    EXPECT_TRUE(stored.clayEnabled);
    EXPECT_EQ(stored.clayColor, (scene::SceneBackgroundColor{1, 1, 1, 1}));

    // Invalid settings are ignored without a trace.
    settings = appearance.settings();
    settings.shadowWeight = 2;
    appearance.preview(settings);
    EXPECT_EQ(appearance.settings().shadowWeight, 0.4);
    EXPECT_FALSE(appearance.failure());
}

// A shadow weight typed while the agent's write waits for its adoption is kept: it is saved
// onto the adopted document once the adoption gives the commit turn back, and the agent's own
// change stays.
TEST(WorkspaceDeviceModelTest, AnAppearanceEditWaitingForItsTurnSurvivesAnAdoptedOutsideWrite) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceAppearanceModel& appearance = workspace.devices->appearance();
    // The turn is stored outside the callback, so it stays held until release() is called. While
    // it is held, no other commit can go ahead, which is the state the session is in during an
    // adoption.
    std::optional<WorkspaceMutationTurn> adoption;
    workspace.session->mutationQueue().acquireTurn(
        [&](WorkspaceMutationTurn turn, std::exception_ptr) { adoption = std::move(turn); });
    ASSERT_TRUE(waitUntil([&] { return adoption.has_value(); }));
    auto settings = appearance.settings();
    settings.shadowWeight = 0.3;
    // The whole interaction ends while the turn is taken, so its save can only queue up. Nothing
    // of it is on disk when the agent writes below.
    appearance.beginInteraction();
    appearance.preview(settings);
    appearance.commitInteraction();

    // A second repository on the same library plays the outside program: it writes to the project
    // directly, without passing through this session's queue.
    repository::FileProjectRepository agent(workspace.library.root());
    scene::ListGradientPresetsUseCase presets;
    scene::UpdateSceneBackgroundRequest request;
    request.projectID = kProjectID;
    // The request names the revision now on disk, so the agent's write goes through and moves the
    // project past the revision the waiting edit was made on.
    request.expectedRevision = workspace.documentOnDisk().revision;
    request.requestID = "request_agent_background";
    request.settings = scene::SceneBackgroundSettings::workspaceDefault();
    request.settings.mode = scene::SceneBackgroundMode::color;
    request.settings.color = {0.8, 0.1, 0.1, 1};
    scene::UpdateSceneBackgroundUseCase(agent, presets).execute(request);
    // The order matters: the session's document has to be the new one before the appearance model
    // reloads from it. The reload must then not overwrite the typed 0.3 with the stored weight,
    // since that edit is not saved yet.
    workspace.session->documentStore().synchronizeCanonical(workspace.documentOnDisk());
    appearance.reloadAfterOutsideWrite();
    EXPECT_EQ(appearance.settings().shadowWeight, 0.3);
    // Giving the turn back lets the waiting save run. It has to start from the adopted document,
    // or it would either conflict with the agent's revision or undo its background.
    adoption->release();

    ASSERT_TRUE(waitUntil([&] { return !appearance.isSaving() && !appearance.hasSaveTask(); }));
    EXPECT_FALSE(appearance.failure());
    EXPECT_EQ(
        scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk()).shadowWeight,
        0.3);
    // Both changes are in the same file, the red of 0.8 from the agent and the weight of 0.3 from
    // the person, so neither write replaced the other.
    EXPECT_EQ(scene::SceneBackgroundProjection::settings(workspace.documentOnDisk()).color.red,
              0.8);
    EXPECT_EQ(appearance.settings().shadowWeight, 0.3);
}

TEST(WorkspaceDeviceModelTest, SelectionFollowsTheDocumentAndCountsExplicitSelections) {
    DevicesTestWorkspace workspace(
        {device("device_a", "mirel.phone.standard"), device("device_b", "mirel.phone.compact", 3)});
    WorkspaceDeviceModel& model = workspace.model();
    model.select("device_a");
    EXPECT_EQ(model.selectionActivationID(), 1u);
    scene::SceneDeviceTransform preview;
    preview.position.x = 2;
    model.previewSelectedTransform(preview);
    // Selecting the device that is already selected still counts as a new activation, 1 becoming
    // 2, but leaves its transform preview alone.
    model.select("device_a");
    EXPECT_EQ(model.selectionActivationID(), 2u);
    EXPECT_EQ(model.previewTransformsByInstanceID().size(), 1u);
    // Identifiers are matched exactly, with no trimming, so the leading space makes this an
    // unknown device. The refused selection drops the preview and does not raise the activation
    // count.
    model.select(" device_a");
    ASSERT_TRUE(model.failure());
    EXPECT_EQ(model.failure()->code, Code::deviceNotFound);
    EXPECT_TRUE(model.previewTransformsByInstanceID().empty());
    EXPECT_EQ(model.selectionActivationID(), 2u);
    model.select("device_b");
    model.clearSelectionFromCanvasBackground();
    EXPECT_FALSE(model.selection().selectedInstanceID());
}

// Counts the catalog fetches of the shipped catalog.
class CountingCatalogLoads final : public catalog::ResourceCatalogRefreshing {
public:
    // Counts the call before passing it on, so a failed fetch is counted too. The count can
    // therefore go up before the catalog is available, and tests must wait for the list
    // separately.
    catalog::ResourceCatalogSnapshot refreshResourceAccessCatalog(std::stop_token stop) override {
        ++fetches;
        return loader.refreshResourceAccessCatalog(stop);
    }
    catalog::BundledResourceCatalogLoader loader{shippedDevicesRoot()};
    // Atomic, so the test can read the count safely even when the fetch runs on another thread.
    std::atomic<int> fetches{0};
};

// Each workspace lists devices through a provider of its own that starts with nothing cached,
// so one workspace never serves another a catalog it fetched earlier.
TEST(WorkspaceDeviceModelTest, EachWorkspaceHasItsOwnCatalogProviderStartingEmpty) {
    // Declared before the workspaces, and so destroyed after them: the providers made by the
    // factory refer to this counter for as long as they live.
    CountingCatalogLoads loads;
    std::set<const catalog::ServerResourceCatalogProvider*> made;
    const auto factory = [&] {
        // A clock that never moves keeps every cached catalog fresh.
        auto provider = std::make_unique<catalog::ServerResourceCatalogProvider>(
            loads, catalog::ServerResourceCatalogProvider::Options{
                       nullptr, shippedDevicesRoot(),
                       [] { return std::chrono::steady_clock::time_point{}; }});
        made.insert(provider.get());
        return provider;
    };
    // The first wait checks the number of fetches and the second that the list has arrived. When
    // the catalog comes from the cache, the expected count is already reached and only the second
    // wait has something to wait for.
    const auto list = [&](WorkspaceDeviceModel& model, int fetchesAfter) {
        model.loadCatalog(std::nullopt, std::nullopt, false);
        EXPECT_TRUE(waitUntil([&] { return loads.fetches == fetchesAfter; }));
        EXPECT_TRUE(
            waitUntil([&] { return !model.isLoadingCatalog() && !model.resources().empty(); }));
    };
    DevicesTestWorkspace first({device("device_a", "mirel.phone.standard")}, nullptr, nullptr,
                               nullptr, factory);
    list(first.model(), 1);
    list(first.model(), 1);  // served from its own cache
    DevicesTestWorkspace second({device("device_a", "mirel.phone.standard")}, nullptr, nullptr,
                                nullptr, factory);
    // Each workspace asked the factory for its own provider, and making the second one fetched
    // nothing: the count stays at 1 until that workspace lists its devices.
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(loads.fetches, 1);
    list(second.model(), 2);  // nothing cached from the first workspace
    // Separate providers still give the same list, because both read the same shipped catalog.
    EXPECT_EQ(first.model().resources(), second.model().resources());
}

}  // namespace
}  // namespace mirel::workspace::testing
