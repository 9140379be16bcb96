/*
 * Runs ProjectCopyImporter on real files: a source package is preflighted first, and the location,
 * document digest and device identifiers found there are handed to the import. The first fixture
 * covers fresh identities, replays, refusals, library packages opened by path and failing file
 * steps. The derived fixture lowers the size from which media copies go to DeferredImportCopies,
 * holds those copies at their first block with an observer and a latch, and waits until they are
 * idle before checking. Opening the project through FileProjectRepository is what settles copies
 * left pending. The deferred copies, the fault injector and the digest cache are shared by the
 * whole process, so tests have to undo what they set there.
 */
#include "Mirel/Repository/Creation/ProjectCopyImporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <latch>
#include <limits>
#include <memory>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

#include "Mirel/Repository/Creation/DeferredImportCopies.h"
#include "Mirel/Repository/Creation/ExternalProjectResourcePreflighter.h"
#include "Mirel/Repository/Creation/PendingImportCopies.h"
#include "Mirel/Repository/Creation/ProjectCreationFailures.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/FileURL.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Document/SceneProjectCreationSourceProjection.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/UUID.h"
#include "Repository/ProjectCreationTestParts.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::ImportMirelProjectCopyPersistenceRequest;
using scene::JSONObject;
using scene::JSONValue;
using scene::ProjectCreationResult;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using support::FileOperationFaultInjector;
using support::FileOperationStep;
using testing::ProjectCreationTestParts;
using testing::RepositoryTestLibrary;
using testing::sha256OfText;
using Code = ProjectOperationFailure::Code;

constexpr const char* kAudioID = "asset_audio_5f1c0d9e8b7a6f5e4d3c2b1a09f8e7d6c5b4a392";
// SourcePackage::document() takes the audio record's relativePath from the JSON fixture and does
// not set it, so this path has to agree with that fixture.
const std::string kAudioPath = std::string("Assets/Audio/") + kAudioID + ".m4a";
// The byte counts and digests in the document are computed from these texts, so a text can change
// without touching the records.
const std::string kAudioBytes = "audio bytes of the source";
const std::string kPhotoBytes = "photo bytes of the source";

// A package outside every library: two instances of one catalog device, an audio record and a
// generic asset that names its file by a package-relative "uri".
class SourcePackage {
public:
    // Writes a complete valid package at once, so a test that needs no special source can
    // preflight straight away.
    SourcePackage() : package_(temporary_.path() / "Source.mirel") { write(document()); }

    const fs::path& package() const { return package_; }
    std::string url() const { return FileURL::fileURLText(package_, true); }

    // Returns a new value on every call, so a test can edit its own copy and pass it to write()
    // without affecting later calls.
    static SceneDocument document() {
        SceneDocument document = RepositoryTestLibrary::document("project_source", 7, "Source");
        document.metadata.tags = {"kept"};
        document.metadata.extensionFields.set("note", "kept too");
        scene::SceneDeviceInstance first = scene::SceneDeviceProjection::decodedDevice(
            scene::SceneDeviceProjection::newProjectDefaultStorage());
        // Two instances of one deviceID: the preflight has to list that device once, which is why
        // a test expects deviceIDs to hold one entry for two devices.
        scene::SceneDeviceInstance second = first;
        second.id = "device_second";
        document.devices = {scene::SceneDeviceProjection::encodedDevice(first),
                            scene::SceneDeviceProjection::encodedDevice(second)};
        JSONValue audio = scene::LosslessJSONValueCodec::decode(
            mirel::testing::readFixture("Scene/Audio/stored-audio-asset.json"));
        // Works on a copy of the fixture's record and replaces just the members that must describe
        // kAudioBytes. The others, such as loudness, stay in so that a test can see them survive
        // the import.
        JSONObject audioObject = *audio.object();
        audioObject.set("byteCount",
                        JSONValue::integer(static_cast<std::int64_t>(kAudioBytes.size())));
        audioObject.set("sha256", "sha256:" + sha256OfText(kAudioBytes));
        // Starts as true so that the import has something to change: the copy's record is expected
        // to say false.
        audioObject.set("replayableImport", true);
        // The id "cover" differs on purpose from the file name photo.png. The copy is named by id
        // plus the source's extension, so it has to appear as Assets/cover.png.
        document.assets = {
            JSONValue(audioObject),
            JSONValue(JSONObject{{"id", "cover"},
                                 {"uri", "Assets/photo.png"},
                                 {"checksum", "sha256:" + sha256OfText(kPhotoBytes)}})};
        return document;
    }

    // Rewrites both media files along with the document, so a test that spoils or enlarges one has
    // to do so after this call. Other files already in the package are left alone.
    void write(const SceneDocument& document) const {
        fs::create_directories(package_ / "Assets/Audio");
        RepositoryTestLibrary::writeText(package_ / kAudioPath, kAudioBytes);
        RepositoryTestLibrary::writeText(package_ / "Assets/photo.png", kPhotoBytes);
        RepositoryTestLibrary::writeText(package_ / "project.json",
                                         scene::SceneDocumentCodec().encode(document));
    }

private:
    // package_ is initialised from this directory's path, so the directory has to be declared
    // first.
    mirel::testing::TemporaryDirectory temporary_;
    fs::path package_;
};

// Holds one source package and one preflighter for the whole test, and a library that rebuild()
// can replace. The preflighter has a ProjectMediaFileCheck of its own, so it does not depend on
// the library's parts. rebuild() does not restore the source: a test that edits it has to write it
// again.
class ProjectCopyImporterTest : public ::testing::Test {
protected:
    ProjectCopyImporterTest() { rebuild(); }

    // A fresh library (for runs that must each start empty).
    void rebuild() {
        // The importer is built from members of the parts, so it goes before the assignment below
        // destroys the old ones.
        importer_.reset();
        parts_ = std::make_unique<ProjectCreationTestParts>();
        importer_ = std::make_unique<ProjectCopyImporter>(
            parts_->layout, parts_->locks, parts_->receipts, parts_->media, parts_->creator);
    }

    // Preflights the source at the moment of the call, so the request carries the digest and
    // devices of that state. A source edited afterwards makes the request stale, which some tests
    // rely on. Without a name the copy keeps the source's own name.
    ImportMirelProjectCopyPersistenceRequest request(const std::string& requestID,
                                                     std::optional<std::string> name = "Imported") {
        const auto preflight = preflighter_.preflightExternalProjectResources({source_.url()}, {});
        return {{preflight.sourceURL, std::move(name), requestID},
                preflight.sourceDocumentSHA256,
                preflight.deviceIDs};
    }

    // When the import does not throw, the test is already marked as failed and the placeholder
    // with its empty message makes the caller's comparison of messages fail as well.
    ProjectOperationFailure importFailure(const ImportMirelProjectCopyPersistenceRequest& request) {
        try {
            importer_->importProjectCopy(request, {});
        } catch (const ProjectOperationFailure& failure) {
            return failure;
        }
        ADD_FAILURE() << "import succeeded";
        return ProjectOperationFailure(Code::internalError, "", false, true);
    }

    SourcePackage source_;
    ProjectMediaFileCheck media_;
    ExternalProjectResourcePreflighter preflighter_{media_};
    // Declared before importer_, since members are destroyed in reverse order and the importer has
    // to go before the parts it was built from.
    std::unique_ptr<ProjectCreationTestParts> parts_;
    std::unique_ptr<ProjectCopyImporter> importer_;
};

