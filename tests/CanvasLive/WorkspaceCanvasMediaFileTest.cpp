/*
 * Checks which file WorkspaceCanvasSession::shownMediaFile names for a background image and which
 * folder it reports as packageRoot. With no preview path the answer comes from the document: the
 * media's asset ID leads to a record, whose relative path is resolved against the package. With a
 * preview path the record is left out and the path itself decides the root. The paths are made up,
 * so the results rest on path text, not on files being there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Canvas/Live/Session/WorkspaceCanvasSession.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasView.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::canvas {
namespace {

const std::filesystem::path kPackage = "/projects/Demo.mirel";

scene::SceneBackgroundMediaSettings media(const std::string& assetID) {
    scene::SceneBackgroundMediaSettings settings;
    settings.reference = {assetID, scene::SceneBackgroundMediaKind::image,
                          scene::SceneBackgroundMediaOrigin::importedFile};
    return settings;
}

// A document whose one background asset record, "asset_1", names `relativePath`.
scene::SceneDocument documentNaming(const std::string& relativePath) {
    scene::SceneBackgroundAssetRecord record;
    record.id = "asset_1";
    record.relativePath = relativePath;
    record.contentTypeIdentifier = "public.png";
    record.byteCount = 1;
    record.sha256 = "sha256:" + std::string(64, 'a');
    record.operationID = "operation_1";
    record.importedSettings = media("asset_1");
    scene::SceneDocument document;
    // The document keeps its assets in stored form, so the lookup has to read the record back from
    // it.
    document.assets.push_back(record.storageValue());
    return document;
}

TEST(WorkspaceCanvasMediaFileTest, SavedMediaIsReadOnlyFromInsideThePackage) {
    struct Case {
        std::string relativePath;
        std::optional<std::filesystem::path> expected;
    };
    // Paths are judged after their dots are resolved: "Assets/Other/../Backgrounds" comes back
    // inside the package, while "Assets/../../asset_1.png" ends one level above it. An absolute
    // path replaces the package when std::filesystem joins the two, and "." is the package folder
    // itself.
    const Case cases[] = {
        {"Assets/Backgrounds/asset_1.png", kPackage / "Assets/Backgrounds/asset_1.png"},
        {"Assets/Other/../Backgrounds/asset_1.png", kPackage / "Assets/Backgrounds/asset_1.png"},
        {"../Other.mirel/asset_1.png", std::nullopt},
        {"Assets/../../asset_1.png", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relativePath);
        const auto file = WorkspaceCanvasSession::shownMediaFile(
            media("asset_1"), std::nullopt, documentNaming(c.relativePath), kPackage);
        if (!c.expected) {
            EXPECT_FALSE(file);
            continue;
        }
        ASSERT_TRUE(file);
        EXPECT_EQ(file->packageRoot, kPackage);
        EXPECT_EQ(file->path, *c.expected);
    }
}

TEST(WorkspaceCanvasMediaFileTest, SavedMediaNeedsItsRecordAndAPackage) {
    const auto document = documentNaming("Assets/Backgrounds/asset_1.png");
    // The document holds a record for asset_1 alone, so asset_2 has no path to resolve.
    EXPECT_FALSE(
        WorkspaceCanvasSession::shownMediaFile(media("asset_2"), std::nullopt, document, kPackage));
    // The record exists here, but an empty package path leaves no folder to resolve it against.
    EXPECT_FALSE(WorkspaceCanvasSession::shownMediaFile(media("asset_1"), std::nullopt, document,
                                                        std::filesystem::path()));
}

TEST(WorkspaceCanvasMediaFileTest, PreviewedMediaIsReadInsideItsOwnFolderUnlessInThePackage) {
    // The record would leave the package: a preview does not consult it.
    const auto document = documentNaming("../outside.png");
    struct Case {
        std::filesystem::path preview;
        std::filesystem::path projectURL;
        std::filesystem::path expectedRoot;
    };
    // "/projects/Demo.mirel.old" begins with the same characters as the package but is a sibling
    // folder, so containment has to go by whole path components.
    const Case cases[] = {
        {kPackage / "Assets/Backgrounds/new.png", kPackage, kPackage},
        {kPackage / "Assets/../Assets/new.png", kPackage, kPackage},
        {"/home/me/Pictures/new.png", kPackage, "/home/me/Pictures"},
        {"/projects/Demo.mirel.old/new.png", kPackage, "/projects/Demo.mirel.old"},
        {"/home/me/Pictures/new.png", std::filesystem::path(), "/home/me/Pictures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preview.string());
        const auto file = WorkspaceCanvasSession::shownMediaFile(media("asset_1"), c.preview,
                                                                 document, c.projectURL);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->packageRoot, c.expectedRoot);
        EXPECT_EQ(file->path, c.preview.lexically_normal());
    }
}

}  // namespace
}  // namespace mirel::canvas
