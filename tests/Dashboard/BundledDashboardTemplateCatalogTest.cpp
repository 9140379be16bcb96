/*
 * Exercises the bundled template catalog, which turns a manifest, template packages and previews
 * into a snapshot of items and warnings, and looks up the descriptor of one template. The fixture
 * copies a shipped template into a temporary resource root, describes it with an Entry that
 * matches the copied files, and writes the entries out as catalog.json. A test then alters the
 * Entry, the manifest text or the files and compares the exact warnings. Files must reach their
 * final state before their checksum is taken, and the manifest must be on disk before the call
 * that is to read it. The scanner's identifier and path checks are also called directly, without a
 * folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Mirel/Catalog/Devices/Ports/InstalledResourceLocating.h"
#include "Mirel/Dashboard/Templates/BundledDashboardTemplateCatalog.h"
#include "Mirel/Dashboard/Templates/BundledDashboardTemplateCatalogScanner.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "TestSupport/TestSupport.h"

namespace mirel::dashboard {
namespace {

namespace fs = std::filesystem;
using WarningCode = DashboardContentWarningCode;

// Climbs two levels from the fixture directory given at build time. lexically_normal folds the
// ".." parts as text and resolves no links, so a caller that needs a canonical root has to resolve
// it itself.
fs::path shippedResources() {
    return (fs::path(MIREL_TEST_FIXTURES) / ".." / ".." / "Resources").lexically_normal();
}

// Binary mode keeps the bytes as they are on disk, which checksums and byte counts depend on. A
// file that cannot be opened gives an empty string, not an error.
std::string readAll(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Creates missing parent folders, then replaces the whole file. The temporary stream is destroyed
// at the end of its statement, which flushes and closes it, so a read that follows sees all the
// bytes.
void writeAll(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives the form used in the manifest: a prefix of 7 characters, then the hex digest. The
// upper-case test case counts on that prefix length.
std::string checksum(const fs::path& file) {
    return "sha256:" + support::sha256Hex(readAll(file));
}

// One template record of the manifest, held as plain values so that a test can spoil a single
// field before it is written. The defaults alone describe no usable template; addTemplate fills in
// the paths, checksums and size.
struct Entry {
    std::string id;
    std::string name = "Launch";
    std::string previewPath;
    std::string previewChecksum;
    std::string templatePath;
    std::string templateChecksum;
    long long templateByteCount = 0;
};

// Offers a template payload for code "launch" at release "1.0.0" and for nothing else, and reports
// no installed devices.
class FakeInstalled final : public catalog::InstalledResourceLocating {
public:
    // Empty means that nothing is installed. It is read at each call, so a test can set it after
    // the catalog has been built with a pointer to this object.
    std::optional<fs::path> copy;
    std::optional<catalog::InstalledResourcePayload> installedDevice(
        const std::string&) const override {
        return std::nullopt;
    }
    std::optional<fs::path> templatePayloadDirectory(const std::string& code,
                                                     const std::string& release) const override {
        return code == "launch" && release == "1.0.0" ? copy : std::nullopt;
    }
};

// A resource root holding a "DashboardTemplates" folder built from one shipped template, copied
// under any identifiers a test asks for.
class BundledDashboardTemplateCatalogTest : public ::testing::Test {
protected:
    // Nothing creates this directory up front. It appears when a test first writes below it, and
    // the absent-folder test starts from that state.
    fs::path root() const { return temporary_.path() / "Resources"; }
    fs::path folder() const { return root() / "DashboardTemplates"; }

    // Returns an entry that matches the copies, because checksums and size are taken from the
    // copied files. Calling it again with the same id overwrites them with equal bytes, so a test
    // can build two entries for one id.
    Entry addTemplate(const std::string& id) {
        const fs::path shipped = shippedResources() / "DashboardTemplates";
        const fs::path package = folder() / "Templates" / (id + ".mirel");
        fs::create_directories(package);
        fs::copy_file(shipped / "Templates/template_project_launch.mirel/project.json",
                      package / "project.json", fs::copy_options::overwrite_existing);
        fs::create_directories(folder() / "Previews");
        fs::copy_file(shipped / "Previews/template_project_launch.png",
                      folder() / "Previews" / (id + ".png"), fs::copy_options::overwrite_existing);
        Entry entry;
        entry.id = id;
        entry.previewPath = "Previews/" + id + ".png";
        entry.previewChecksum = checksum(folder() / entry.previewPath);
        entry.templatePath = "Templates/" + id + ".mirel/project.json";
        entry.templateChecksum = checksum(package / "project.json");
        entry.templateByteCount = static_cast<long long>(fs::file_size(package / "project.json"));
        return entry;
    }

    // Writes the JSON by hand without escaping, so the values must hold no quotes or backslashes.
    // The default schema version and pack name are the ones the catalog accepts; an empty list
    // gives an empty "templates" array, which it refuses.
    static std::string manifest(const std::vector<Entry>& entries, int schemaVersion = 3,
                                const std::string& packID = "mirel.templates") {
        std::ostringstream text;
        text << R"({"schemaVersion":)" << schemaVersion << R"(,"packID":")" << packID
             << R"(","packVersion":"1.0.0","licenseReference":"test","templates":[)";
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const Entry& entry = entries[index];
            // The comma goes before each entry but the first, so one entry gives none and three
            // give two.
            text << (index == 0 ? "" : ",") << R"({"id":")" << entry.id << R"(","name":")"
                 << entry.name << R"(","previewPath":")" << entry.previewPath
                 << R"(","previewChecksum":")" << entry.previewChecksum << R"(","templatePath":")"
                 << entry.templatePath << R"(","templateChecksum":")" << entry.templateChecksum
                 << R"(","templateByteCount":)" << entry.templateByteCount << "}";
        }
        text << "]}";
        return text.str();
    }

    void writeManifest(const std::string& bytes) { writeAll(folder() / "catalog.json", bytes); }

    // Builds a new catalog at each call, so nothing an earlier one has read carries over. Tests of
    // behaviour across calls keep the returned object instead. The name matches the namespace
    // catalog, but a name before "::" is not looked up among functions, so the parameter type
    // still resolves.
    BundledDashboardTemplateCatalog catalog(
        const catalog::InstalledResourceLocating* installed = nullptr) const {
        return BundledDashboardTemplateCatalog(root(), folder(), installed);
    }

    // Writes a manifest with an accepted header and scans it with a fresh catalog, so a loop can
    // call it again with other entries.
    DashboardCatalogSnapshot<DashboardTemplateSummary> listed(const std::vector<Entry>& entries) {
        writeManifest(manifest(entries));
        return catalog().templates({});
    }

    // GoogleTest makes a new fixture object for each test, so each test has its own directory and
    // sees no files of another.
    mirel::testing::TemporaryDirectory temporary_;
};

TEST_F(BundledDashboardTemplateCatalogTest, ShippedCatalogVerifiesEveryTemplate) {
    auto shipped = BundledDashboardTemplateCatalog(
        fs::canonical(shippedResources()), fs::canonical(shippedResources()) / "DashboardTemplates",
        nullptr);
    const auto snapshot = shipped.templates({});
    EXPECT_TRUE(snapshot.warnings.empty());
    ASSERT_EQ(snapshot.items.size(), 3u);
    EXPECT_EQ(snapshot.items[0].id, "template_project_launch");
    EXPECT_EQ(snapshot.items[0].source, "Mirel");
    EXPECT_EQ(snapshot.items[0].localizedName, std::optional<std::string>("产品发布"));
    ASSERT_TRUE(snapshot.items[0].preview);
    EXPECT_EQ(snapshot.items[0].preview->source, DashboardPreviewSource::bundledTemplate);
    EXPECT_EQ(snapshot.items[0].preview->relativePath, "Previews/template_project_launch.png");

    const auto descriptor = shipped.loadProjectTemplateDescriptor("template_project_workspace", {});
    ASSERT_TRUE(descriptor);
    // Listing and lookup must give the same record for a template.
    EXPECT_EQ(descriptor->summary, snapshot.items[1]);
    EXPECT_EQ(descriptor->packageURL.filename(), "template_project_workspace.mirel");
    // The digest is bare hex here: 64 characters, without the "sha256:" prefix that makes the
    // manifest's form 71 long.
    EXPECT_EQ(descriptor->payloadSHA256.size(), 64u);
}

TEST_F(BundledDashboardTemplateCatalogTest, BrokenManifestGivesOneCatalogWarning) {
    const Entry entry = addTemplate("launch");
    // Repeated ids would give one warning per entry, as the repeated-identifier test shows. A
    // single catalog warning for these 501 copies therefore means that the manifest was refused as
    // a whole.
    std::vector<Entry> many(501, entry);
    // Each text is wrong in one way: schema version, pack name, no entries, too many entries, too
    // long, missing fields, not JSON. The padded one is still valid JSON, since blanks may follow
    // the closing brace, so its length is what gets it refused.
    const std::vector<std::string> manifests{
        manifest({entry}, 2),
        manifest({entry}, 3, "other.templates"),
        manifest({}),
        manifest(many),
        manifest({entry}) + std::string(1048577, ' '),
        R"({"schemaVersion":3,"packID":"mirel.templates"})",
        "not json",
    };
    for (const std::string& bytes : manifests) {
        writeManifest(bytes);
        const auto snapshot = catalog().templates({});
        // The message shows the first 80 bytes because one of the texts is longer than a mebibyte.
        EXPECT_TRUE(snapshot.items.empty()) << bytes.substr(0, 80);
        EXPECT_EQ(snapshot.warnings,
                  (std::vector<DashboardContentWarning>{
                      {WarningCode::resourceIntegrityFailed, "mirel.templates"}}))
            << bytes.substr(0, 80);
    }
}

TEST_F(BundledDashboardTemplateCatalogTest, ManifestOfExactlyOneMebibyteIsRead) {
    const std::string bytes = manifest({addTemplate("launch")});
    // Fills up to the limit with blanks, which do not change the JSON: a manifest of 600 bytes
    // gets 1047976 of them.
    writeManifest(bytes + std::string(1048576 - bytes.size(), ' '));
    EXPECT_EQ(catalog().templates({}).items.size(), 1u);
}

TEST_F(BundledDashboardTemplateCatalogTest, AbsentFolderIsUnavailableAndScannedAgain) {
    // One object is kept through these steps to show that an unavailable result is not remembered:
    // the later call reads the folder created in between.
    BundledDashboardTemplateCatalog templates = catalog();
    const auto missing = templates.templates({});
    EXPECT_TRUE(missing.items.empty());
    EXPECT_EQ(missing.warnings, (std::vector<DashboardContentWarning>{
                                    {WarningCode::templateCatalogUnavailable, std::nullopt}}));
    // A listing reports the trouble as a warning, whereas a lookup has no place for warnings and
    // throws.
    try {
        templates.loadProjectTemplateDescriptor("launch", {});
        FAIL() << "an unavailable catalog must fail";
    } catch (const scene::ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, scene::ProjectOperationFailure::Code::resourceUnavailable);
        EXPECT_EQ(failure.message, "The bundled template catalog is unavailable.");
    }
    writeManifest(manifest({addTemplate("launch")}));
    EXPECT_EQ(templates.templates({}).items.size(), 1u);

    // A catalog built without a folder path reports the same code as one whose folder does not
    // exist.
    BundledDashboardTemplateCatalog none(root(), std::nullopt, nullptr);
    EXPECT_EQ(none.templates({}).warnings.front().code, WarningCode::templateCatalogUnavailable);
}

TEST_F(BundledDashboardTemplateCatalogTest, EntryChecksWarnAndLeaveTheEntryOut) {
    // change receives a matching entry and spoils it. code is the warning expected for that entry,
    // the integrity one unless a case names another.
    struct Case {
        const char* label;
        std::function<void(Entry&)> change;
        WarningCode code = WarningCode::resourceIntegrityFailed;
    };
    // The numeric cases sit one step past an edge: dropping a digit leaves 63, and 67108865 is 64
    // × 1048576 + 1. "wrong digest" uses the template's checksum for the preview, so it is well
    // formed but belongs to other bytes.
    const std::vector<Case> cases{
        {"upper-case checksum",
         [](Entry& e) {
             // Starts after "sha256:" so that the prefix stays in lower case and just the hex
             // digits change.
             for (std::size_t i = 7; i < e.templateChecksum.size(); ++i) {
                 e.templateChecksum[i] = static_cast<char>(std::toupper(e.templateChecksum[i]));
             }
         }},
        {"63-digit checksum", [](Entry& e) { e.previewChecksum.pop_back(); }},
        {"size one byte off", [](Entry& e) { e.templateByteCount += 1; }},
        {"size zero", [](Entry& e) { e.templateByteCount = 0; }},
        {"size above 64 MiB", [](Entry& e) { e.templateByteCount = 67108865; }},
        {"other package", [](Entry& e) { e.templatePath = "Templates/other.mirel/project.json"; }},
        {"dot piece", [](Entry& e) { e.templatePath = "Templates/./project.json"; }},
        {"trailing slash", [](Entry& e) { e.templatePath += "/"; }},
        {"preview outside", [](Entry& e) { e.previewPath = "Templates/launch.png"; }},
        {"missing preview", [](Entry& e) { e.previewPath = "Previews/absent.png"; },
         WarningCode::templateResourceUnavailable},
        {"wrong digest", [](Entry& e) { e.previewChecksum = e.templateChecksum; }},
        {"blank name", [](Entry& e) { e.name = " Launch"; }},
    };
    for (const Case& testCase : cases) {
        // Each case starts from a newly built entry, so the changes do not add up.
        Entry entry = addTemplate("launch");
        testCase.change(entry);
        const auto snapshot = listed({entry});
        EXPECT_TRUE(snapshot.items.empty()) << testCase.label;
        // The entry's own warning comes first. The catalog warning follows because no entry is
        // left; it is absent when another template survives, as in the preview test.
        EXPECT_EQ(snapshot.warnings,
                  (std::vector<DashboardContentWarning>{
                      {testCase.code, "launch"},
                      {WarningCode::resourceIntegrityFailed, "mirel.templates"}}))
            << testCase.label;
    }
}

TEST_F(BundledDashboardTemplateCatalogTest, PreviewTypesAndLinks) {
    // Renaming and linking leave the bytes alone, so all checksums still match and a refusal can
    // come only from the file type or the link. Since each package holds the same launch document,
    // listing "upper" also shows that the document need not carry the entry's id.
    Entry upper = addTemplate("upper");
    fs::rename(folder() / upper.previewPath, folder() / "Previews/upper.PNG");
    upper.previewPath = "Previews/upper.PNG";
    Entry gif = addTemplate("gif");
    fs::rename(folder() / gif.previewPath, folder() / "Previews/gif.gif");
    gif.previewPath = "Previews/gif.gif";
    Entry linked = addTemplate("linked");
    fs::remove(folder() / linked.previewPath);
    // The target is an accepted preview in the same folder with the same bytes as the removed
    // file, so being a link is the one thing wrong with this entry.
    fs::create_symlink(folder() / upper.previewPath, folder() / linked.previewPath);

    const auto snapshot = listed({upper, gif, linked});
    ASSERT_EQ(snapshot.items.size(), 1u);
    EXPECT_EQ(snapshot.items[0].id, "upper");
    EXPECT_EQ(snapshot.warnings, (std::vector<DashboardContentWarning>{
                                     {WarningCode::resourceIntegrityFailed, "gif"},
                                     {WarningCode::resourceIntegrityFailed, "linked"}}));
}

TEST_F(BundledDashboardTemplateCatalogTest, RepeatedIdentifierIsAlwaysAWarning) {
    // good would pass on its own, but an id that occurs twice is not listed at all. That the first
    // entry fails its size check does not free the id for the second.
    Entry broken = addTemplate("launch");
    broken.templateByteCount = 1;
    const Entry good = addTemplate("launch");
    Entry unsafe = addTemplate("other");
    // An id that breaks the rules is not repeated in its warning, so the third warning below names
    // no item.
    unsafe.id = "../other";
    const auto snapshot = listed({broken, good, unsafe});
    EXPECT_TRUE(snapshot.items.empty());
    EXPECT_EQ(snapshot.warnings, (std::vector<DashboardContentWarning>{
                                     {WarningCode::resourceIntegrityFailed, "launch"},
                                     {WarningCode::resourceIntegrityFailed, "launch"},
                                     {WarningCode::resourceIntegrityFailed, std::nullopt},
                                     {WarningCode::resourceIntegrityFailed, "mirel.templates"}}));
}

TEST_F(BundledDashboardTemplateCatalogTest, LibraryProjectDocumentIsNotATemplate) {
    Entry entry = addTemplate("launch");
    const fs::path document = folder() / entry.templatePath;
    std::string bytes = readAll(document);
    // The search text includes the blank after the colon, so it depends on how the shipped file is
    // laid out; the assertion stops the test if that changes. Cutting the 9 characters of
    // "template_" turns "template_project_…" into "project_…".
    const std::size_t key = bytes.find("\"projectID\": \"template_project_");
    ASSERT_NE(key, std::string::npos);
    bytes.erase(key + std::string("\"projectID\": \"").size(), std::string("template_").size());
    writeAll(document, bytes);
    // Taken again after the edit, so that checksum and size match and the document's project id is
    // the only reason left for a refusal.
    entry.templateChecksum = checksum(document);
    entry.templateByteCount = static_cast<long long>(bytes.size());
    EXPECT_EQ(listed({entry}).warnings.front(),
              (DashboardContentWarning{WarningCode::resourceIntegrityFailed, "launch"}));
}

TEST_F(BundledDashboardTemplateCatalogTest, DescriptorLookupAndInstalledCopies) {
    const Entry entry = addTemplate("launch");
    writeManifest(manifest({entry}));
    FakeInstalled installed;
    BundledDashboardTemplateCatalog templates = catalog(&installed);
    // Malformed ids, one of 181 characters, and a well-formed id that the manifest lacks give an
    // empty result, not an exception.
    for (const std::string& id :
         std::vector<std::string>{"a/b", "..", ".", std::string(181, 'a'), "absent"}) {
        EXPECT_FALSE(templates.loadProjectTemplateDescriptor(id, {})) << id;
    }
    const auto bundled = templates.loadProjectTemplateDescriptor("launch", {});
    ASSERT_TRUE(bundled);
    EXPECT_EQ(bundled->packageURL, folder() / "Templates/launch.mirel");

    const fs::path copy = temporary_.path() / "Installed/launch/1.0.0/payload/template";
    fs::create_directories(copy);
    fs::copy_file(bundled->packageURL / "project.json", copy / "project.json");
    installed.copy = copy;
    // The same catalog object first answered with the bundled package, so an installed copy is
    // looked for at each lookup and is preferred when its bytes match.
    EXPECT_EQ(templates.loadProjectTemplateDescriptor("launch", {})->packageURL, copy);

    // One more blank keeps the JSON valid but changes its size and digest. The lookup then fails
    // instead of going back to the bundled package.
    writeAll(copy / "project.json", readAll(copy / "project.json") + " ");
    try {
        templates.loadProjectTemplateDescriptor("launch", {});
        FAIL() << "a changed installed copy must fail";
    } catch (const scene::ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, scene::ProjectOperationFailure::Code::resourceIntegrityFailed);
        EXPECT_EQ(failure.suggestedAction,
                  std::optional<std::string>("Reinstall Mirel and try again."));
    }
}

TEST_F(BundledDashboardTemplateCatalogTest, CancelledScanIsRetriedFromTheStart) {
    writeManifest(manifest({addTemplate("launch")}));
    BundledDashboardTemplateCatalog templates = catalog();
    std::stop_source stop;
    stop.request_stop();
    // The stop is requested before the call, so the scan throws and returns no partial list. The
    // next call, with a token that cannot be stopped, reads everything, so the cancelled attempt
    // leaves no result behind.
    EXPECT_THROW(templates.templates(stop.get_token()), support::OperationCancelled);
    EXPECT_EQ(templates.templates({}).items.size(), 1u);
}

TEST(BundledDashboardTemplateCatalogScannerTest, IdentifiersAndComponents) {
    namespace Scanner = BundledDashboardTemplateCatalogScanner;
    EXPECT_TRUE(Scanner::isSafeID("template_project_launch"));
    // Letters outside ASCII, single dots and hyphens are accepted; two dots in a row, blanks and
    // slashes are not.
    EXPECT_TRUE(Scanner::isSafeID("模板.v1-a"));
    for (const std::string& id : std::vector<std::string>{"", ".", "..", "a..b", "a b", "a/b", " a",
                                                          std::string(181, 'x')}) {
        EXPECT_FALSE(Scanner::isSafeID(id)) << id;
    }
    // Splitting at slashes would give an empty component for a leading or doubled slash. These and
    // a colon give an empty optional, while "Previews/a.png" gives two components.
    EXPECT_FALSE(Scanner::pathComponents("/Previews/a.png"));
    EXPECT_FALSE(Scanner::pathComponents("Previews//a.png"));
    EXPECT_FALSE(Scanner::pathComponents("Previews/a:b.png"));
    EXPECT_EQ(Scanner::pathComponents("Previews/a.png")->size(), 2u);
}

}  // namespace
}  // namespace mirel::dashboard