TEST_F(ProjectCopyImporterTest, PreflightResolvesTheLocationAndListsWhatThePackageNeeds) {
    const fs::path link = parts_->library.outside() / "Link.mirel";
    // Choosing the link has to give the same result as choosing the package itself, with sourceURL
    // naming the real location. The comparison of the two whole results below checks the rest.
    fs::create_directory_symlink(source_.package(), link);
    const auto result =
        preflighter_.preflightExternalProjectResources({FileURL::fileURLText(link, true)}, {});
    EXPECT_EQ(result.sourceURL, source_.url());
    EXPECT_EQ(result.sourceProjectID, "project_source");
    EXPECT_EQ(result.sourceDocumentSHA256,
              sha256OfText(RepositoryTestLibrary::readText(source_.package() / "project.json")));
    EXPECT_EQ(result.deviceIDs.size(), 1u);
    EXPECT_TRUE(result.accessRoots.empty());
    EXPECT_EQ(preflighter_.preflightExternalProjectResources({source_.url()}, {}), result);

    // The same document, now marked as made from a template, asks for one access root, where the
    // unmarked one above asked for none.
    source_.write(scene::SceneProjectCreationSourceProjection::applying(
        {scene::SceneProjectCreationSource::Template{"gallery.sample"}},
        SourcePackage::document()));
    const auto fromTemplate = preflighter_.preflightExternalProjectResources({source_.url()}, {});
    ASSERT_EQ(fromTemplate.accessRoots.size(), 1u);
    EXPECT_EQ(fromTemplate.accessRoots[0].resourceCode, "gallery.sample");
    EXPECT_EQ(fromTemplate.accessRoots[0].kind, scene::ResourceAccessKind::templateResource);
}

TEST_F(ProjectCopyImporterTest, PreflightRefusesPackagesItCannotTrust) {
    std::stop_source stop;
    // Stop is requested before the call, so the outcome does not depend on timing.
    stop.request_stop();
    try {
        preflighter_.preflightExternalProjectResources({source_.url()}, stop.get_token());
        ADD_FAILURE() << "preflight ignored the cancellation";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::cancelled);
    }

    const fs::path folder = parts_->library.outside() / "NotAPackage";
    // The folder exists but has neither the package extension nor a project.json, so the answer is
    // unsupportedFormat and not projectNotFound.
    fs::create_directory(folder);
    try {
        preflighter_.preflightExternalProjectResources({FileURL::fileURLText(folder, true)}, {});
        ADD_FAILURE() << "a plain folder was accepted";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::unsupportedFormat);
        EXPECT_EQ(failure.message, "The selected item is not a readable Mirel project package.");
    }

    // A path that names nothing is missing, not an unavailable library.
    for (const fs::path& missing : {parts_->library.outside() / "Gone.mirel",
                                    parts_->library.outside() / "NoFolder" / "Gone.mirel"}) {
        // The first path lacks only its last component and the second lacks its parent folder too;
        // both have to give the same code and message.
        SCOPED_TRACE(missing);
        try {
            preflighter_.preflightExternalProjectResources({FileURL::fileURLText(missing, true)},
                                                           {});
            ADD_FAILURE() << "a missing package was accepted";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::projectNotFound);
            EXPECT_EQ(failure.message, "The selected project no longer exists.");
        }
    }
}

TEST_F(ProjectCopyImporterTest, CopiesThePackageUnderAFreshIdentityWithRelativeReferences) {
    const ProjectCreationResult result = importer_->importProjectCopy(request("import-1"), {});
    EXPECT_TRUE(result.createdNewCopy);
    EXPECT_TRUE(result.changed);
    EXPECT_FALSE(result.previousRevision);
    EXPECT_EQ(result.summary.name, "Imported");
    // The source stands at revision 7, and the copy starts again at 0 because it is a new project.
    EXPECT_EQ(result.summary.revision, 0);
    EXPECT_NE(result.summary.id, "project_source");
    ASSERT_EQ(parts_->packageNames(), std::vector<std::string>{result.summary.id + ".mirel"});

    const fs::path package = parts_->library.packagePath(result.summary.id);
    const SceneDocument copy = parts_->library.documentOnDisk(result.summary.id);
    EXPECT_EQ(copy.projectID, result.summary.id);
    EXPECT_EQ(copy.revision, 0);
    EXPECT_EQ(copy.metadata.name, "Imported");
    // Creation and update carry the same time, and the summary repeats it, so the three values
    // have to agree exactly.
    EXPECT_EQ(copy.metadata.createdAt, copy.metadata.updatedAt);
    EXPECT_EQ(copy.metadata.createdAt, result.summary.createdAt);
    EXPECT_EQ(copy.metadata.tags, std::vector<std::string>{"kept"});
    EXPECT_EQ(*copy.metadata.extensionFields.find("note"), JSONValue("kept too"));
    // Devices keep their own identifiers; the project's identity is what changes.
    EXPECT_EQ(copy.devices, SourcePackage::document().devices);

    ASSERT_EQ(copy.assets.size(), 2u);
    const JSONObject& audio = *copy.assets[0].object();
    EXPECT_EQ(*audio.find("relativePath"), JSONValue(kAudioPath));
    EXPECT_EQ(*audio.find("replayableImport"), JSONValue(false));
    EXPECT_TRUE(audio.contains("loudness"));  // members the record does not model survive
    const JSONObject& cover = *copy.assets[1].object();
    // The reference is rewritten together with the file: Assets/photo.png with id "cover" becomes
    // Assets/cover.png, still relative to the package.
    EXPECT_EQ(*cover.find("uri"), JSONValue("Assets/cover.png"));
    EXPECT_EQ(RepositoryTestLibrary::readText(package / kAudioPath), kAudioBytes);
    EXPECT_EQ(RepositoryTestLibrary::readText(package / "Assets/cover.png"), kPhotoBytes);
    // Nothing is compared here: the check passes by returning, and an exception from it would fail
    // the test.
    parts_->media.validateBackgroundAssetFiles(copy, package, true, {});

    // The copy itself imports again: its relative references resolve inside its own package.
    const auto again =
        preflighter_.preflightExternalProjectResources({FileURL::fileURLText(package, true)}, {});
    EXPECT_EQ(again.sourceProjectID, result.summary.id);
}

TEST_F(ProjectCopyImporterTest, RepeatingARequestReplaysAndOtherInputIsRefused) {
    const ProjectCreationResult first = importer_->importProjectCopy(request("import-1"), {});
    // request() preflights again, but the source has not changed, so the second request equals the
    // first and is replayed.
    EXPECT_EQ(importer_->importProjectCopy(request("import-1"), {}), first);
    EXPECT_EQ(parts_->packageNames().size(), 1u);

    // Leaving the name out counts as other input just as another name does.
    for (std::optional<std::string> name :
         {std::optional<std::string>("Other name"), std::optional<std::string>()}) {
        const ProjectOperationFailure failure = importFailure(request("import-1", name));
        EXPECT_EQ(failure.code, Code::requestIDReused);
        EXPECT_EQ(failure.message,
                  "This request identifier was already used with different input.");
    }
    EXPECT_EQ(parts_->packageNames().size(), 1u);
}

TEST_F(ProjectCopyImporterTest, RefusesASourceThatChangedSinceThePreflight) {
    // Has to be built before the write below: it carries the digest of the old document, which the
    // edit then makes stale.
    auto changedDocument = request("import-changed");
    SceneDocument edited = SourcePackage::document();
    edited.metadata.name = "Edited";
    source_.write(edited);

    // Built after the edit, so its digest is current and the added device is the only thing that
    // does not match.
    auto changedDevices = request("import-devices");
    changedDevices.authorizedDeviceIDs.push_back("zz.another.device");

    for (const auto& changed : {changedDocument, changedDevices}) {
        const ProjectOperationFailure failure = importFailure(changed);
        EXPECT_EQ(failure.code, Code::resourceIntegrityFailed);
        EXPECT_EQ(failure.message, "The source project changed after resource authorization.");
    }
    // The refusal leaves neither a package nor a receipt behind.
    EXPECT_TRUE(parts_->packageNames().empty());
    EXPECT_TRUE(parts_->receiptFiles().empty());
}

TEST_F(ProjectCopyImporterTest, APackageAlreadyInTheLibraryIsReportedNotCopied) {
    SceneDocument document = SourcePackage::document();
    document.projectID = "project_resident";
    // Without assets the resident package is complete as a document alone. The next test keeps
    // them and so has records whose files are not there.
    document.assets.clear();
    parts_->library.addPackage(document);
    const auto preflight = preflighter_.preflightExternalProjectResources(
        {FileURL::fileURLText(parts_->library.packagePath("project_resident"), true)}, {});
    const ProjectCreationResult result =
        importer_->importProjectCopy({{preflight.sourceURL, std::nullopt, "import-resident"},
                                      preflight.sourceDocumentSHA256,
                                      preflight.deviceIDs},
                                     {});
    EXPECT_EQ(result.summary.id, "project_resident");
    EXPECT_FALSE(result.createdNewCopy);
    EXPECT_FALSE(result.changed);
    // Revision 7 comes from SourcePackage::document(). A previous revision is reported because the
    // project already existed, where a new copy reports none.
    EXPECT_EQ(result.previousRevision, 7);
    EXPECT_EQ(parts_->packageNames().size(), 1u);
    EXPECT_TRUE(parts_->receiptFiles().empty());
}

