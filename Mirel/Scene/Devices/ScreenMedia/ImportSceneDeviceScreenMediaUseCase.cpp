/*
 * Imports a local image or video onto one screen slot. Execution checks the request and asks the
 * importer for a stored result of the same transaction; only without one does it consult the
 * catalog, inspect the file and build the settings and target. The importer then calls back with
 * its commit, which is compared with that target and turned into JSON. Replayed and fresh output
 * both go through the same decoding and validation against the request before they are returned.
 */
#include "Mirel/Scene/Devices/ScreenMedia/ImportSceneDeviceScreenMediaUseCase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/Common/SceneAssetStorage.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/Devices/ScreenMedia/SceneDeviceScreenOrientationResolver.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommand.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImporting.h"
#include "Mirel/Scene/MediaImport/SceneDeviceScreenMediaInspecting.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::scene {

namespace {

namespace fs = std::filesystem;
using Code = ProjectOperationFailure::Code;

constexpr std::size_t kMaximumPathBytes = 4096;
constexpr int kMaximumPixelSide = 16'384;
// One step of the 1/600 s grid and one day, the same bounds that the trim range validator uses.
constexpr double kShortestVideoSeconds = 1.0 / 600;
constexpr double kLongestVideoSeconds = 86'400;
// 512 MiB for an image and 8 GiB for a video; the second does not fit 32 bits.
constexpr std::int64_t kMaximumImageBytes = 536'870'912;
constexpr std::int64_t kMaximumVideoBytes = 8'589'934'592;
constexpr std::size_t kMaximumWarnings = 64;
constexpr std::string_view kAssetPrefix = "asset_screen_";
constexpr std::size_t kScreenMediaAssetDigestBytes = 20;

// Gives 0 to 15 for a hexadecimal digit in either letter case and -1 for any other character. URL
// escapes and digest text are both checked with it.
int digestHexValue(char character) {
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (character >= 'a' && character <= 'f') {
        return character - 'a' + 10;
    }
    if (character >= 'A' && character <= 'F') {
        return character - 'A' + 10;
    }
    return -1;
}

// The decoded path of a "file:" URL with an empty or "localhost" host; nothing for any other URL,
// a malformed escape or a decoded NUL.
std::optional<std::string> filePath(std::string_view url) {
    constexpr std::string_view kScheme = "file:";
    // Lowers only the URL's character, so "FILE:" matches as well. The cast matters because
    // tolower is undefined for a negative char other than EOF.
    if (url.size() < kScheme.size() ||
        !std::equal(kScheme.begin(), kScheme.end(), url.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(kScheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t pathStart = std::min(rest.find('/'), rest.size());
        const std::string_view host = rest.substr(0, pathStart);
        if (!host.empty() && host != "localhost") {
            return std::nullopt;
        }
        rest.remove_prefix(pathStart);
    } else if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    // Cut before decoding, so an escaped "%23" or "%3F" stays in the file name as "#" or "?",
    // while a bare one ends the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string decoded;
    decoded.reserve(rest.size());
    for (std::size_t index = 0; index < rest.size(); ++index) {
        if (rest[index] != '%') {
            decoded.push_back(rest[index]);
            continue;
        }
        // Both digits have to lie within the text. In "/a%2" the percent sign is at index 2, and 2
        // + 2 reaches the size of 4, so the URL is refused.
        if (index + 2 >= rest.size() || digestHexValue(rest[index + 1]) < 0 ||
            digestHexValue(rest[index + 2]) < 0) {
            return std::nullopt;
        }
        // For "%20" this is 2 * 16 + 0 = 32, a space. Values above 127 are kept as raw bytes, so
        // escaped UTF-8 comes out as UTF-8.
        const char byte = static_cast<char>(digestHexValue(rest[index + 1]) * 16 +
                                            digestHexValue(rest[index + 2]));
        // A NUL would end the path early wherever it is handled as a C string.
        if (byte == '\0') {
            return std::nullopt;
        }
        decoded.push_back(byte);
        // Passes over the two digits; the loop's own increment passes over the percent sign.
        index += 2;
    }
    return decoded;
}

// The standardized local path of the request's source, or the unsupported-source failure.
fs::path sourcePath(const ImportSceneDeviceScreenMediaRequest& request) {
    const std::optional<std::string> path = filePath(request.sourceURL);
    // The length limit applies to the decoded path, where an escape counts as one byte. The
    // largest possible revision is refused here too, because a commit built on it would need a
    // revision one higher.
    if (!path || path->empty() || path->size() > kMaximumPathBytes ||
        request.expectedRevision >= std::numeric_limits<std::int64_t>::max()) {
        throw ImportSceneDeviceScreenMediaUseCase::unsupportedSourceFailure();
    }
    // Works on the text alone, without touching the disk: "/a/../b.png" becomes "/b.png", and
    // symbolic links are not resolved.
    return fs::path(*path).lexically_normal();
}

// Judges what the inspector measured. A video also needs a finite duration within the limits, so a
// missing one makes it unusable; for an image the duration is not looked at.
bool isUsable(const SceneDeviceScreenMediaMetadata& metadata, SceneBackgroundMediaKind kind) {
    const auto inRange = [](int side) { return side >= 1 && side <= kMaximumPixelSide; };
    if (!inRange(metadata.pixelWidth) || !inRange(metadata.pixelHeight)) {
        return false;
    }
    if (kind != SceneBackgroundMediaKind::video) {
        return true;
    }
    return metadata.durationSeconds && std::isfinite(*metadata.durationSeconds) &&
           *metadata.durationSeconds >= kShortestVideoSeconds &&
           *metadata.durationSeconds <= kLongestVideoSeconds;
}

// For a video the requested playback or a loop from the start; nothing for an image.
std::optional<SceneBackgroundVideoPlayback> playbackFor(
    const ImportSceneDeviceScreenMediaRequest& request) {
    if (request.kind != SceneBackgroundMediaKind::video) {
        return std::nullopt;
    }
    // The settings and the result check both take their playback from here, so they agree on the
    // default when a video request leaves it out.
    return request.videoPlayback.value_or(SceneBackgroundVideoPlayback{true, 0, 0});
}

SceneDomainFailure lateStartFailure() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDevice,
                              "A device screen video must begin at the start of the project "
                              "timeline.",
                              false, true, std::nullopt,
                              "Reload the device and choose its screen again.");
}

// The length is tested first, which keeps the iterator offset past the prefix inside the text.
bool isDigest(std::string_view text) {
    return text.size() == kDigestPrefix.size() + 64 && text.starts_with(kDigestPrefix) &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(kDigestPrefix.size()), text.end(),
                       [](char character) { return digestHexValue(character) >= 0; });
}

