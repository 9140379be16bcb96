/*
 * Sets up project packages on disk for tests and reads them back, using plain file streams and the
 * document codec instead of the repository. A test can therefore prepare or inspect a package
 * without the code under test taking part. The import helpers at the end do the opposite: they
 * build a command with its matching request and send both through a real repository. Between the
 * two, one function writes a prepared receipt straight into the journal, so recovery can be tested
 * without killing an import.
 */
#include "Repository/RepositoryTestLibrary.h"

#include <fstream>
#include <sstream>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommand.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::repository::testing {

namespace fs = std::filesystem;

// `root_` is derived from `temporary_`, so `temporary_` must stay declared before it in the class.
RepositoryTestLibrary::RepositoryTestLibrary() : root_(temporary_.path() / "Library") {
    fs::create_directories(root_);
    fs::create_directories(outside());
}

fs::path RepositoryTestLibrary::outside() const {
    return temporary_.path() / "Outside";
}

scene::SceneDocument RepositoryTestLibrary::document(const std::string& projectID,
                                                     std::int64_t revision,
                                                     const std::string& name) {
    // The fixture is read and decoded anew on each call, so callers may change their document
    // freely; all but the three fields set below stays as in the fixture.
    scene::SceneDocument document = scene::SceneDocumentCodec().decode(
        mirel::testing::readFixture("Scene/Document/minimal.json"));
    document.projectID = projectID;
    document.revision = revision;
    document.metadata.name = name;
    return document;
}

fs::path RepositoryTestLibrary::addPackage(const scene::SceneDocument& document) const {
    const fs::path package = packagePath(document.projectID);
    // Creates the package folder along with "Assets". Adding the same project again keeps its
    // existing assets and replaces only project.json.
    fs::create_directories(package / "Assets");
    writeText(package / "project.json", scene::SceneDocumentCodec().encode(document));
    return package;
}

fs::path RepositoryTestLibrary::addPackage(const std::string& projectID,
                                           std::int64_t revision) const {
    return addPackage(document(projectID, revision));
}

fs::path RepositoryTestLibrary::packagePath(const std::string& projectID) const {
    return root_ / (projectID + ".mirel");
}

scene::SceneDocument RepositoryTestLibrary::documentOnDisk(const std::string& projectID) const {
    return scene::SceneDocumentCodec().decode(readText(packagePath(projectID) / "project.json"));
}

// A file that cannot be opened reads as empty text, with no exception. Binary mode keeps the bytes
// exactly as stored.
std::string RepositoryTestLibrary::readText(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Replaces the whole content, but creates no parent folders: they must exist already. The stream
// closes on return, so a read that follows sees the full text.
void RepositoryTestLibrary::writeText(const fs::path& file, const std::string& text) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << text;
}

// Writes only the receipt, not the staging file it names. A test that wants the staged copy
// present has to create it, with the four bytes "data" to match the size and digest below.
void writePendingMediaReceipt(const fs::path& package, const std::string& stagingName) {
    const std::string projectID = "project_pending";
    SceneMutationMediaRecoveryDescriptor descriptor;
    descriptor.stagingRelativePath = ".transactions/scene-v1/media-staging/" + stagingName;
    descriptor.finalRelativePath = "Assets/Backgrounds/asset_pending.png";
    descriptor.byteCount = 4;
    // The descriptor's digest carries a "sha256:" prefix, while the receipt's fingerprints below
    // are bare hex.
    descriptor.sha256 = "sha256:" + support::sha256Hex("data");
    descriptor.contentTypeIdentifier = "public.png";

    SceneMutationTransactionReceipt receipt;
    receipt.state = SceneMutationReceiptState::prepared;
    receipt.key = {projectID, "mirel.scene.background.import_media", 1, "import-pending"};
    receipt.requestFingerprint = support::sha256Hex("request");
    receipt.previousDocumentFingerprint = support::sha256Hex("previous");
    receipt.committedDocumentFingerprint = support::sha256Hex("committed");
    // Project, operation and request identifier repeat those of the key, so keep both in step when
    // changing either. The fixed time makes the receipt the same on every run.
    receipt.result = {projectID,
                      "mirel.scene.background.import_media",
                      1,
                      0,
                      1,
                      "import-pending",
                      true,
                      1,
                      std::chrono::system_clock::time_point(std::chrono::seconds(1714557600))};
    receipt.responsePayload = R"({"revision":1})";
    // Computed from the payload just stored, so a changed payload keeps a matching fingerprint.
    receipt.responsePayloadFingerprint = support::sha256Hex(receipt.responsePayload);
    receipt.mediaRecovery = descriptor.toJSON();
    // Revision 1 agrees with the revision in the response payload.
    receipt.preparedDocument = RepositoryTestLibrary::document(projectID, 1);
    SceneMutationTransactionReceiptStore(package).writePrepared(receipt);
}

scene::SceneDocument importBackgroundImage(FileProjectRepository& repository,
                                           const std::string& projectID, std::int64_t revision,
                                           const fs::path& source, const std::string& assetID) {
    return importBackgroundMedia(repository, projectID, revision, source, assetID,
                                 scene::SceneBackgroundMediaKind::image);
}

// The command and the request describe the same import twice, so project, revision and identifier
// must agree in both. Failures thrown by the repository pass through to the caller; tests with
// competing writers catch them and go on.
scene::SceneDocument importBackgroundMedia(FileProjectRepository& repository,
                                           const std::string& projectID, std::int64_t revision,
                                           const fs::path& source, const std::string& assetID,
                                           scene::SceneBackgroundMediaKind kind) {
    scene::SceneBackgroundMediaImportCommand command;
    command.projectID = projectID;
    command.expectedRevision = revision;
    command.operationID = assetID;
    command.sourceURL = source;
    command.settings.reference = {assetID, kind, scene::SceneBackgroundMediaOrigin::importedFile};
    // Only a video gets playback settings, with their default values; for an image the field is
    // left as the command created it.
    if (kind == scene::SceneBackgroundMediaKind::video) {
        command.settings.videoPlayback = scene::SceneBackgroundVideoPlayback{};
    }
    scene::SceneMutationIntentTransactionRequest request;
    // `assetID` also serves as the request identifier and the intent, so a test that wants a
    // separate import passes a new one.
    request.key = {projectID, "mirel.scene.background.import_media", 1, assetID};
    request.expectedRevision = revision;
    request.intent = scene::JSONValue(assetID);
    // The callback builds the response from the digest of the committed media; only the document
    // of the result is handed back.
    return repository
        .importSceneBackgroundMedia(
            command, request, [](const auto& commit) { return scene::JSONValue(commit.sha256); },
            {})
        .document;
}

}  // namespace mirel::repository::testing