// A package of the library whose media copies are gone opens by path as it does from Recent:
// reported, not refused.
TEST_F(ProjectCopyImporterTest, ALibraryPackageWithAMissingMediaCopyOpensByPath) {
    SceneDocument document = SourcePackage::document();
    document.projectID = "project_resident";
    // Only the document is handed over, so the audio and cover files it names are not in the
    // package.
    parts_->library.addPackage(document);
    const auto preflight = preflighter_.preflightExternalProjectResources(
        {FileURL::fileURLText(parts_->library.packagePath("project_resident"), true)}, {});
    const ProjectCreationResult result =
        importer_->importProjectCopy({{preflight.sourceURL, std::nullopt, "import-resident"},
                                      preflight.sourceDocumentSHA256,
                                      preflight.deviceIDs},
                                     {});
    EXPECT_EQ(result.summary.id, "project_resident");
    EXPECT_FALSE(result.createdNewCopy);
}

// By path a package of the library opens wherever its card does: its project's own package in
// place, also in a library that cannot hold lock files (viewing only), without a lock or a
// write; one the person renamed in the library is no project's package and is copied in as a
// package from elsewhere is, under a fresh identity, its folder left as it was.
TEST_F(ProjectCopyImporterTest, ALibraryPackageOpensByPathWhereItsCardDoes) {
    // place() runs once the resident project is in the library. It may put an obstacle there or
    // rename the package, and returns the path that the person is taken to have chosen.
    struct Case {
        const char* name;
        std::function<fs::path(const RepositoryTestLibrary&)> place;  // returns the package
        bool createsCopy;
    };
    const auto resident = [](const RepositoryTestLibrary& library) {
        return library.packagePath("project_resident");
    };
    const std::vector<Case> cases{
        {"a file at .locks",
         [&](const RepositoryTestLibrary& library) {
             // A regular file of this name means that no folder can be made there, so no lock file
             // can be created below it.
             RepositoryTestLibrary::writeText(library.root() / ".locks", "x");
             return resident(library);
         },
         false},
        {"a link at .locks",
         [&](const RepositoryTestLibrary& library) {
             // The link leads to a folder that exists, yet the package still has to open in place.
             fs::create_directory_symlink(library.outside(), library.root() / ".locks");
             return resident(library);
         },
         false},
        {"chosen through a link to the library",
         [&](const RepositoryTestLibrary& library) {
             // The path returned is the link followed by project_resident.mirel: another spelling
             // of the resident package's location, which must not count as a package from
             // elsewhere.
             const fs::path link = library.outside() / "Library Link";
             fs::create_directory_symlink(library.root(), link);
             return link / resident(library).filename();
         },
         false},
        {"renamed in the library",
         [&](const RepositoryTestLibrary& library) {
             const fs::path renamed = library.root() / "My Launch.mirel";
             // The document inside still says project_resident, so the folder's name alone decides
             // that this is not the project's own package.
             fs::rename(resident(library), renamed);
             return renamed;
         },
         true},
        // Nothing finds it as the project's package: the card and the opener look for
        // "<projectID>.mirel".
        {"its extension in capitals",
         [&](const RepositoryTestLibrary& library) {
             const fs::path renamed = library.root() / "project_resident.MIREL";
             fs::rename(resident(library), renamed);
             return renamed;
         },
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rebuild();
        SceneDocument document = SourcePackage::document();
        document.projectID = "project_resident";
        document.assets.clear();
        parts_->library.addPackage(document);
        const fs::path package = test.place(parts_->library);
        // Taken before the preflight, so the comparison at the end covers both the preflight and
        // the import.
        const std::string before = RepositoryTestLibrary::readText(package / "project.json");
        const auto preflight = preflighter_.preflightExternalProjectResources(
            {FileURL::fileURLText(package, true)}, {});
        const ProjectCreationResult result =
            importer_->importProjectCopy({{preflight.sourceURL, std::nullopt, "import-by-path"},
                                          preflight.sourceDocumentSHA256,
                                          preflight.deviceIDs},
                                         {});
        EXPECT_EQ(result.createdNewCopy, test.createsCopy);
        // Compares two flags: in place means the result has the resident id, and a copy means it
        // has some other id.
        EXPECT_EQ(result.summary.id == "project_resident", !test.createsCopy);
        EXPECT_EQ(result.summary.name, document.metadata.name);
        EXPECT_EQ(RepositoryTestLibrary::readText(package / "project.json"), before);
        if (test.createsCopy) {
            EXPECT_TRUE(fs::is_directory(parts_->library.packagePath(result.summary.id)));
        } else {
            // Opening in place creates nothing, so there is no result to store for a replay.
            EXPECT_TRUE(parts_->receiptFiles().empty());
        }
    }
}

// A project's own package that its workspace or the agent saves between the preflight and the
// import (the resource check may take a while) still opens in place at its new revision, as its
// card opens it, where a package from elsewhere is refused as changed; nothing is written.
TEST_F(ProjectCopyImporterTest, ALibraryPackageSavedAfterThePreflightStillOpensInPlace) {
    SceneDocument document = SourcePackage::document();
    document.projectID = "project_resident";
    document.assets.clear();
    const fs::path package = parts_->library.addPackage(document);
    const auto preflight =
        preflighter_.preflightExternalProjectResources({FileURL::fileURLText(package, true)}, {});
    // The disk now holds revision 8, while the preflight above recorded the digest of revision 7.
    // The import below still sends that old digest.
    document.revision += 1;
    document.metadata.name = "Saved Meanwhile";
    RepositoryTestLibrary::writeText(package / "project.json",
                                     scene::SceneDocumentCodec().encode(document));
    // Read after the save, so the last check shows that the import left the saved revision
    // untouched.
    const std::string saved = RepositoryTestLibrary::readText(package / "project.json");
    const ProjectCreationResult result =
        importer_->importProjectCopy({{preflight.sourceURL, std::nullopt, "import-saved"},
                                      preflight.sourceDocumentSHA256,
                                      preflight.deviceIDs},
                                     {});
    EXPECT_FALSE(result.createdNewCopy);
    EXPECT_EQ(result.summary.id, "project_resident");
    EXPECT_EQ(result.summary.revision, document.revision);
    EXPECT_EQ(result.summary.name, "Saved Meanwhile");
    EXPECT_EQ(parts_->packageNames(), std::vector<std::string>{"project_resident.mirel"});
    EXPECT_TRUE(parts_->receiptFiles().empty());
    EXPECT_EQ(RepositoryTestLibrary::readText(package / "project.json"), saved);
}

// In a library that cannot hold lock files a renamed package of the library can neither open in
// place nor be copied in: it is refused as renamed, with nothing written. A package from outside
// keeps the refusal of the location, and so does a renamed one in a library that can be written
// whose request lock fails for another reason.
TEST_F(ProjectCopyImporterTest, ARenamedLibraryPackageIsRefusedAsRenamedWhereNoCopyCanBeMade) {
    // renamedInLibrary picks the package, either one renamed inside the library or the outside
    // source. toldRenamed says whether the refusal has to carry the message about renaming or
    // another one.
    struct Case {
        const char* name;
        std::function<void(const RepositoryTestLibrary&)> blockLocks;
        bool renamedInLibrary;
        bool toldRenamed;
    };
    const std::vector<Case> cases{
        {"renamed, a file at .locks",
         [](const RepositoryTestLibrary& library) {
             RepositoryTestLibrary::writeText(library.root() / ".locks", "x");
         },
         true, true},
        {"renamed, a link at .locks",
         [](const RepositoryTestLibrary& library) {
             fs::create_directory_symlink(library.outside(), library.root() / ".locks");
         },
         true, true},
        {"outside, a file at .locks",
         [](const RepositoryTestLibrary& library) {
             RepositoryTestLibrary::writeText(library.root() / ".locks", "x");
         },
         false, false},
        {"renamed, writable library, a file where the request locks go",
         [](const RepositoryTestLibrary& library) {
             // Here .locks is a real folder and only the entry v2 under it is blocked. The library
             // itself can hold files, so the refusal must not blame the renaming.
             fs::create_directories(library.root() / ".locks");
             RepositoryTestLibrary::writeText(library.root() / ".locks" / "v2", "x");
         },
         true, false},
    };
    // Taken from the function that builds the failure, so a change of wording does not need a
    // second edit here.
    const std::string renamedMessage =
        ProjectCreationFailures::renamedLibraryPackageNotCopied().message;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rebuild();
        fs::path package = source_.package();
        if (test.renamedInLibrary) {
            SceneDocument document = SourcePackage::document();
            document.projectID = "project_resident";
            document.assets.clear();
            package = parts_->library.root() / "My Launch.mirel";
            fs::rename(parts_->library.addPackage(document), package);
        }
        // The obstacle is there before the preflight, which has to succeed all the same; only the
        // import is expected to fail.
        test.blockLocks(parts_->library);
        // The library may already hold the renamed package, so the later check compares with this
        // list and not with an empty one.
        const std::vector<std::string> packagesBefore = parts_->packageNames();
        const std::string before = RepositoryTestLibrary::readText(package / "project.json");
        const auto preflight = preflighter_.preflightExternalProjectResources(
            {FileURL::fileURLText(package, true)}, {});
        const ProjectOperationFailure failure =
            importFailure({{preflight.sourceURL, std::nullopt, "import-by-path"},
                           preflight.sourceDocumentSHA256,
                           preflight.deviceIDs});
        // One comparison serves both kinds of case; the message is printed on a mismatch because
        // the flags alone would not show which refusal came.
        EXPECT_EQ(failure.message == renamedMessage, test.toldRenamed) << failure.message;
        EXPECT_EQ(parts_->packageNames(), packagesBefore);
        EXPECT_TRUE(parts_->stagingEntries().empty());
        EXPECT_EQ(RepositoryTestLibrary::readText(package / "project.json"), before);
    }
}