// The replay lookup and the import itself receive this same transaction, with the whole request in
// JSON form as its intent.
SceneMutationIntentTransactionRequest transactionRequest(
    const ImportSceneDeviceScreenMediaRequest& request) {
    SceneMutationIntentTransactionRequest transaction;
    transaction.key = {request.projectID, ImportSceneDeviceScreenMediaUseCase::kContractIdentifier,
                       SceneMutationContract::kContractMajor, request.requestID};
    transaction.expectedRevision = request.expectedRevision;
    transaction.author = request.author;
    transaction.intent = request.toJSON();
    return transaction;
}

// Whether a revision an import was built on answers the request's expected one.
bool answersExpectedRevision(std::int64_t previousRevision, std::int64_t expectedRevision,
                             bool landsOnNewerRevision) {
    // With 7 expected, 7 is accepted, 9 only when landing on a newer revision is allowed, and 6 in
    // neither case.
    return previousRevision == expectedRevision ||
           (landsOnNewerRevision && previousRevision > expectedRevision);
}

ImportSceneDeviceScreenMediaResult decodedOutput(const JSONValue& output,
                                                 const ImportSceneDeviceScreenMediaRequest& request,
                                                 bool landsOnNewerRevision) {
    ImportSceneDeviceScreenMediaResult result;
    // Undecodable output is reported as an invalid commit. The project is not claimed to be
    // unchanged, since this output comes from an import that has already been committed.
    try {
        result = ImportSceneDeviceScreenMediaResult::fromJSON(output);
    } catch (const JSONDecodingFailure&) {
        throw ImportSceneDeviceScreenMediaUseCase::invalidCommitFailure(false);
    }
    ImportSceneDeviceScreenMediaUseCase::validateResult(result, request, landsOnNewerRevision);
    return result;
}

}  // namespace

