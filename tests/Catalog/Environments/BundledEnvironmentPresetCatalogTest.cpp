/*
 * Tests the bundled environment presets at three levels: the scanner that checks a folder against
 * a table of pinned definitions, the index that runs the scan and keeps its outcome, and the
 * provider with the list and preview use cases above it. Tests on the shipped folder only read it,
 * while those that need damage work on a temporary copy with its own editable table. Files are
 * pinned by size and digest, so an edit meant to reach a later check must be pinned again first.
 * The scan count shows that one load, good or failed, serves every caller of an index.
 */
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogScanner.h"

#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetDefinition.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetTable.h"
#include "Mirel/Scene/Environment/ListEnvironmentPresetsUseCase.h"
#include "Mirel/Scene/Library/LoadEnvironmentPresetPreviewUseCase.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "TestSupport/TestSupport.h"

namespace mirel::catalog {
namespace {

namespace fs = std::filesystem;
namespace Scanner = BundledEnvironmentPresetCatalogScanner;
using Definitions = std::vector<BundledEnvironmentPresetDefinition>;

// Two steps up from the fixtures folder, then down into Resources: /src/tests/Fixtures gives
// /src/Resources. A trailing slash in the macro would use up one of the steps.
const fs::path kResources = fs::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources";
constexpr const char* kDefaultPreset = "mirel.environment.ref-hdr";
constexpr const char* kIntegrityMessage =
    "The bundled environment preset catalog could not be validated.";

// Binary mode keeps the bytes as they are on disk, which the sizes and digests depend on. A file
// that cannot be opened reads as an empty string.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before a scan reads them.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives the table's form of a digest. The prefix has seven characters, which is why substr(7)
// elsewhere yields the bare hex that the manifest holds.
std::string digest(const std::string& bytes) {
    return "sha256:" + support::sha256Hex(bytes);
}

// Returns a copy of the failure so that a test can look at several of its fields. Exceptions of
// other types pass through.
scene::ProjectOperationFailure projectFailure(const std::function<void()>& body) {
    try {
        body();
    } catch (const scene::ProjectOperationFailure& failure) {
        return failure;
    }
    // Marks the test as failed; the value returned after it only satisfies the return type. It
    // carries the integrity message, so a caller comparing with that text would match, but the
    // failure is already recorded.
    ADD_FAILURE() << "expected a project failure";
    return BundledEnvironmentPresetCatalogFailures::integrity();
}

TEST(BundledEnvironmentPresetCatalogTest, TheShippedFolderPassesItsScanner) {
    const auto descriptors = Scanner::scan(kResources);
    ASSERT_EQ(descriptors.size(), 12u);
    const Definitions& table = builtInEnvironmentPresetDefinitions();
    for (std::size_t index = 0; index < descriptors.size(); ++index) {
        // The scan result follows the table, and display orders run from 0 without gaps, so
        // position, order and table row all agree.
        EXPECT_EQ(descriptors[index].summary.displayOrder, static_cast<std::int64_t>(index));
        EXPECT_EQ(descriptors[index].summary.id, table[index].id);
        // Every environment image in the table is twice as wide as it is high.
        EXPECT_EQ(table[index].environmentPixelWidth, 2 * table[index].environmentPixelHeight);
        EXPECT_EQ(descriptors[index].previewURL->filename(), "preview.png");
    }
    EXPECT_EQ(descriptors[1].summary.id, kDefaultPreset);
    EXPECT_EQ(descriptors[1].environmentURL.filename(), "environment.hdr");
    EXPECT_EQ(descriptors[2].environmentURL.filename(), "environment.jpg");
    EXPECT_EQ(descriptors[11].summary.id, "mirel.environment.split-color");
    EXPECT_EQ(descriptors[11].environmentURL.filename(), "environment.png");
}

TEST(BundledEnvironmentPresetCatalogTest, TheProviderServesTheListPreviewAndInstalledTest) {
    BundledEnvironmentPresetCatalogIndex index(kResources);
    BundledEnvironmentPresetCatalogProvider provider(index);
    // An ID that is not a plain name is answered without touching the catalog: the count stays at
    // 0, which also shows that building the index and provider scans nothing.
    EXPECT_FALSE(provider.loadEnvironmentPreset("a/b", {}));
    EXPECT_EQ(index.scanCount(), 0);

    const scene::ListEnvironmentPresetsUseCase listing(provider);
    const auto first = listing.execute({std::nullopt, 1});
    ASSERT_EQ(first.presets.size(), 1u);
    EXPECT_EQ(first.presets[0].id, "mirel.environment.ibl-hdr");
    // The count covers all matches, not just the one preset that the limit lets through.
    EXPECT_EQ(first.matchingPresetCount, 12);
    EXPECT_EQ(listing.execute({std::string("1.1.5"), 100}).matchingPresetCount, 2);

    const scene::LoadEnvironmentPresetPreviewUseCase previews(provider);
    const auto preview = previews.execute({kDefaultPreset}, {});
    // These eight bytes are the PNG signature, so the preview comes as an encoded file and not as
    // raw pixels.
    EXPECT_TRUE(preview.pngData.starts_with("\x89PNG\r\n\x1a\n"));

    EXPECT_NO_THROW(provider.validateEnvironmentPreset(kDefaultPreset, {}));
    // For an ID that is not installed, loading returns nothing while validating throws, so callers
    // have to handle the two differently.
    EXPECT_FALSE(provider.loadEnvironmentPreset("mirel.environment.unknown", {}));
    const auto missing = projectFailure(
        [&] { provider.validateEnvironmentPreset("mirel.environment.unknown", {}); });
    EXPECT_EQ(missing.message, "The requested environment preset is not installed.");
    // All the calls above, from listing to validation, shared a single scan.
    EXPECT_EQ(index.scanCount(), 1);
}

// A writable copy of the shipped catalog with its own copy of the built-in table, so a test can
// change a file and pin the changed bytes in the table.
class CatalogCopy {
public:
    CatalogCopy() : definitions(builtInEnvironmentPresetDefinitions()) {
        fs::create_directories(temporary.path() / "Environments");
        fs::copy(kResources / "Environments", temporary.path() / "Environments",
                 fs::copy_options::recursive);
    }
    fs::path root() const { return temporary.path() / "Environments" / "EnvironmentPresets"; }
    // Folders are found by the ID in this copy's table. The default index 1 is the preset named by
    // kDefaultPreset, the one whose environment is an HDR file.
    fs::path preset(std::size_t index = 1) const { return root() / definitions[index].id; }
    // Runs the scanner directly with the edited table, so each call sees the current files; no
    // index keeps an earlier result.
    std::vector<scene::EnvironmentPresetAssetDescriptor> scan() const {
        return Scanner::scan(temporary.path(), definitions);
    }
    // Rewrites the manifest of preset 1 and pins the new bytes in the table.
    void rewriteManifest(const std::string& from, const std::string& to) {
        const fs::path file = preset() / "EnvironmentPresetManifest.json";
        std::string bytes = readFile(file);
        // Only the first occurrence is replaced, so the search text must be specific enough to hit
        // the intended place.
        const std::size_t at = bytes.find(from);
        // In a helper, ASSERT returns from the helper only: file and table stay as they were and
        // the calling test runs on, marked as failed.
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, from.size(), to);
        writeFile(file, bytes);
        // Size and digest must both follow the new bytes; otherwise the scan would stop at the
        // manifest's pin and never judge its content.
        definitions[1].manifestByteCount = static_cast<std::int64_t>(bytes.size());
        definitions[1].manifestSHA256 = digest(bytes);
    }
    // Replaces the preview of preset 1, pinning the new bytes in the table and the manifest.
    void replacePreview(const std::string& bytes) {
        writeFile(preset() / "preview.png", bytes);
        // The old digest and size are needed to find their text in the manifest, so they are read
        // before the table is overwritten.
        const std::string oldHex = definitions[1].previewSHA256.substr(7);
        const std::string oldCount = std::to_string(definitions[1].previewByteCount);
        definitions[1].previewByteCount = static_cast<std::int64_t>(bytes.size());
        definitions[1].previewSHA256 = digest(bytes);
        rewriteManifest(oldHex, definitions[1].previewSHA256.substr(7));
        // The key is part of the search text, so the same digits elsewhere do not match. This
        // second edit pins the manifest again, since the first one pinned bytes that are now out
        // of date.
        rewriteManifest("\"byteCount\": " + oldCount,
                        "\"byteCount\": " + std::to_string(bytes.size()));
    }