// A package from outside the library whose media copy is missing, changed or not a file is
// copied in all the same: the copy keeps the record, lacks the file (a changed one is not
// copied, so nothing in the library claims to be what it is not) and opens with it listed as
// missing, as the package would from the library.
TEST_F(ProjectCopyImporterTest, AnOutsidePackageWithAMissingMediaCopyIsCopiedInWithItMissing) {
    // spoil() gets the path of the audio file in the source and damages it after a fresh write.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
    };
    const std::vector<Case> cases{
        {"removed", [](const fs::path& file) { fs::remove(file); }},
        {"changed, same size",
         [](const fs::path& file) {
             // The length stays equal to the recorded byte count, so only the digest can reveal
             // the change.
             RepositoryTestLibrary::writeText(file, std::string(kAudioBytes.size(), 'x'));
         }},
        {"a folder",
         [](const fs::path& file) {
             // A folder cannot be created over an existing file, so the file goes first.
             fs::remove(file);
             fs::create_directory(file);
         }},
    };
    int round = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rebuild();
        // Removes a folder as well as a file. The case that puts a folder there would otherwise
        // stop write() from writing the audio file in any case added after it.
        fs::remove_all(source_.package() / kAudioPath);
        source_.write(SourcePackage::document());
        // Damaged before request() runs, so the preflight sees the damage too and has to accept
        // the package.
        test.spoil(source_.package() / kAudioPath);

        const ProjectCreationResult result =
            importer_->importProjectCopy(request("import-missing-" + std::to_string(round++)), {});
        EXPECT_TRUE(result.createdNewCopy);
        const fs::path package = parts_->library.packagePath(result.summary.id);
        const SceneDocument copy = parts_->library.documentOnDisk(result.summary.id);
        ASSERT_EQ(copy.assets.size(), 2u);
        EXPECT_EQ(*copy.assets[0].object()->find("relativePath"), JSONValue(kAudioPath));
        EXPECT_FALSE(fs::exists(package / kAudioPath));
        EXPECT_EQ(RepositoryTestLibrary::readText(package / "Assets/cover.png"), kPhotoBytes);
        // The list has to hold exactly the audio path, which also shows that the cover was found
        // in place.
        EXPECT_EQ(parts_->media.unavailableMediaFiles(copy, package, true, {}),
                  std::vector<std::string>{kAudioPath});
    }
}

TEST_F(ProjectCopyImporterTest, RefusesUntrustworthyAssetEntries) {
    const fs::path outsideFile = parts_->library.outside() / "secret.txt";
    RepositoryTestLibrary::writeText(outsideFile, "secret");
    // write() does not remove files it does not know, so this link and the file without an
    // extension stay in the source through all the cases.
    fs::create_symlink(outsideFile, source_.package() / "Assets/link.png");
    RepositoryTestLibrary::writeText(source_.package() / "Assets/noext", "no extension");

    // The entry is added behind the two valid assets, so the refusal can only come from the entry.
    struct Case {
        const char* name;
        JSONObject entry;
        const char* message;
    };
    // The cases keep pointers into this string, so it has to outlive them and must not be changed.
    const std::string invalid = "The selected Mirel project is invalid.";
    // The destination is the id plus the source file's extension. In the last case the id
    // cover.png with the extensionless file noext gives Assets/cover.png, the same place that the
    // id cover with photo.png already takes.
    const Case cases[] = {
        {"checksum malformed",
         {{"id", "extra"}, {"uri", "Assets/photo.png"}, {"checksum", "sha256:00"}},
         "A packaged asset failed checksum validation."},
        {"checksum of other bytes",
         {{"id", "extra"},
          {"uri", "Assets/photo.png"},
          {"checksum", "sha256:" + sha256OfText("x")}},
         "A packaged asset failed checksum validation."},
        {"parent component", {{"id", "extra"}, {"uri", "Assets/../project.json"}}, invalid.c_str()},
        {"absolute path", {{"id", "extra"}, {"uri", "/etc/hostname"}}, invalid.c_str()},
        {"symbolic link", {{"id", "extra"}, {"uri", "Assets/link.png"}}, invalid.c_str()},
        {"missing uri", {{"id", "extra"}}, invalid.c_str()},
        {"unsafe id", {{"id", "../cover"}, {"uri", "Assets/photo.png"}}, invalid.c_str()},
        {"duplicate destination", {{"id", "cover.png"}, {"uri", "Assets/noext"}}, invalid.c_str()},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SceneDocument document = SourcePackage::document();
        document.assets.push_back(JSONValue(testCase.entry));
        source_.write(document);
        // Written as is: some of these entries are refused by the codec itself.
        RepositoryTestLibrary::writeText(
            source_.package() / "project.json",
            scene::LosslessJSONValueCodec::encode(document.toJSON(), true));
        // One requestID serves all the cases because a refusal stores no receipt. If one did, the
        // next case would fail with the message for a reused identifier instead.
        const ProjectOperationFailure failure = importFailure(request("import-bad"));
        EXPECT_EQ(failure.message, testCase.message);
        EXPECT_TRUE(parts_->packageNames().empty());
        EXPECT_TRUE(parts_->receiptFiles().empty());
        EXPECT_TRUE(parts_->stagingEntries().empty());
    }

    // A file URL written by another machine names the file of the same name in "Assets".
    SceneDocument moved = SourcePackage::document();
    moved.assets[1] =
        JSONValue(JSONObject{{"id", "cover"}, {"uri", "file:///elsewhere/Assets/photo.png"}});
    source_.write(moved);
    const ProjectCreationResult result = importer_->importProjectCopy(request("import-moved"), {});
    // The folder /elsewhere plays no part: photo.png is looked up in the source's own Assets
    // folder, then copied under the asset's id.
    EXPECT_EQ(RepositoryTestLibrary::readText(parts_->library.packagePath(result.summary.id) /
                                              "Assets/cover.png"),
              kPhotoBytes);
}