// None of the three collaborators is owned, so they have to outlive the use case. A null catalog
// validator leaves out the slot check.
ImportSceneDeviceScreenMediaUseCase::ImportSceneDeviceScreenMediaUseCase(
    SceneBackgroundMediaImporting& importer, const SceneDeviceScreenMediaInspecting& inspector,
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator)
    : importer_(importer), inspector_(inspector), catalogValidator_(catalogValidator) {}

ProjectOperationFailure ImportSceneDeviceScreenMediaUseCase::unsupportedSourceFailure() {
    return ProjectOperationFailure(
        Code::unsupportedFormat, "The device screen source is not a supported local media file.",
        false, true, std::nullopt, "Drop a readable image or video file.");
}

// The argument says whether the failure may claim that the project was left unchanged. The commit
// check passes true; the result checks pass false because they also run on output that is already
// committed.
ProjectOperationFailure ImportSceneDeviceScreenMediaUseCase::invalidCommitFailure(
    bool projectUnchanged) {
    return ProjectOperationFailure(
        Code::internalError, "The screen media import returned an invalid commit.", true,
        projectUnchanged, std::nullopt, "Reload the project and retry the import.");
}

// Derives the ID from the project, contract, major version and request, so repeating a request
// gives the same asset ID. The 0x1F separator keeps neighbouring parts apart: "1" before "23" and
// "12" before "3" would otherwise join into the same text. Changing the parts, their order or the
// separator changes the ID of every request.
std::string ImportSceneDeviceScreenMediaUseCase::assetID(const std::string& projectID,
                                                         const std::string& requestID) {
    std::string joined = projectID;
    for (const std::string& part :
         {std::string(kContractIdentifier), std::to_string(SceneMutationContract::kContractMajor),
          requestID}) {
        joined.push_back('\x1F');
        joined += part;
    }
    const support::SHA256Digest digest = support::sha256(joined);
    // 20 digest bytes make 40 hexadecimal digits, so with the 13 characters of the prefix the ID
    // is 53 long.
    return std::string(kAssetPrefix) +
           support::hexString(digest).substr(0, kScreenMediaAssetDigestBytes * 2);
}

// Compares the importer's commit with the request and the target built for it, in three stages:
// the commit's own fields, the asset record in its document and, for a changed commit, the
// presentation stored on the device.
void ImportSceneDeviceScreenMediaUseCase::validateCommit(
    const SceneBackgroundMediaImportCommit& commit,
    const ImportSceneDeviceScreenMediaRequest& request, const SceneDeviceScreenTarget& target,
    bool landsOnNewerRevision) {
    const auto invalid = [] { return invalidCommitFailure(true); };
    // Comes first because the media is dereferenced from here on.
    if (!target.presentation.media) {
        throw invalid();
    }
    const auto asset = SceneBackgroundAssetProjection::record(
        target.presentation.media->reference.assetID, commit.document);
    // The test against the largest revision has to precede the one that adds 1, which would
    // overflow. The document may be newer than the commit at this stage.
    if (commit.projectID != request.projectID ||
        !answersExpectedRevision(commit.previousRevision, request.expectedRevision,
                                 landsOnNewerRevision) ||
        commit.operationID != request.requestID ||
        commit.destination != SceneProjectMediaDestination::screen || !commit.screenTarget ||
        *commit.screenTarget != target || commit.settings != *target.presentation.media ||
        commit.previousRevision == std::numeric_limits<std::int64_t>::max() ||
        commit.revision != commit.previousRevision + 1 || commit.importedByteCount < 1 ||
        !commit.sha256.starts_with(kDigestPrefix) || commit.sha256.size() != 71 ||
        commit.document.revision < commit.revision) {
        throw invalid();
    }
    if (!asset || asset->destination != SceneProjectMediaDestination::screen ||
        !asset->screenTarget || *asset->screenTarget != target) {
        throw invalid();
    }
    // Without a change the document may be at a later revision than the commit, so its slot is not
    // compared. A changed commit has to come with the document at exactly its own revision.
    if (!commit.changed) {
        return;
    }
    if (commit.document.revision != commit.revision) {
        throw invalid();
    }
    const std::vector<SceneDeviceInstance> devices =
        SceneDeviceProjection::devices(commit.document);
    const auto instance = std::find_if(
        devices.begin(), devices.end(),
        [&](const SceneDeviceInstance& device) { return device.id == target.instanceID; });
    // The instance has to exist and still be the expected device, as a matching instance ID alone
    // does not show which device it is.
    if (instance == devices.end() || instance->deviceID != target.expectedDeviceID) {
        throw invalid();
    }
    const auto stored = instance->screenPresentations.find(target.screenSlotID);
    if (stored == instance->screenPresentations.end() || stored->second != target.presentation) {
        throw invalid();
    }
}

