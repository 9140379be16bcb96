/*
 * Loads preset previews through the real use case from small PNG files and checks which pictures
 * the store ends up holding. The file provider serves as the catalogue, and an identifier it does
 * not know makes that one preview fail. Loading is asynchronous, so the test polls isLoading()
 * before reading results, but clearing the old pictures is expected as soon as load() is called.
 */
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentPresetPreviewStore.h"

#include <gtest/gtest.h>

#include <QImage>
#include <map>
#include <mutex>

#include "Mirel/Scene/Library/EnvironmentPresetDescriptorProviding.h"
#include "Mirel/Scene/Library/LoadEnvironmentPresetPreviewUseCase.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;

// Presets whose previews are small PNG files; an identifier without a file is not installed.
class PreviewFiles final : public scene::EnvironmentPresetDescriptorProviding {
public:
    explicit PreviewFiles(const fs::path& folder) : folder_(folder) {}

    // The file is written before the map entry is made, so a lookup can never return a path whose
    // image is not there yet.
    void add(const std::string& id) {
        QImage image(4, 2, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const fs::path file = folder_ / (id + ".png");
        image.save(QString::fromStdString(file.string()), "PNG");
        std::lock_guard lock(mutex_);
        files_[id] = file;
    }

    // The stop token is ignored, so a lookup for a superseded load still returns its result and
    // discarding it is left to the caller. The lock lets lookups come from another thread than
    // add().
    std::optional<scene::EnvironmentPresetAssetDescriptor> loadEnvironmentPreset(
        std::string_view presetID, std::stop_token) override {
        std::lock_guard lock(mutex_);
        const auto found = files_.find(std::string(presetID));
        if (found == files_.end())
            return std::nullopt;
        scene::EnvironmentPresetAssetDescriptor descriptor;
        descriptor.summary.id = found->first;
        descriptor.environmentURL = found->second;
        descriptor.previewURL = found->second;
        return descriptor;
    }

private:
    fs::path folder_;
    std::mutex mutex_;
    std::map<std::string, fs::path> files_;
};

std::vector<scene::EnvironmentPresetSummary> presets(std::initializer_list<const char*> ids) {
    std::vector<scene::EnvironmentPresetSummary> list;
    for (const char* id : ids) {
        scene::EnvironmentPresetSummary preset;
        preset.id = id;
        list.push_back(preset);
    }
    return list;
}

// Identifiers keep the iteration order of the store's map, and the tests compare that order
// directly.
std::vector<std::string> loadedIDs(const WorkspaceEnvironmentPresetPreviewStore& store) {
    std::vector<std::string> ids;
    for (const auto& [id, bytes] : store.dataByPresetID()) {
        EXPECT_FALSE(bytes.empty()) << id;
        ids.push_back(id);
    }
    return ids;
}

TEST(WorkspaceEnvironmentPresetPreviewStoreTest, AFailedPreviewIsSkippedAndANewerLoadWins) {
    mirel::testing::TemporaryDirectory folder;
    PreviewFiles files(folder.path());
    for (const char* id : {"a", "b", "c", "d"})
        files.add(id);
    scene::LoadEnvironmentPresetPreviewUseCase loadPreview(files);
    // The store is declared after the use case and the files it depends on, so it is destroyed
    // before them.
    WorkspaceEnvironmentPresetPreviewStore store(loadPreview);

    store.load(presets({"a", "missing", "b"}));
    ASSERT_TRUE(testing::waitUntil([&] { return !store.isLoading(); }));
    EXPECT_EQ(loadedIDs(store), (std::vector<std::string>{"a", "b"}));

    // The first load is superseded at once: none of its pictures arrive late.
    store.load(presets({"a", "b"}));
    store.load(presets({"c", "d"}));
    // Checked without waiting: the "a" and "b" held from the first call must be dropped at once,
    // not when "c" and "d" arrive.
    EXPECT_TRUE(store.dataByPresetID().empty());
    ASSERT_TRUE(testing::waitUntil([&] { return !store.isLoading(); }));
    // isLoading() describes the newest load only, so the loop runs another 50 ms to give a late
    // picture from the replaced load a chance to show up.
    testing::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(loadedIDs(store), (std::vector<std::string>{"c", "d"}));

    // An empty list clears the pictures and ends at once.
    store.load({});
    EXPECT_TRUE(store.dataByPresetID().empty());
    EXPECT_FALSE(store.isLoading());
}

}  // namespace
}  // namespace mirel::workspace