// Bytes this process has read through read(2) and its kin so far.
std::uint64_t bytesReadByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // The file holds pairs of a name and a number. Extraction stops at white space, so the key
    // keeps its colon.
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// A big media file of an outside package is read once by its import, while it is copied and
// checked against its record, and its copy is known to the shared digest cache after it: a
// check of the new project (the workspace's, an export's) does not read it again.
TEST_F(ProjectCopyImporterTest, AnImportReadsEachMediaFileOnceAndItsCopyIsKnown) {
    // 8 << 20 is 8388608 bytes, large enough that the reading of documents and small files hardly
    // counts beside it.
    const std::string big(8 << 20, 'm');
    SceneDocument document = SourcePackage::document();
    JSONObject audio = *document.assets[0].object();
    audio.set("byteCount", JSONValue::integer(static_cast<std::int64_t>(big.size())));
    audio.set("sha256", "sha256:" + sha256OfText(big));
    document.assets[0] = JSONValue(audio);
    source_.write(document);
    // Has to follow write(), which puts the short audio text at this path.
    RepositoryTestLibrary::writeText(source_.package() / kAudioPath, big);
    // Built before the counter is read, so that the preflight's reads are not measured with the
    // import's.
    const auto importRequest = request("import-once");

    const std::uint64_t before = bytesReadByThisProcess();
    const ProjectCreationResult result = importer_->importProjectCopy(importRequest, {});
    const std::uint64_t read = bytesReadByThisProcess() - before;
    EXPECT_GE(read, big.size());
    // The limit is one and a half times the file, 12 MiB here. A second full read would bring the
    // total to at least 16 MiB and fail.
    EXPECT_LT(read, big.size() + big.size() / 2);

    const fs::path package = parts_->library.packagePath(result.summary.id);
    // Only the checks of the digest cache depend on this property of the volume; the count of
    // bytes read has been tested by now.
    if (!support::givesEveryChangeAfterALookANewStatusTime(package)) {
        GTEST_SKIP() << "the digest cache takes no writer's word on this kernel or volume";
    }
    support::FileDigestCache& digests = support::FileDigestCache::shared();
    // The counter is taken before the checks. If it has not moved afterwards, the answers came
    // from what the cache already knew and no file was hashed.
    const std::size_t reads = digests.hashedFileCount();
    EXPECT_EQ(digests.checkInside(package, kAudioPath, static_cast<std::int64_t>(big.size()),
                                  "sha256:" + sha256OfText(big)),
              support::FileDigestState::matches);
    EXPECT_EQ(digests.hashedFileCount(), reads);
    EXPECT_TRUE(parts_->media
                    .unavailableMediaFiles(parts_->library.documentOnDisk(result.summary.id),
                                           package, true, {})
                    .empty());
    EXPECT_EQ(digests.hashedFileCount(), reads);
}

// Whatever file step fails, the library holds no package or one complete package, nothing is
// left in staging, and retrying the request yields exactly one project with the stored result.
TEST_F(ProjectCopyImporterTest, SurvivesAFailureAtEveryFileStep) {
    // An upper bound for the case where a fault fires in every run. The check after the loop then
    // fails, so the test cannot run for ever.
    constexpr int kMaximumRuns = 400;
    for (FileOperationStep step :
         {FileOperationStep::write, FileOperationStep::fsync, FileOperationStep::close,
          FileOperationStep::rename, FileOperationStep::fsyncDirectory, FileOperationStep::open,
          FileOperationStep::read, FileOperationStep::createDirectory}) {
        bool fired = true;
        // Lets the first call of the step fail, then the second, and so on with a fresh library
        // per run. The loop ends with the first run in which the import finishes before reaching
        // the chosen call.
        for (int count = 0; fired && count < kMaximumRuns; ++count) {
            SCOPED_TRACE(std::string(support::toString(step)) + " #" + std::to_string(count));
            rebuild();
            // The preflight runs before the fault is armed, so the fault can strike only in the
            // import.
            const auto importRequest = request("import-faults");
            std::optional<ProjectCreationResult> first;
            FileOperationFaultInjector::failAt(step, count);
            try {
                first = importer_->importProjectCopy(importRequest, {});
            } catch (const ProjectOperationFailure&) {
            }
            // A fault that is still armed was never reached, which marks the last run for this
            // step. It has to be asked before clear(), which disarms it.
            fired = !FileOperationFaultInjector::isArmed(step);
            FileOperationFaultInjector::clear(step);

            const auto packages = parts_->packageNames();
            // An import can succeed although a fault fired, when the failing step is one it
            // tolerates. The package then has to be complete, just as in a run without a fault.
            if (first) {
                ASSERT_EQ(packages.size(), 1u);
                EXPECT_EQ(parts_->library.documentOnDisk(first->summary.id).projectID,
                          first->summary.id);
            } else {
                EXPECT_TRUE(packages.empty());
            }
            EXPECT_TRUE(parts_->stagingEntries().empty());

            // After a failure this call creates the project; after a success it has to replay the
            // stored result.
            const ProjectCreationResult retried = importer_->importProjectCopy(importRequest, {});
            if (first) {
                EXPECT_EQ(retried, *first);
            }
            EXPECT_EQ(importer_->importProjectCopy(importRequest, {}), retried);
            ASSERT_EQ(parts_->packageNames(),
                      std::vector<std::string>{retried.summary.id + ".mirel"});
            const fs::path package = parts_->library.packagePath(retried.summary.id);
            EXPECT_EQ(RepositoryTestLibrary::readText(package / "Assets/cover.png"), kPhotoBytes);
            EXPECT_EQ(RepositoryTestLibrary::readText(package / kAudioPath), kAudioBytes);
            EXPECT_TRUE(parts_->stagingEntries().empty());
        }
        EXPECT_FALSE(fired) << "the step kept failing";
    }
}

// An importer that leaves media copies of 1 MiB and more to DeferredImportCopies, and a source
// whose audio file is 3 MiB: copied in three blocks after the import returned.
class DeferredProjectCopyImporterTest : public ProjectCopyImporterTest {
protected:
    // 1 << 20 is 1048576 bytes. The short cover file stays below it and is copied during the
    // import itself.
    static constexpr std::int64_t kDeferredBytes = 1 << 20;

    // The base constructor has already built an importer without this threshold, so it is replaced
    // here. rebuild() builds that kind again, so a test that calls it has to repeat the
    // replacement.
    DeferredProjectCopyImporterTest() {
        importer_ =
            std::make_unique<ProjectCopyImporter>(parts_->layout, parts_->locks, parts_->receipts,
                                                  parts_->media, parts_->creator, kDeferredBytes);
        writeBigAudio(big_);
    }
    // Runs before the base's library and source are destroyed, so a copy still going is stopped
    // while its files exist. The observer and the faults belong to the process and would otherwise
    // reach the next test.
    ~DeferredProjectCopyImporterTest() override {
        DeferredImportCopies::shared().stopAll();
        DeferredImportCopies::shared().observeBlocksForTesting({});
        FileOperationFaultInjector::clear();
    }

    // The source's audio file holds `bytes`, and its record says so.
    void writeBigAudio(const std::string& bytes) {
        SceneDocument document = SourcePackage::document();
        JSONObject audio = *document.assets[0].object();
        audio.set("byteCount", JSONValue::integer(static_cast<std::int64_t>(bytes.size())));
        audio.set("sha256", "sha256:" + sha256OfText(bytes));
        document.assets[0] = JSONValue(audio);
        // write() stores the short audio text first, so the real bytes have to be written after
        // it.
        source_.write(document);
        RepositoryTestLibrary::writeText(source_.package() / kAudioPath, bytes);
    }

    // The length is 3145728 + 3 = 3145731 bytes, no multiple of the threshold. Members are
    // initialised before the constructor's body runs, so the body can already write this text to
    // the source.
    const std::string big_ = std::string(3 << 20, 'a') + "end";
};