// Checks a result against the request alone, because a replayed one arrives without a fresh
// inspection or target. Values that depend on the file are derived again from the result itself:
// the orientation is resolved from its pixel size and has to equal the one in its target.
void ImportSceneDeviceScreenMediaUseCase::validateResult(
    const ImportSceneDeviceScreenMediaResult& result,
    const ImportSceneDeviceScreenMediaRequest& request, bool landsOnNewerRevision) {
    const SceneDeviceScreenTarget& target = result.target;
    const std::optional<SceneBackgroundMediaSettings>& media = target.presentation.media;
    const auto inRange = [](int side) { return side >= 1 && side <= kMaximumPixelSide; };
    // The order of the conditions matters. The previous revision is known to be below the maximum
    // before 1 is added, and the media is known to be present before it is dereferenced.
    const bool valid = result.projectID == request.projectID &&
                       result.requestID == request.requestID &&
                       answersExpectedRevision(result.previousRevision, request.expectedRevision,
                                               landsOnNewerRevision) &&
                       result.previousRevision < std::numeric_limits<std::int64_t>::max() &&
                       result.revision == result.previousRevision + 1 && result.changed &&
                       target.instanceID == request.targetInstanceID &&
                       target.expectedDeviceID == request.expectedDeviceID &&
                       target.screenSlotID == request.screenSlotID &&
                       target.presentation.orientation ==
                           SceneDeviceScreenOrientationResolver::resolvedOrientation(
                               request.orientationPolicy, request.automaticFallbackOrientation,
                               result.pixelWidth, result.pixelHeight) &&
                       media && media->reference.kind == request.kind &&
                       media->reference.origin == SceneBackgroundMediaOrigin::importedFile &&
                       media->presentation == request.mediaPresentation &&
                       media->videoPlayback == playbackFor(request) && inRange(result.pixelWidth) &&
                       inRange(result.pixelHeight) && result.importedByteCount >= 1 &&
                       result.importedByteCount <= (request.kind == SceneBackgroundMediaKind::video
                                                        ? kMaximumVideoBytes
                                                        : kMaximumImageBytes) &&
                       isDigest(result.sha256) && result.warnings.size() <= kMaximumWarnings;
    if (!valid) {
        throw invalidCommitFailure(false);
    }
}

