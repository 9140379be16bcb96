/*
 * Checks how project packages on disk become dashboard summaries, and how the light document
 * reader derives identifiers from their JSON. DocumentText produces a valid "project.json" in
 * which a test alters one part at a time, and the fixture writes it into a library inside a
 * temporary folder. The catalog then reads that folder, and tests compare both the items and the
 * warnings it returns. The reader's tests at the end skip the disk and decode the same text
 * directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "Mirel/Dashboard/Projects/DashboardProjectDocument.h"
#include "Mirel/Dashboard/Projects/FileDashboardProjectCatalog.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Repository/RepositoryTestLibrary.h"
#include "TestSupport/TestSupport.h"

namespace mirel::dashboard {
namespace {

namespace fs = std::filesystem;
using Warning = DashboardContentWarning;
using WarningCode = DashboardContentWarningCode;

// The parts of a "project.json" the tests vary; the rest is fixed.
struct DocumentText {
    explicit DocumentText(std::string id) : projectID(std::move(id)) {}
    // The setters return the object itself so that calls can be chained on a temporary. The
    // temporary lives until the end of the full expression, so the chain may be passed straight to
    // addProject or readDocument, but a reference to it must not be stored.
    DocumentText& withRevision(std::int64_t value) {
        revision = value;
        return *this;
    }
    DocumentText& withUpdatedAt(std::string value) {
        updatedAt = std::move(value);
        return *this;
    }
    DocumentText& withSchemaVersion(std::string value) {
        // Inserted as raw JSON without quotes, so the value has to be a complete JSON value, such
        // as an object.
        schemaVersion = std::move(value);
        return *this;
    }
    DocumentText& withMetadata(std::string value) {
        metadataExtra = std::move(value);
        return *this;
    }
    DocumentText& withDevices(std::string value) {
        devices = std::move(value);
        return *this;
    }

    std::string projectID;
    std::int64_t revision = 1;
    // Projects that keep this default all share one date, which is how the sorting test gets ties
    // that only the later sort keys can break.
    std::string updatedAt = "2024-05-01T10:00:00Z";
    std::string schemaVersion = R"({"major": 1, "minor": 1})";
    std::string metadataExtra;  // further members of "metadata", each followed by a comma
    std::string devices = "[]";

    // Joins the parts without escaping anything: projectID and updatedAt have to be plain text,
    // while the other strings are raw JSON. Extra metadata lands directly before "name", which is
    // why it brings its own comma. "camera" holds a shape no real scene needs, so every listed
    // project also shows that the reader gets past members it does not use.
    std::string text() const {
        return R"({"schemaVersion": )" + schemaVersion + R"(, "projectID": ")" + projectID +
               R"(", "revision": )" + std::to_string(revision) + R"(, "metadata": {)" +
               metadataExtra + R"("name": "Name of )" + projectID +
               R"(", "createdAt": "2024-01-01T00:00:00Z", "updatedAt": ")" + updatedAt +
               R"(", "tags": ["a"]}, "canvas": {"width": 1920, "height": 1080}, "devices": )" +
               devices + R"(, "camera": {"anything": [1, 2, 3]}})";
    }
};

class FileDashboardProjectCatalogTest : public ::testing::Test {
protected:
    // The catalog member is already constructed when these folders are made. That works because
    // the library is examined when recentProjects is called, not when the catalog is built.
    FileDashboardProjectCatalogTest() {
        fs::create_directories(library);
        fs::create_directories(thumbnails);
    }

    // Binary mode keeps the byte count exact, which the size limit test relies on. The stream is a
    // temporary, so the file is flushed and closed before the function returns.
    static void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }

    // Takes the folder name separately from the document, so that a test can make the two disagree
    // or use an unusual extension.
    fs::path addPackage(const std::string& folder, const std::string& document) const {
        const fs::path package = library / folder;
        write(package / "project.json", document);
        return package;
    }

    fs::path addProject(const DocumentText& document) const {
        return addPackage(document.projectID + ".mirel", document.text());
    }

    // Sets the time of the package folder, not of "project.json" inside it. Call it after the
    // package is written, because creating a file in the folder changes the folder's time again.
    // The seconds count from the file clock's own epoch, which the standard leaves open, so only
    // the order of two such times means anything.
    static void setModified(const fs::path& path, int secondsAfterEpochBase) {
        fs::last_write_time(
            path, fs::file_time_type(std::chrono::seconds(1'700'000'000 + secondsAfterEpochBase)));
    }

    // The default of 50 is more than any of these tests adds, so nothing is cut unless a test
    // passes its own limit. The empty stop token can never ask for a stop.
    DashboardCatalogSnapshot<DashboardProjectSummary> list(std::size_t limit = 50) {
        return catalog.recentProjects(limit, {});
    }

    static std::vector<std::string> ids(
        const DashboardCatalogSnapshot<DashboardProjectSummary>& s) {
        std::vector<std::string> result;
        for (const auto& item : s.items) {
            result.push_back(item.id);
        }
        return result;
    }

    // Order matters here: both paths are derived from `temporary`, and the catalog is built from
    // both paths. Being first, the temporary folder is also removed last.
    mirel::testing::TemporaryDirectory temporary;
    fs::path library = temporary.path() / "Library";
    fs::path thumbnails = temporary.path() / "Thumbnails";
    FileDashboardProjectCatalog catalog{library, thumbnails};
};

TEST_F(FileDashboardProjectCatalogTest, MissingLibraryIsEmptyAndAnUnlistableOneWarns) {
    FileDashboardProjectCatalog missing(temporary.path() / "Nowhere", thumbnails);
    // A library that does not exist gives a snapshot equal to a default one, so there is no
    // warning either.
    EXPECT_EQ(missing.recentProjects(50, {}),
              (DashboardCatalogSnapshot<DashboardProjectSummary>{}));

    // A plain file where the folder should be does exist but cannot be listed. The warning carries
    // no item identifier, because it concerns the library as a whole and no single package.
    write(temporary.path() / "NotAFolder", "x");
    FileDashboardProjectCatalog unlistable(temporary.path() / "NotAFolder", thumbnails);
    const auto snapshot = unlistable.recentProjects(50, {});
    EXPECT_TRUE(snapshot.items.empty());
    EXPECT_EQ(snapshot.warnings,
              (std::vector<Warning>{{WarningCode::projectLibraryUnavailable, std::nullopt}}));
}

// Uses a package written by the repository's own test library, so the reader is held against the
// real encoder's output and not only against the handwritten text of DocumentText.
TEST_F(FileDashboardProjectCatalogTest, SummarisesARepositoryWrittenPackage) {
    repository::testing::RepositoryTestLibrary repositoryLibrary;
    const scene::SceneDocument document =
        repository::testing::RepositoryTestLibrary::document("project_real", 3, "Real");
    repositoryLibrary.addPackage(document);
    FileDashboardProjectCatalog real(repositoryLibrary.root(), thumbnails);
    const auto snapshot = real.recentProjects(50, {});
    // Stops the test here when the package was not listed, since items[0] below would then be out
    // of range. The message shows the first warning, which tells why the package was refused.
    ASSERT_EQ(snapshot.items.size(), 1u)
        << (snapshot.warnings.empty() ? "" : snapshot.warnings[0].id());
    const DashboardProjectSummary& summary = snapshot.items[0];
    EXPECT_EQ(summary.id, "project_real");
    EXPECT_EQ(summary.name, "Real");
    EXPECT_EQ(summary.revision, 3);
    EXPECT_EQ(summary.updatedAt, document.metadata.updatedAt);
    EXPECT_EQ(summary.canvasWidth, static_cast<double>(document.canvas.width));
    EXPECT_EQ(summary.canvasHeight, static_cast<double>(document.canvas.height));
    // The fixture's thumbnails folder is empty in this test, so there is no preview to refer to.
    EXPECT_EQ(summary.preview, std::nullopt);
    EXPECT_EQ(summary.qaDashboardPresentation, std::nullopt);
}

// June comes first and January last. The four projects between them share the default May date, so
// package time decides: 20, then 10, then the two with 5. Those two tie again and are ordered by
// identifier descending, which puts project_b before project_a.
TEST_F(FileDashboardProjectCatalogTest, SortsNewestFirstThenByPackageChangeThenByIdentifier) {
    addProject(DocumentText("project_old").withUpdatedAt("2024-01-01T00:00:00Z"));
    addProject(DocumentText("project_new").withUpdatedAt("2024-06-01T00:00:00Z"));
    setModified(addProject(DocumentText("project_same_early")), 10);
    setModified(addProject(DocumentText("project_same_late")), 20);
    setModified(addProject(DocumentText("project_a")), 5);
    setModified(addProject(DocumentText("project_b")), 5);
    EXPECT_EQ(ids(list()),
              (std::vector<std::string>{"project_new", "project_same_late", "project_same_early",
                                        "project_b", "project_a", "project_old"}));
    // The limit applies after sorting: the two kept are the newest, although they were written
    // second and fourth.
    EXPECT_EQ(ids(list(2)), (std::vector<std::string>{"project_new", "project_same_late"}));
}

TEST_F(FileDashboardProjectCatalogTest, SkipsDamagedPackagesWithAWarningEach) {
    addProject(DocumentText("project_good"));
    // The extension is matched without regard to case, so this package is listed. In the next one
    // the extension is equally fine, but the capital letter in the identifier gets it reported as
    // damaged.
    addPackage("project_caps.MIREL", DocumentText("project_caps").text());
    addPackage("Project_x.MIREL", DocumentText("Project_x").text());
    // A hidden folder and one with another extension are not taken for packages at all: they
    // appear neither among the items nor among the warnings.
    addPackage(".project_hidden.mirel", DocumentText("project_hidden").text());
    addPackage("project_other.folder", DocumentText("project_other").text());
    // A plain file with a package's name, unlike the two entries above, is reported as damaged.
    write(library / "project_file.mirel", DocumentText("project_file").text());
    // The target is a good package and is listed under its own name, while the link to it is
    // reported. Following the link would list the same project twice.
    fs::create_directory_symlink(addProject(DocumentText("project_target")),
                                 library / "project_link.mirel");
    addPackage("project_empty.mirel", "");
    // Around the default of 1.1, an older minor version is still read, whereas a newer minor or
    // another major version is refused.
    addProject(DocumentText("project_v10").withSchemaVersion(R"({"major": 1, "minor": 0})"));
    addProject(DocumentText("project_v12").withSchemaVersion(R"({"major": 1, "minor": 2})"));
    addProject(DocumentText("project_v20").withSchemaVersion(R"({"major": 2, "minor": 0})"));
    // The folder name has to agree with the identifier in the document; here "project_a" holds
    // "project_b".
    addPackage("project_a.mirel", DocumentText("project_b").text());
    addProject(DocumentText("project_negative").withRevision(-1));
    addPackage("project_malformed.mirel", "{\"projectID\": ");
    // Complete except for the name, so the missing name alone causes the refusal. The next package
    // likewise differs from a good one only in an "updatedAt" that is no date.
    addPackage("project_noname.mirel", R"({"schemaVersion": {"major": 1, "minor": 1},
        "projectID": "project_noname", "revision": 1, "canvas": {"width": 1, "height": 1},
        "metadata": {"createdAt": "2024-01-01T00:00:00Z", "updatedAt": "2024-01-01T00:00:00Z"}})");
    addPackage("project_baddate.mirel", R"({"schemaVersion": {"major": 1, "minor": 1},
        "projectID": "project_baddate", "revision": 1, "canvas": {"width": 1, "height": 1},
        "metadata": {"name": "n", "createdAt": "2024-01-01T00:00:00Z", "updatedAt": "yesterday"}})");
    // The folder is real and the linked text is valid, so what gets this package refused is that
    // its "project.json" is a symbolic link.
    const fs::path linkedDocument = library / "project_linkdoc.mirel";
    fs::create_directories(linkedDocument);
    write(temporary.path() / "elsewhere.json", DocumentText("project_linkdoc").text());
    fs::create_symlink(temporary.path() / "elsewhere.json", linkedDocument / "project.json");

    const auto snapshot = list();
    // Sorted before comparing, because the four projects share one date and their listed order
    // would depend on when the folders were written.
    std::vector<std::string> listed = ids(snapshot);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"project_caps", "project_good", "project_target",
                                                "project_v10"}));
    std::vector<std::string> damaged;
    for (const Warning& warning : snapshot.warnings) {
        EXPECT_EQ(warning.code, WarningCode::projectPackageDamaged);
        // A warning without an item identifier would appear as empty text and make the comparison
        // below fail. Names are compared with their extension and by character code, so the
        // capital P comes first and "project_link.mirel" precedes "project_linkdoc.mirel".
        damaged.push_back(warning.itemID.value_or(""));
    }
    // Warnings come in listing order, which is name order.
    EXPECT_EQ(damaged,
              (std::vector<std::string>{
                  "Project_x.MIREL", "project_a.mirel", "project_baddate.mirel",
                  "project_empty.mirel", "project_file.mirel", "project_link.mirel",
                  "project_linkdoc.mirel", "project_malformed.mirel", "project_negative.mirel",
                  "project_noname.mirel", "project_v12.mirel", "project_v20.mirel"}));
}

TEST_F(FileDashboardProjectCatalogTest, DocumentSizeLimitIsSixtyFourMebibytes) {
    const std::uint64_t limit = FileDashboardProjectCatalog::kMaximumDocumentBytes;
    // Two valid documents that differ by one byte of padding: exactly the limit is read, one byte
    // more is reported as damaged. The sizes come from the class constant and follow it when it
    // changes.
    for (const auto& [id, size] : {std::pair{std::string("project_at_limit"), limit},
                                   std::pair{std::string("project_over_limit"), limit + 1}}) {
        std::string text = DocumentText(id).text();
        text.resize(size, ' ');  // trailing white space keeps the JSON valid
        addPackage(id + ".mirel", text);
    }
    const auto snapshot = list();
    EXPECT_EQ(ids(snapshot), (std::vector<std::string>{"project_at_limit"}));
    EXPECT_EQ(
        snapshot.warnings,
        (std::vector<Warning>{{WarningCode::projectPackageDamaged, "project_over_limit.mirel"}}));
}

TEST_F(FileDashboardProjectCatalogTest, LimitCutsItemsButNeverWarnings) {
    addProject(DocumentText("project_one"));
    addProject(DocumentText("project_two"));
    for (const char* name : {"project_d1.mirel", "project_d2.mirel", "project_d3.mirel"}) {
        addPackage(name, "not json");
    }
    // With a limit of 1, one of the two good projects is returned together with all three
    // warnings. Damaged packages therefore do not use up the limit, and reaching it does not hide
    // them.
    const auto snapshot = list(1);
    EXPECT_EQ(snapshot.items.size(), 1u);
    EXPECT_EQ(snapshot.warnings.size(), 3u);
}

// A thumbnail is found by its file name, built from identifier and revision: project_x at revision
// 12 needs "project_x-r12-p720.png". The files hold just the text "png", so listing does not
// depend on the image being decodable.
TEST_F(FileDashboardProjectCatalogTest, PreviewIsTheThumbnailOfTheCurrentRevisionOnly) {
    addProject(DocumentText("project_x").withRevision(12));
    addProject(DocumentText("project_old_thumb").withRevision(12));
    addProject(DocumentText("project_escaping").withRevision(2));
    write(thumbnails / "project_x-r12-p720.png", "png");
    // One revision behind the document's 12, so it would show an outdated scene and is not
    // offered.
    write(thumbnails / "project_old_thumb-r11-p720.png", "png");
    write(temporary.path() / "outside.png", "png");
    // The name fits revision 2 exactly, but the link leads out of the thumbnails folder, so no
    // preview is given.
    fs::create_symlink(temporary.path() / "outside.png",
                       thumbnails / "project_escaping-r2-p720.png");

    std::map<std::string, std::optional<DashboardPreviewReference>> previews;
    // `items` is a member of the returned temporary, so the loop's reference to it keeps the whole
    // snapshot alive until the loop ends. Collecting into a map makes the checks independent of
    // order, and at() throws if a project was not listed at all.
    for (const auto& item : list().items) {
        previews[item.id] = item.preview;
    }
    EXPECT_EQ(previews.at("project_x"),
              (DashboardPreviewReference{DashboardPreviewSource::projectThumbnail, "project_x",
                                         "project_x-r12-p720.png"}));
    EXPECT_EQ(previews.at("project_old_thumb"), std::nullopt);
    EXPECT_EQ(previews.at("project_escaping"), std::nullopt);
}

// The stop is requested before the call, so the outcome does not depend on timing. Cancelling
// throws instead of returning a short list that could be mistaken for the full library.
TEST_F(FileDashboardProjectCatalogTest, CancelledCallFailsWithoutAResult) {
    addProject(DocumentText("project_one"));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(catalog.recentProjects(50, stop.get_token()), support::OperationCancelled);
}

// The light document reader's derived identifiers.

DashboardProjectDocument readDocument(const DocumentText& text) {
    return DashboardProjectDocument::fromJSON(scene::LosslessJSONValueCodec::decode(text.text()));
}

// Ends with the comma that DocumentText expects after each further metadata member, so the result
// can go straight into withMetadata.
std::string creationSource(const std::string& members) {
    return R"("mirel.project.creation": {)" + members + "},";
}

TEST(DashboardProjectDocument, DerivesTheSourcesAndThePrimaryDevice) {
    // The "device_primary" instance stands second, so a reader that simply took the first device
    // would answer "mirel.tablet" and fail.
    const std::string devices =
        R"([{"id": "device_second", "deviceID": "mirel.tablet"},
            {"id": "device_primary", "deviceID": "mirel.phone"}])";
    // An empty pair of braces in the optional columns means nullopt, that is, the reader must
    // report no such identifier.
    struct Case {
        const char* name;
        std::string metadataExtra;
        std::string devices;
        std::optional<std::string> primary, templateID, resourceID;
    };
    // A "device" or a complete "sceneResource" source decides the primary device itself; a
    // "template" source does not, even if it names one. A source that is incomplete, of version 2
    // or of a kind that is not text is ignored, and the device list decides. In the last row the
    // raw string leaves the escape for the JSON decoder, which yields a control character; the
    // result is then nothing, not the first device.
    const Case cases[] = {
        {"no source: the device_primary instance", "", devices, "mirel.phone", {}, {}},
        {"no source, no primary: the first device",
         "",
         R"([{"deviceID": "mirel.watch"}, {"id": "device_b", "deviceID": "mirel.phone"}])",
         "mirel.watch",
         {},
         {}},
        {"no devices", "", "[]", {}, {}, {}},
        {"template source never names the device",
         creationSource(
             R"("schemaVersion": 1, "kind": "template", "templateID": "template_project_launch", "primaryDeviceID": "mirel.laptop")"),
         devices,
         "mirel.phone",
         "template_project_launch",
         {}},
        {"device source",
         creationSource(
             R"("schemaVersion": 1.0, "kind": "device", "primaryDeviceID": "mirel.laptop")"),
         devices,
         "mirel.laptop",
         {},
         {}},
        {"scene resource source",
         creationSource(
             R"("schemaVersion": 1, "kind": "sceneResource", "resourceID": "mirel.trio", "primaryDeviceID": "mirel.laptop")"),
         devices,
         "mirel.laptop",
         {},
         "mirel.trio"},
        {"scene resource without a resource identifier",
         creationSource(
             R"("schemaVersion": 1, "kind": "sceneResource", "primaryDeviceID": "mirel.laptop")"),
         devices,
         "mirel.phone",
         {},
         {}},
        {"schema version 2 is ignored",
         creationSource(
             R"("schemaVersion": 2, "kind": "template", "templateID": "template_project_launch")"),
         devices,
         "mirel.phone",
         {},
         {}},
        {"kind that is not text is ignored",
         creationSource(
             R"("schemaVersion": 1, "kind": 3, "templateID": "template_project_launch")"),
         devices,
         "mirel.phone",
         {},
         {}},
        {"unsafe primary instance gives nothing",
         "",
         R"([{"deviceID": "mirel.watch"}, {"id": "device_primary", "deviceID": "mirel.\u0001phone"}])",
         {},
         {},
         {}},
    };
    for (const Case& testCase : cases) {
        // Adds the row's name to each failure message, since the checks below are the same lines
        // for all rows.
        SCOPED_TRACE(testCase.name);
        const auto document = readDocument(DocumentText("project_x")
                                               .withMetadata(testCase.metadataExtra)
                                               .withDevices(testCase.devices));
        EXPECT_EQ(document.primaryDeviceID(), testCase.primary);
        EXPECT_EQ(document.sourceTemplateID(), testCase.templateID);
        EXPECT_EQ(document.sourceSceneResourceID(), testCase.resourceID);
    }
}

TEST(DashboardProjectDocument, KeepsOtherMetadataKeysButNotTags) {
    const auto document =
        readDocument(DocumentText("project_x").withMetadata(R"("custom": {"a": 1},)"));
    // DocumentText writes "tags" into every document, so a count of one shows that neither the
    // tags nor the name and dates were kept as extension fields. The last check confirms a count
    // of zero without the added key.
    EXPECT_EQ(document.metadata.extensionFields.size(), 1u);
    EXPECT_TRUE(document.metadata.extensionFields.contains("custom"));
    EXPECT_EQ(readDocument(DocumentText("project_x")).metadata.extensionFields.size(), 0u);
}

TEST(DashboardProjectDocument, SafeIdentifiersAreBoundedText) {
    std::string wide;
    for (int index = 0; index < 240; ++index) {
        // The letter takes one byte and each of the two combining marks takes two. The 240
        // characters thus make 1200 bytes, and their refusal shows that the bound does not count
        // visible characters.
        wide += "e\u0301\u0302";  // one character, five bytes
    }
    // Exactly 240 plain letters are accepted and 241 are not, which fixes the bound as inclusive.
    EXPECT_TRUE(DashboardProjectDocument::isSafeIdentifier(std::string(240, 'a')));
    EXPECT_FALSE(DashboardProjectDocument::isSafeIdentifier(std::string(241, 'a')));
    EXPECT_FALSE(DashboardProjectDocument::isSafeIdentifier(wide));
    EXPECT_FALSE(DashboardProjectDocument::isSafeIdentifier(""));
    // U+200B is a space of zero width: the text would look the same as "mirel.phone" on screen
    // while being a different identifier.
    EXPECT_FALSE(DashboardProjectDocument::isSafeIdentifier("mirel.\u200Bphone"));
}

}  // namespace
}  // namespace mirel::dashboard