TEST_F(DeferredProjectCopyImporterTest, ABigCopyLandsAfterTheImportReadOnceAndKnown) {
    // The copy waits until the import has returned with the project in the library.
    std::latch returned(1);
    std::atomic<int> blocks = 0;
    DeferredImportCopies::shared().observeBlocksForTesting([&] {
        // Only the first block waits. While it is held, the import has to return by itself; an
        // import that waited for the copy would hang here.
        if (blocks++ == 0) {
            returned.wait();
        }
    });
    // Counting starts before request(), so the preflight is included and the file still may not be
    // read twice.
    const std::uint64_t before = bytesReadByThisProcess();
    const ProjectCreationResult result = importer_->importProjectCopy(request("import-big"), {});
    const fs::path package = parts_->library.packagePath(result.summary.id);
    // The name must not appear in the package while the copy is unfinished, whereas the small
    // cover is already there.
    EXPECT_FALSE(fs::exists(package / kAudioPath));
    EXPECT_EQ(RepositoryTestLibrary::readText(package / "Assets/cover.png"), kPhotoBytes);
    // Has to come before waitUntilIdle(): the copy is still waiting at the latch and would never
    // become idle.
    returned.count_down();
    DeferredImportCopies::shared().waitUntilIdle();

    // Taken before the comparisons below, which read the big files themselves and would spoil the
    // count.
    const std::uint64_t read = bytesReadByThisProcess() - before;
    EXPECT_GE(read, big_.size());
    EXPECT_LT(read, big_.size() + big_.size() / 2);
    EXPECT_EQ(RepositoryTestLibrary::readText(package / kAudioPath), big_);
    EXPECT_EQ(RepositoryTestLibrary::readText(source_.package() / kAudioPath), big_);
    EXPECT_TRUE(parts_->stagingEntries().empty());
    // A repeated request replays the result and copies nothing again.
    EXPECT_EQ(importer_->importProjectCopy(request("import-big"), {}), result);
    // If the replay had started another copy, it would be finished by the time the library is
    // checked.
    DeferredImportCopies::shared().waitUntilIdle();
    EXPECT_EQ(parts_->packageNames(), std::vector<std::string>{result.summary.id + ".mirel"});

    if (support::givesEveryChangeAfterALookANewStatusTime(package)) {
        support::FileDigestCache& digests = support::FileDigestCache::shared();
        const std::size_t reads = digests.hashedFileCount();
        EXPECT_TRUE(parts_->media
                        .unavailableMediaFiles(parts_->library.documentOnDisk(result.summary.id),
                                               package, true, {})
                        .empty());
        EXPECT_EQ(digests.hashedFileCount(), reads);
    }
}

// A copy that is not the source's bytes as its record claims, or whose making failed or was
// stopped, never lands: the new project lists the file and lacks it, nothing is left in staging,
// and the source is as it was. A copy read whole with the claimed bytes lands even when its
// source went meanwhile.
TEST_F(DeferredProjectCopyImporterTest, ABigCopyLandsOnlyWithTheBytesItsRecordClaims) {
    const fs::path sourceFile = source_.package() / kAudioPath;
    struct Case {
        const char* name;
        // Before the import.
        std::function<void()> prepare;
        // On the copy's thread after its first block, once the import returned.
        std::function<void()> midCopy;
        // What the source holds at the end; nothing when it is gone.
        std::optional<std::string> sourceAfter;
        // The reason the package keeps; a copy that failed or stopped stays pending instead.
        std::optional<PendingImportCopies::Reason> givenUp;
        // Whether the copy lands (settled, with no reason).
        bool lands = false;
    };
    // As long as big_, so the byte count still matches and the digest has to tell the two apart.
    const std::string other = std::string(big_.size(), 'b');
    const auto changed = PendingImportCopies::Reason::sourceChanged;
    const std::vector<Case> cases{
        {"source changed mid-copy", [] {},
         [&] { RepositoryTestLibrary::writeText(sourceFile, other); }, other, changed},
        {"bytes other than the record's",
         [&] { RepositoryTestLibrary::writeText(sourceFile, other); }, [] {}, other, changed},
        // Read whole through its open descriptor, the deleted source's bytes are all copied.
        {"source deleted mid-copy", [] {}, [&] { fs::remove(sourceFile); }, std::nullopt,
         std::nullopt, true},
        {"source rewritten in place, then deleted mid-copy", [] {},
         [&] {
             // Overwriting changes the bytes that the copy is still reading; removing the file
             // afterwards leaves no source to try again, so the reason kept is sourceGone and not
             // sourceChanged.
             RepositoryTestLibrary::writeText(sourceFile, other);
             fs::remove(sourceFile);
         },
         std::nullopt, PendingImportCopies::Reason::sourceGone},
        {"disk full", [] {},
         [] { FileOperationFaultInjector::failAlwaysFrom(FileOperationStep::write, 0, ENOSPC); },
         big_, std::nullopt},
        {"stopped", [] {}, [] { DeferredImportCopies::shared().requestStop(); }, big_,
         std::nullopt},
    };
    int round = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rebuild();
        // Needed after every rebuild(), which puts back an importer without the lowered threshold.
        importer_ =
            std::make_unique<ProjectCopyImporter>(parts_->layout, parts_->locks, parts_->receipts,
                                                  parts_->media, parts_->creator, kDeferredBytes);
        writeBigAudio(big_);
        // Runs before request(), so in the case of bytes other than the record's the wrong bytes
        // are in place at the preflight, while the document still claims the digest of big_.
        test.prepare();
        std::latch returned(1);
        std::atomic<int> blocks = 0;
        DeferredImportCopies::shared().observeBlocksForTesting([&] {
            // The first block waits for the import to return and then disturbs the copy, so the
            // change falls between the first block and the rest.
            if (blocks++ == 0) {
                returned.wait();
                test.midCopy();
            }
        });
        const ProjectCreationResult result =
            importer_->importProjectCopy(request("import-spoilt-" + std::to_string(round++)), {});
        returned.count_down();
        DeferredImportCopies::shared().waitUntilIdle();
        // Cleared once the copy has ended and met the fault. The one for a full disk keeps failing
        // writes, so it would also strike the next case.
        FileOperationFaultInjector::clear();

        const fs::path package = parts_->library.packagePath(result.summary.id);
        const SceneDocument copy = parts_->library.documentOnDisk(result.summary.id);
        EXPECT_EQ(*copy.assets[0].object()->find("relativePath"), JSONValue(kAudioPath));
        if (test.lands) {
            // Compared as a flag: a mismatch must not print megabytes.
            EXPECT_TRUE(RepositoryTestLibrary::readText(package / kAudioPath) == big_);
            EXPECT_TRUE(parts_->media.unavailableMediaFiles(copy, package, true, {}).empty());
        } else {
            EXPECT_FALSE(fs::exists(package / kAudioPath));
            // An empty folder shows that no partial file was left under another name either.
            EXPECT_TRUE(fs::is_empty(package / "Assets/Audio"));
            EXPECT_EQ(parts_->media.unavailableMediaFiles(copy, package, true, {}),
                      std::vector<std::string>{kAudioPath});
        }
        EXPECT_TRUE(parts_->stagingEntries().empty());
        if (test.sourceAfter) {
            EXPECT_EQ(RepositoryTestLibrary::readText(sourceFile), *test.sourceAfter);
        } else {
            EXPECT_FALSE(fs::exists(sourceFile));
        }
        // Proves that the copy ran as a deferred one and that midCopy was reached; without that
        // the case would show nothing.
        EXPECT_GE(blocks.load(), 1);
        const auto record = PendingImportCopies::load(package);
        // A copy that landed needs no record, so its absence is accepted here and there is nothing
        // more to check.
        if (test.lands && !record) {
            continue;
        }
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->reasonGivenUp(kAudioPath), test.givenUp);
        // An entry stands for a copy still to be made. A copy that was given up or landed leaves
        // none, while one that failed on a full disk or was stopped leaves one for a later try.
        EXPECT_EQ(record->entries.size(), test.givenUp || test.lands ? 0u : 1u);
    }
}