ImportSceneDeviceScreenMediaResult ImportSceneDeviceScreenMediaUseCase::execute(
    const ImportSceneDeviceScreenMediaRequest& request, std::stop_token stop) const {
    using namespace SceneDeviceMutationExecutor;
    validateRequest(request.projectID, request.expectedRevision, request.requestID);
    return mappingFailures([&] {
        SceneDeviceScreenValidator::validateIdentifier(request.targetInstanceID);
        SceneDeviceScreenValidator::validateIdentifier(request.expectedDeviceID);
        SceneDeviceScreenValidator::validateIdentifier(request.screenSlotID);
        // Negative zero compares equal to zero.
        if (request.kind == SceneBackgroundMediaKind::video && request.videoPlayback &&
            request.videoPlayback->timelineStartSeconds != 0) {
            throw lateStartFailure();
        }
        // Only the URL's text has been examined so far; the file is first looked at by the
        // inspector, after the replay lookup.
        const fs::path source = sourcePath(request);
        // Inside a landing scope the import may be built on a newer revision than expected.
        const bool lands = SceneMutationLanding::current() != nullptr;

        const SceneMutationIntentTransactionRequest transaction = transactionRequest(request);
        // Comes before the catalog and the inspection, so a repeated request gets its stored
        // result even if the slot is refused by now or the file has gone.
        if (const auto replayed = importer_.replaySceneBackgroundMediaImport(transaction, stop)) {
            return decodedOutput(replayed->output, request, lands);
        }

        checkCancellation(stop);
        // A refusal can be thrown directly here, since a stored result would already have been
        // returned above.
        if (catalogValidator_ != nullptr) {
            catalogValidator_->validateScreenSlot(request.screenSlotID, request.expectedDeviceID,
                                                  stop);
        }
        checkCancellation(stop);

        const SceneDeviceScreenMediaMetadata metadata =
            inspector_.inspectSceneDeviceScreenMedia(source, request.kind, stop);
        if (!isUsable(metadata, request.kind)) {
            throw unsupportedSourceFailure();
        }

        SceneBackgroundMediaSettings settings;
        settings.reference = {assetID(request.projectID, request.requestID), request.kind,
                              SceneBackgroundMediaOrigin::importedFile};
        settings.presentation = request.mediaPresentation;
        settings.videoPlayback = playbackFor(request);
        // The validated settings replace the draft before they are copied. The target and the
        // command both have to carry this same value, as the commit check compares the commit's
        // settings with the target's media.
        settings = SceneBackgroundMediaValidator::validated(settings);

        SceneDeviceScreenTarget target;
        target.instanceID = request.targetInstanceID;
        target.expectedDeviceID = request.expectedDeviceID;
        target.screenSlotID = request.screenSlotID;
        target.presentation.orientation = SceneDeviceScreenOrientationResolver::resolvedOrientation(
            request.orientationPolicy, request.automaticFallbackOrientation, metadata.pixelWidth,
            metadata.pixelHeight);
        target.presentation.orientationPolicy = request.orientationPolicy;
        // Set from the metadata whatever the policy is, whereas the orientation above follows the
        // policy and the fallback.
        target.presentation.automaticOrientation =
            SceneDeviceScreenOrientationResolver::automaticOrientation(metadata);
        target.presentation.media = settings;
        target.presentation.videoAudioVolume = 1.0;
        SceneDeviceScreenValidator::validateIdentifier(target.instanceID);
        SceneDeviceScreenValidator::validateIdentifier(target.expectedDeviceID);
        SceneDeviceScreenValidator::validateIdentifier(target.screenSlotID);
        SceneDeviceScreenValidator::validated(target.presentation);
        checkCancellation(stop);

        SceneBackgroundMediaImportCommand command;
        command.projectID = request.projectID;
        command.expectedRevision = request.expectedRevision;
        command.operationID = request.requestID;
        command.author = request.author;
        command.sourceURL = source;
        command.settings = settings;
        command.destination = SceneProjectMediaDestination::screen;
        command.screenTarget = target;

        // The callback refers to the request, target, metadata and landing flag by reference, so
        // it may run only during this call. The JSON it returns is the output that is decoded
        // below.
        const SceneBackgroundMediaImportTransactionCommit committed =
            importer_.importSceneBackgroundMedia(
                command, transaction,
                [&](const SceneBackgroundMediaImportCommit& commit) {
                    validateCommit(commit, request, target, lands);
                    ImportSceneDeviceScreenMediaResult result;
                    copySceneImportCommitFields(commit, result);
                    result.target = target;
                    result.pixelWidth = metadata.pixelWidth;
                    result.pixelHeight = metadata.pixelHeight;
                    result.importedByteCount = commit.importedByteCount;
                    result.sha256 = commit.sha256;
                    // Checked before it is handed over, so a result that does not answer the
                    // request is thrown out here instead of becoming the transaction's output.
                    validateResult(result, request, lands);
                    return result.toJSON();
                },
                stop);
        return decodedOutput(committed.output, request, lands);
    });
}

}  // namespace mirel::scene