    mirel::testing::TemporaryDirectory temporary;
    Definitions definitions;
};

TEST(BundledEnvironmentPresetCatalogTest, TheCopyPassesAndPinnedEditsStillPass) {
    CatalogCopy copy;
    EXPECT_EQ(copy.scan().size(), 12u);
    // Puts an unknown key in front of the name. The manifest reader ignores it, and with the pin
    // renewed the catalog still passes.
    copy.rewriteManifest("\"name\"", "\"ignored\": 1,\n  \"name\"");
    EXPECT_EQ(copy.scan().size(), 12u);
    // The helpers the defect cases use leave a valid catalog when the new content is valid.
    QImage image(256, 128, QImage::Format_RGB32);
    image.fill(Qt::gray);
    // Saved beside the Environments folder and not inside it, where it would count as an extra
    // file.
    const fs::path file = copy.temporary.path() / "gray.png";
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    copy.replacePreview(readFile(file));
    EXPECT_EQ(copy.scan().size(), 12u);
}

TEST(BundledEnvironmentPresetCatalogTest, AnyDefectMakesTheWholeCatalogFail) {
    // Each entry pairs a name with one change to a fresh copy. The test before this one shows that
    // the helpers keep a catalog valid, so a failure here comes from the content and not from the
    // rewriting.
    const std::vector<std::pair<const char*, std::function<void(CatalogCopy&)>>> defects{
        {"extra file in a preset",
         [](CatalogCopy& c) { writeFile(c.preset() / "notes.txt", "x"); }},
        {"hidden file in the catalog",
         [](CatalogCopy& c) { writeFile(c.root() / ".DS_Store", ""); }},
        {"extra folder", [](CatalogCopy& c) { fs::create_directory(c.root() / "extra"); }},
        {"missing preview", [](CatalogCopy& c) { fs::remove(c.preset(7) / "preview.png"); }},
        {"missing preset", [](CatalogCopy& c) { fs::remove_all(c.preset(11)); }},
        {"preset folder is a link",
         [](CatalogCopy& c) {
             // The link leads to the genuine files, so their content would still match; the link
             // itself is the defect. The same holds for the two link cases that follow.
             fs::rename(c.preset(), c.temporary.path() / "moved");
             fs::create_directory_symlink(c.temporary.path() / "moved", c.preset());
         }},
        {"catalog folder is a link",
         [](CatalogCopy& c) {
             fs::rename(c.root(), c.temporary.path() / "moved");
             fs::create_directory_symlink(c.temporary.path() / "moved", c.root());
         }},
        {"environment image is a link",
         [](CatalogCopy& c) {
             fs::rename(c.preset() / "environment.hdr", c.temporary.path() / "moved.hdr");
             fs::create_symlink(c.temporary.path() / "moved.hdr", c.preset() / "environment.hdr");
         }},
        {"one byte of an image changed",
         [](CatalogCopy& c) {
             std::string bytes = readFile(c.preset(4) / "environment.jpg");
             // Flipping one bit leaves the size unchanged, so only the digest can reveal it.
             bytes[bytes.size() / 2] ^= 1;
             writeFile(c.preset(4) / "environment.jpg", bytes);
         }},
        {"asset-rights record changed",
         [](CatalogCopy& c) {
             std::string bytes = readFile(c.preset(9) / "license.json");
             // Overwrites the last byte in place, again keeping the size.
             bytes.back() = ' ';
             writeFile(c.preset(9) / "license.json", bytes);
         }},
        {"digest with its prefix in the manifest",
         [](CatalogCopy& c) {
             const std::string hex = c.definitions[1].previewSHA256.substr(7);
             // The opening quote is part of the search text, so the prefix lands inside the JSON
             // string. The manifest is pinned again, which leaves the form of the digest as the
             // defect.
             c.rewriteManifest("\"" + hex, "\"sha256:" + hex);
         }},
        {"upper-case digest in the manifest",
         [](CatalogCopy& c) {
             const std::string hex = c.definitions[1].previewSHA256.substr(7);
             std::string upper = hex;
             for (char& ch : upper) {
                 // The cast matters because toupper is undefined for negative char values. Digits
                 // stay as they are.
                 ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             }
             // A digest without any letters would be unchanged by upper-casing, and the case would
             // then test nothing.
             ASSERT_NE(upper, hex);
             c.rewriteManifest(hex, upper);
         }},
        {"manifest names another preset",
         [](CatalogCopy& c) { c.rewriteManifest("Simple Room", "Other Room"); }},
        {"manifest is not JSON", [](CatalogCopy& c) { c.rewriteManifest("{", "["); }},
        {"preview of 256 x 129 pixels",
         [](CatalogCopy& c) {
             // One row more than the 256 x 128 preview accepted above. replacePreview renews size
             // and digest, so the dimensions are what is left to refuse.
             QImage image(256, 129, QImage::Format_RGB32);
             image.fill(Qt::gray);
             const fs::path file = c.temporary.path() / "tall.png";
             ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
             c.replacePreview(readFile(file));
         }},
        {"preview that is not an image",
         [](CatalogCopy& c) { c.replacePreview("\x89PNG\r\n\x1a\nbroken"); }},
        {"truncated Radiance image pinned as shipped",
         [](CatalogCopy& c) {
             std::string bytes = readFile(c.preset() / "environment.hdr");
             // Drops the last 100 bytes, then pins the shorter size and its digest, so the table
             // agrees with the damaged file and its own pin cannot be what fails.
             bytes.resize(bytes.size() - 100);
             writeFile(c.preset() / "environment.hdr", bytes);
             c.definitions[1].environmentByteCount = static_cast<std::int64_t>(bytes.size());
             c.definitions[1].environmentSHA256 = digest(bytes);
         }},
        {"duplicate display order in the table",
         [](CatalogCopy& c) { c.definitions[3].displayOrder = 2; }},
        {"definition breaks a rule", [](CatalogCopy& c) { c.definitions[5].licenseStatus = "ok"; }},
    };
    for (const auto& [name, defect] : defects) {
        SCOPED_TRACE(name);
        // A new copy for each case keeps one defect from hiding the next. The trace adds the case
        // name to a failure, as the lambdas themselves have none.
        CatalogCopy copy;
        defect(copy);
        EXPECT_ANY_THROW(copy.scan());
    }
}

TEST(BundledEnvironmentPresetCatalogTest, DefinitionRulesAndSafeComponents) {
    const BundledEnvironmentPresetDefinition shipped = builtInEnvironmentPresetDefinitions()[0];
    EXPECT_NO_THROW(shipped.validate());
    // Each entry spoils one field, often just past a round limit: 33,554,433 is one byte over 32
    // MiB and 262,145 one over 256 KiB. A display order is refused at -1 and at 1000, and a digest
    // with 63 hex digits where 64 are needed.
    const std::vector<std::function<void(BundledEnvironmentPresetDefinition&)>> breaks{
        [](auto& d) { d.id = "a/b"; },
        [](auto& d) { d.name = std::string(161, 'n'); },
        [](auto& d) { d.version = "1\t2"; },
        [](auto& d) { d.displayOrder = -1; },
        [](auto& d) { d.displayOrder = 1000; },
        [](auto& d) { d.directoryName = "other"; },
        [](auto& d) { d.previewFileName = ".."; },
        [](auto& d) { d.environmentByteCount = 33'554'433; },
        [](auto& d) { d.previewByteCount = 262'145; },
        [](auto& d) { d.licenseSHA256 = "sha256:" + std::string(63, 'a'); },
        [](auto& d) { d.environmentPixelHeight = 0; },
        [](auto& d) { d.previewPixelHeight = 129; },
        [](auto& d) { d.licenseReference = std::string(1025, 'r'); },
        [](auto& d) { d.licenseScope = {}; },
        [](auto& d) {
            // One empty entry spoils the list even beside a good one; the case before it refuses
            // an empty list.
            d.licenseScope = {"offline use", ""};
        },
    };
    for (std::size_t index = 0; index < breaks.size(); ++index) {
        SCOPED_TRACE(index);
        // Starts from the valid definition again, so exactly one field is wrong in each round.
        BundledEnvironmentPresetDefinition definition = shipped;
        breaks[index](definition);
        EXPECT_THROW(definition.validate(), BundledEnvironmentPresetCatalogValidationError);
    }
    EXPECT_TRUE(Scanner::isSafeComponent("environment.HDR"));
    // The backslash is refused as well, although it is an ordinary file name character on POSIX
    // systems.
    for (const char* unsafe : {"", ".", "..", "/a", "a\\b", "a/b"}) {
        EXPECT_FALSE(Scanner::isSafeComponent(unsafe)) << unsafe;
    }
    EXPECT_FALSE(Scanner::isSafeComponent(std::string(1025, 'a')));
    // An unsafe name throws instead of yielding a path. The parent folder need not exist, since
    // the good case below only joins the two parts.
    EXPECT_THROW(Scanner::directChild("..", "/x/y"),
                 BundledEnvironmentPresetCatalogValidationError);
    EXPECT_EQ(Scanner::directChild("a.png", "/x/y"), fs::path("/x/y/a.png"));
}

TEST(BundledEnvironmentPresetCatalogTest, AFailedLoadIsKeptUntilRestart) {
    CatalogCopy copy;
    // The file is moved out before the index is first asked, so its only scan meets an incomplete
    // preset.
    fs::rename(copy.preset() / "preview.png", copy.temporary.path() / "preview.png");
    BundledEnvironmentPresetCatalogIndex index(copy.temporary.path());
    BundledEnvironmentPresetCatalogProvider provider(index);
    EXPECT_EQ(projectFailure([&] { provider.loadCatalog({}); }).message, kIntegrityMessage);
    // The folder is whole again from here on, so the failures below come from the kept result and
    // not from the disk.
    fs::rename(copy.temporary.path() / "preview.png", copy.preset() / "preview.png");
    // The catalog failure wins over the not-installed failure for a supported identifier.
    const auto failure =
        projectFailure([&] { provider.validateEnvironmentPreset(kDefaultPreset, {}); });
    EXPECT_EQ(failure.message, kIntegrityMessage);
    EXPECT_EQ(failure.suggestedAction, "Reinstall Mirel or update to a valid application build.");
    // Asking the same index again cannot succeed, which is why the failure is marked as not
    // retryable.
    EXPECT_FALSE(failure.retryable);
    // An unsupported ID is turned away before the catalog is consulted, so it gets the
    // not-installed message even while the catalog itself is broken.
    EXPECT_EQ(projectFailure([&] { provider.validateEnvironmentPreset("a/b", {}); }).message,
              "The requested environment preset is not installed.");
    const scene::LoadEnvironmentPresetPreviewUseCase previews(provider);
    EXPECT_EQ(projectFailure([&] { previews.execute({kDefaultPreset}, {}); }).message,
              kIntegrityMessage);
    // The failed load was not tried again by any of the later calls.
    EXPECT_EQ(index.scanCount(), 1);
}

TEST(BundledEnvironmentPresetCatalogTest, ACancelledCallerLeavesTheSharedLoadToTheOthers) {
    BundledEnvironmentPresetCatalogIndex index(kResources);
    std::stop_source cancelled;
    // The waiter asks for the index on its own thread while this one requests the stop. It must
    // end with OperationCancelled and not with an index.
    std::thread waiter([&] {
        EXPECT_THROW(index.validatedIndex(cancelled.get_token()), support::OperationCancelled);
    });
    cancelled.request_stop();
    // The thread holds references to locals of this test, so it must be joined before they go out
    // of scope.
    waiter.join();
    std::stop_source stopped;
    stopped.request_stop();
    BundledEnvironmentPresetCatalogProvider provider(index);
    // The token is already stopped when the call begins. The provider reports this as a project
    // failure with its own message, where the index throws OperationCancelled.
    EXPECT_EQ(projectFailure([&] { provider.loadCatalog(stopped.get_token()); }).message,
              "The project operation was cancelled.");
    // A caller that is not cancelled still gets all twelve presets, and the count of 1 shows that
    // the cancellations neither spoiled the shared load nor started a second one.
    EXPECT_EQ(index.validatedIndex({})->snapshot.size(), 12u);
    EXPECT_EQ(index.scanCount(), 1);
}

}  // namespace
}  // namespace mirel::catalog