// An import killed while its big copy is being made leaves a project that lists the copy in
// its package's record; the next open finishes it from the source, or, when the source is gone,
// changed or no longer named by the document, gives it up with the file missing and nothing
// placed unreferenced.
TEST_F(DeferredProjectCopyImporterTest, ACopyAKillInterruptedIsSettledAtTheNextOpen) {
    const fs::path sourceFile = source_.package() / kAudioPath;
    struct Case {
        const char* name;
        // After the kill, before the open.
        std::function<void(const fs::path& package)> meanwhile;
        // Whether the open after the interruption places the copy.
        bool lands;
        // The reason the package keeps for a copy given up because of its source.
        std::optional<PendingImportCopies::Reason> givenUp = std::nullopt;
    };
    const std::vector<Case> cases{
        {"source still there", [](const fs::path&) {}, true},
        {"source gone", [&](const fs::path&) { fs::remove(sourceFile); }, false,
         PendingImportCopies::Reason::sourceGone},
        {"source changed",
         [&](const fs::path&) {
             RepositoryTestLibrary::writeText(sourceFile, std::string(big_.size(), 'b'));
         },
         false, PendingImportCopies::Reason::sourceChanged},

        {"dropped from the project",
         [](const fs::path& package) {
             // Plays the part of a save that dropped the recording: the audio is the first asset,
             // so erasing the first entry removes its record while the pending copy still lists
             // it.
             SceneDocument document = scene::SceneDocumentCodec().decode(
                 RepositoryTestLibrary::readText(package / "project.json"));
             document.assets.erase(document.assets.begin());
             RepositoryTestLibrary::writeText(package / "project.json",
                                              scene::SceneDocumentCodec().encode(document));
         },
         false},
    };
    int round = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rebuild();
        importer_ =
            std::make_unique<ProjectCopyImporter>(parts_->layout, parts_->locks, parts_->receipts,
                                                  parts_->media, parts_->creator, kDeferredBytes);
        writeBigAudio(big_);
        // Built before the fork, so the child does nothing but import and copy.
        const auto importRequest = request("import-killed-" + std::to_string(round++));
        // Both processes see the same library on disk, but the child has its own memory. The
        // parent's DeferredImportCopies therefore knows nothing of the copy, as in a program
        // started anew.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Killed after the copy's first block, once the import was told done.
            DeferredImportCopies::shared().observeBlocksForTesting([] { ::_exit(0); });
            // _exit skips destructors and exit handlers, so the child tidies nothing up, much as a
            // kill would leave it. Status 0 means that the observer ended it mid-copy; 3 means
            // that the import threw or the copy finished without reaching the observer.
            try {
                importer_->importProjectCopy(importRequest, {});
                DeferredImportCopies::shared().waitUntilIdle();
            } catch (...) {
            }
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the child was not killed mid-copy";

        const std::vector<std::string> packages = parts_->packageNames();
        ASSERT_EQ(packages.size(), 1u);
        // The import's result was lost with the child, so the identifier is taken from the
        // package's name, which is the id followed by .mirel.
        const std::string projectID = fs::path(packages[0]).stem().string();
        const fs::path package = parts_->library.packagePath(projectID);
        ASSERT_FALSE(fs::exists(package / kAudioPath));
        // The record on disk is what lets the next open know of the copy at all; without it the
        // cases below would test nothing.
        ASSERT_TRUE(PendingImportCopies::load(package).has_value());
        test.meanwhile(package);

        FileProjectRepository repository(parts_->library.root());
        // Opening is what takes up the pending record. The copy itself may run on afterwards,
        // hence the wait that follows.
        repository.openLibraryProject({projectID, std::nullopt}, {});
        DeferredImportCopies::shared().waitUntilIdle();

        EXPECT_EQ(fs::exists(package / kAudioPath), test.lands);
        if (test.lands) {
            EXPECT_EQ(RepositoryTestLibrary::readText(package / kAudioPath), big_);
        }
        EXPECT_TRUE(parts_->stagingEntries().empty());
        // A copy that landed, or one that the project no longer names, leaves no reason to keep,
        // so the whole record file has to be gone.
        if (!test.givenUp) {
            EXPECT_FALSE(fs::exists(PendingImportCopies::file(package)));
            continue;
        }
        // The reason outlives the process that found it, and goes with the media it explains.
        FileProjectRepository(parts_->library.root())
            .openLibraryProject({projectID, std::nullopt}, {});
        const auto record = PendingImportCopies::load(package);
        ASSERT_TRUE(record.has_value());
        EXPECT_TRUE(record->entries.empty());
        EXPECT_EQ(record->reasonGivenUp(kAudioPath), test.givenUp);
        SceneDocument document = parts_->library.documentOnDisk(projectID);
        // Dropping the audio entry takes away the media that the kept reason explains, so the open
        // that follows has to remove the record.
        document.assets.erase(document.assets.begin());
        RepositoryTestLibrary::writeText(package / "project.json",
                                         scene::SceneDocumentCodec().encode(document));
        FileProjectRepository(parts_->library.root())
            .openLibraryProject({projectID, std::nullopt}, {});
        EXPECT_FALSE(fs::exists(PendingImportCopies::file(package)));
    }
}

// A recording the project dropped while its copy was being made is not placed: the copy lands
// under the project's lock only while the document still names it.
TEST_F(DeferredProjectCopyImporterTest, ACopyItsProjectDroppedMeanwhileNeverLands) {
    std::latch returned(1);
    // Set by the test's thread before count_down() and read by the copy's thread after wait(), so
    // the latch puts the two accesses in order.
    fs::path package;
    std::atomic<int> blocks = 0;
    DeferredImportCopies::shared().observeBlocksForTesting([&] {
        if (blocks++ == 0) {
            returned.wait();
            SceneDocument document = scene::SceneDocumentCodec().decode(
                RepositoryTestLibrary::readText(package / "project.json"));
            // Removes the audio record while the copy is held after its first block, so the
            // document that counts at landing time no longer names the file.
            document.assets.erase(document.assets.begin());
            RepositoryTestLibrary::writeText(package / "project.json",
                                             scene::SceneDocumentCodec().encode(document));
        }
    });
    const ProjectCreationResult result = importer_->importProjectCopy(request("import-drop"), {});
    package = parts_->library.packagePath(result.summary.id);
    returned.count_down();
    DeferredImportCopies::shared().waitUntilIdle();
    EXPECT_FALSE(fs::exists(package / kAudioPath));
    EXPECT_TRUE(fs::is_empty(package / "Assets/Audio"));
    // Dropping the recording is the project's own doing, so no reason is kept and the record goes
    // altogether.
    EXPECT_FALSE(fs::exists(PendingImportCopies::file(package)));
    EXPECT_TRUE(parts_->stagingEntries().empty());
}

// A copy the import made (at once, or later from the pending-copies record) that a later document
// no longer names, as a kill between that document's write and its clean-up leaves it, is known
// as ours and removed at the next open; one the document still names stays, and so does a file of
// the same folder that the import did not make.
TEST_F(DeferredProjectCopyImporterTest, AnImportedCopyNoDocumentNamesGoesAtTheNextOpen) {
    // deferredBytes decides how the copy is made. With the largest std::int64_t no file reaches
    // the threshold, so the audio is copied at once; with kDeferredBytes it is copied after the
    // import returned.
    struct Case {
        const char* name;
        std::int64_t deferredBytes;
        bool stillNamed;
    };
    const std::vector<Case> cases{
        {"copied at once, dropped", std::numeric_limits<std::int64_t>::max(), false},
        {"copied later, dropped", kDeferredBytes, false},
        {"copied at once, still named", std::numeric_limits<std::int64_t>::max(), true},
        {"copied later, still named", kDeferredBytes, true},
    };
    int round = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Uses an importer of its own on the same library without a rebuild, so the projects of
        // earlier cases remain. The numbered requestID keeps one case from replaying another.
        ProjectCopyImporter importer(parts_->layout, parts_->locks, parts_->receipts, parts_->media,
                                     parts_->creator, test.deferredBytes);
        const ProjectCreationResult result =
            importer.importProjectCopy(request("import-swept-" + std::to_string(round++)), {});
        DeferredImportCopies::shared().waitUntilIdle();
        const fs::path package = parts_->library.packagePath(result.summary.id);
        // Both ways of copying have to have delivered the file before the sweep is tested;
        // otherwise its absence later would prove nothing.
        ASSERT_EQ(RepositoryTestLibrary::readText(package / kAudioPath), big_);
        // Lies in the same folder under a similar name, so a sweep that went by folder or by name
        // alone would remove it too.
        const fs::path foreign = package / "Assets/Audio/asset_audio_not_ours.m4a";
        RepositoryTestLibrary::writeText(foreign, "put here by hand");
        if (!test.stillNamed) {
            SceneDocument document = parts_->library.documentOnDisk(result.summary.id);
            document.assets.erase(document.assets.begin());
            // Raises the revision as a real save does, so the package looks like one saved after
            // the import.
            document.revision += 1;
            RepositoryTestLibrary::writeText(package / "project.json",
                                             scene::SceneDocumentCodec().encode(document));
        }
        FileProjectRepository(parts_->library.root())
            .openLibraryProject({result.summary.id, std::nullopt}, {});
        EXPECT_EQ(fs::exists(package / kAudioPath), test.stillNamed);
        EXPECT_TRUE(fs::exists(foreign));
        EXPECT_EQ(RepositoryTestLibrary::readText(package / "Assets/cover.png"), kPhotoBytes);
    }
}

// A pending-copies record is trusted no further than the package: a copy whose folder was turned
// into a link out of the package, or whose name climbs out of it, is never written anywhere, and
// a record naming such a copy is settled or left alone, never followed.
TEST_F(DeferredProjectCopyImporterTest, APendingCopyIsNeverWrittenOutsideItsPackage) {
    // A normal import comes first, so the package is complete and later openings differ only by
    // the link and the record put in below.
    const ProjectCreationResult result = importer_->importProjectCopy(request("import-link"), {});
    DeferredImportCopies::shared().waitUntilIdle();
    const fs::path package = parts_->library.packagePath(result.summary.id);
    ASSERT_TRUE(fs::exists(package / kAudioPath));
    const mirel::testing::TemporaryDirectory outside;
    // Removed before the folder is moved, so the folder outside starts empty and any file found
    // there later was written through the link.
    fs::remove(package / kAudioPath);
    fs::rename(package / "Assets/Audio", outside.path() / "Audio");
    fs::create_directory_symlink(outside.path() / "Audio", package / "Assets/Audio");

    // Describes the real, unchanged source, so nothing but the destination can stop the copy. The
    // destination and digest are filled in for each round.
    const auto described =
        PendingImportCopies::describedSource(source_.package() / kAudioPath, source_.package());
    ASSERT_TRUE(described.has_value());
    // The first path leads through the linked folder. The second climbs: Assets/.. is the package
    // and the next .. is its parent, so it would land as escaped.m4a in the library's root.
    for (const std::string& relativePath : {kAudioPath, std::string("Assets/../../escaped.m4a")}) {
        SCOPED_TRACE(relativePath);
        PendingImportCopies::Entry entry = *described;
        entry.relativePath = relativePath;
        entry.sha256 = sha256OfText(big_);
        PendingImportCopies::store(package,
                                   {support::makeLowercaseUUIDString(), {std::move(entry)}, {}});
        FileProjectRepository repository(parts_->library.root());
        repository.openLibraryProject({result.summary.id, std::nullopt}, {});
        DeferredImportCopies::shared().waitUntilIdle();
        EXPECT_TRUE(fs::is_empty(outside.path() / "Audio"));
        EXPECT_FALSE(fs::exists(parts_->library.root() / "escaped.m4a"));
        // One level above the library's root, in case the path is resolved one step too far.
        EXPECT_FALSE(fs::exists(package.parent_path().parent_path() / "escaped.m4a"));
        EXPECT_TRUE(fs::is_symlink(package / "Assets/Audio"));
        EXPECT_TRUE(parts_->stagingEntries().empty());
        // The record may be settled or left alone, so it is cleared for the next round either way;
        // fs::remove does not fail when the file is already gone.
        fs::remove(PendingImportCopies::file(package));
    }
}

// A damaged or hostile list of copies given up is never followed: a name that climbs out of the
// package or is absolute, a reason that is no text, or a record over its size makes the whole
// record prove nothing (left as it is, its copy not resumed); an unknown reason or a name given
// twice is read soundly and the copy still pending is finished.
TEST_F(DeferredProjectCopyImporterTest, AHostileListOfCopiesGivenUpIsNeverFollowed) {
    using scene::JSONArray;
    using scene::JSONObject;
    using scene::JSONValue;
    const ProjectCreationResult result =
        importer_->importProjectCopy(request("import-hostile"), {});
    DeferredImportCopies::shared().waitUntilIdle();
    const fs::path package = parts_->library.packagePath(result.summary.id);
    ASSERT_TRUE(fs::exists(package / kAudioPath));
    const mirel::testing::TemporaryDirectory outside;
    // A real file outside the package, named by one of the lists; its text is compared after every
    // case.
    const fs::path victim = outside.path() / "victim.m4a";
    RepositoryTestLibrary::writeText(victim, "not the project's");
    const auto described =
        PendingImportCopies::describedSource(source_.package() / kAudioPath, source_.package());
    ASSERT_TRUE(described.has_value());
    // The reason is a JSONValue and not a string, so that one case can put a number there.
    const auto givenUp = [](const std::string& relativePath, JSONValue reason) {
        return JSONValue(JSONObject{{"relativePath", relativePath}, {"reason", std::move(reason)}});
    };
    JSONArray tooMany;
    // Counts 60 bytes for an entry, although the shortest one already takes 68 when encoded
    // compactly. The finished list is therefore longer than kMaximumBytes.
    for (int index = 0; tooMany.size() * 60 < PendingImportCopies::kMaximumBytes; ++index) {
        tooMany.push_back(
            givenUp("Assets/Audio/given-up-" + std::to_string(index) + ".m4a", "sourceGone"));
    }
    // lands says whether opening the project finishes the pending copy, which happens only when
    // the record as a whole is accepted.
    struct Case {
        const char* name;
        JSONArray givenUp;
        bool lands;
    };
    const std::vector<Case> cases{
        {"climbs out", {givenUp("Assets/../../../victim.m4a", "sourceGone")}, false},
        {"absolute", {givenUp(victim.string(), "sourceGone")}, false},
        {"reason no text", {givenUp(kAudioPath, JSONValue::integer(7))}, false},
        {"too big", tooMany, false},
        {"unknown reason, named twice",
         {givenUp(kAudioPath, "../../victim.m4a"), givenUp(kAudioPath, "sourceGone"),
          givenUp("Assets/Audio/not-named.m4a", "sourceChanged")},
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Taken away before every case, so finding the file afterwards means that the pending copy
        // was resumed.
        fs::remove(package / kAudioPath);
        // This entry is valid in all the cases, so the list of copies given up is what decides
        // whether it is resumed.
        const JSONValue copy(JSONObject{
            {"relativePath", kAudioPath},
            {"source", described->source.string()},
            {"sourceRoot", described->sourceRoot.string()},
            {"byteCount", JSONValue::integer(described->byteCount)},
            {"sha256", sha256OfText(big_)},
            {"sourceModifiedNanoseconds", JSONValue::integer(described->sourceModifiedNanoseconds)},
        });
        // Encoded by hand because PendingImportCopies::store takes a typed record, which could not
        // carry a number as the reason.
        const std::string written = scene::LosslessJSONValueCodec::encode(
            JSONValue(JSONObject{{"version", JSONValue::integer(1)},
                                 {"holder", support::makeLowercaseUUIDString()},
                                 {"copies", JSONValue(JSONArray{copy})},
                                 {"givenUp", JSONValue(test.givenUp)}}),
            true);
        RepositoryTestLibrary::writeText(PendingImportCopies::file(package), written);
        FileProjectRepository(parts_->library.root())
            .openLibraryProject({result.summary.id, std::nullopt}, {});
        DeferredImportCopies::shared().waitUntilIdle();
        EXPECT_EQ(RepositoryTestLibrary::readText(victim), "not the project's");
        EXPECT_EQ(fs::exists(package / kAudioPath), test.lands);
        EXPECT_TRUE(parts_->stagingEntries().empty());
        if (test.lands) {
            EXPECT_EQ(RepositoryTestLibrary::readText(package / kAudioPath), big_);
            EXPECT_FALSE(fs::exists(PendingImportCopies::file(package)));
        } else {
            // The refused record has to stay byte for byte as written, neither repaired nor
            // removed.
            EXPECT_EQ(RepositoryTestLibrary::readText(PendingImportCopies::file(package)), written);
        }
        // Clears a record that was left in place, so the next case starts from the one it writes
        // itself.
        fs::remove(PendingImportCopies::file(package));
    }
}

}  // namespace
}  // namespace mirel::repository
