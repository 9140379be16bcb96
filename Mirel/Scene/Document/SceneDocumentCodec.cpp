/*
 * Turns stored project bytes into a checked SceneDocument and back. On reading, the size limit
 * comes first, then parsing, then the schema version, then the typed conversion, and last
 * `validate`; on writing, `validate` runs before any JSON is produced and the size is checked on
 * the finished bytes. Both directions share `validate`, so a document this codec writes has met
 * the same rules that reading applies to a library project. The small builder functions at the top
 * give each kind of refusal one fixed code, message and suggested action.
 */
#include "Mirel/Scene/Document/SceneDocumentCodec.h"

#include <optional>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceSettings.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneProjectIdentity.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"

namespace mirel::scene {

namespace {

using Code = ProjectOperationFailure::Code;

constexpr std::string_view kChooseValidPackage = "Choose a valid Mirel project package.";

// Shared by the failure builders below: each result is marked as not retryable, with the project
// unchanged and no current revision, so the builders differ only in code, message and suggested
// action.
ProjectOperationFailure codecFailure(Code code, std::string_view message,
                                     std::string_view suggestedAction) {
    return ProjectOperationFailure(code, std::string(message), /*retryable=*/false,
                                   /*projectUnchanged=*/true, std::nullopt,
                                   std::string(suggestedAction));
}

ProjectOperationFailure documentTooLarge() {
    return codecFailure(Code::projectUnreadable,
                        "The project document exceeds Mirel's supported size.",
                        kChooseValidPackage);
}

ProjectOperationFailure unsupportedSchema() {
    return codecFailure(Code::unsupportedFormat,
                        "The project uses an unsupported SceneDocument schema.",
                        kChooseValidPackage);
}

ProjectOperationFailure invalidIdentity() {
    return codecFailure(Code::projectUnreadable, "The project identity is invalid.",
                        kChooseValidPackage);
}

ProjectOperationFailure malformedDocument() {
    return codecFailure(Code::projectUnreadable,
                        "The project document is malformed or unsupported.", kChooseValidPackage);
}

ProjectOperationFailure updateTooLarge() {
    return codecFailure(Code::projectUnreadable,
                        "The project update exceeds Mirel's supported size.",
                        "Remove oversized scene data and try again.");
}

ProjectOperationFailure unencodableDocument() {
    return codecFailure(Code::internalError, "The project document could not be encoded.",
                        "Close and reopen the project.");
}

// Reads only the schema version, so a newer format is refused before its content is read.
SceneDocument::SchemaVersion decodeSchemaEnvelope(const JSONValue& root) {
    const JSONRecordReader reader(root);
    return SceneDocument::SchemaVersion::fromJSON(reader.value(kSchemaVersionKey),
                                                  reader.pathFor(kSchemaVersionKey));
}

// The values these projections return are dropped; they are called for the exceptions they throw
// when a section cannot be read. The first throw ends the run, so the order decides which of
// several bad sections is reported: devices come before appearance, and clip animations come last.
void validateSections(const SceneDocument& document) {
    SceneDeviceProjection::devices(document);
    SceneDeviceAppearanceProjection::settings(document);
    SceneEnvironmentProjection::settings(document);
    SceneDirectionalLabelProjection::settings(document);
    SceneBackgroundAssetProjection::validateReferences(
        SceneBackgroundProjection::settings(document), document);
    SceneAnimationClipValidator::validateDocumentAnimations(document);
}

}  // namespace

bool SceneDocumentCodec::accepts(IdentityContext identityContext, std::string_view projectID) {
    switch (identityContext) {
        case IdentityContext::libraryProject:
            return SceneProjectIdentity::isValidLibraryProjectID(projectID);
        case IdentityContext::templateProject:
            return SceneProjectIdentity::isValidTemplateProjectID(projectID);
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; it matches no
    // prefix rule and is refused.
    return false;
}

SceneDocument SceneDocumentCodec::decode(std::string_view bytes,
                                         IdentityContext identityContext) const {
    // Checked before parsing, so oversized input costs no parse, and outside the try block, so the
    // handlers below cannot turn this failure into the malformed one. Exactly 67108864 bytes still
    // passes.
    if (bytes.size() > kMaximumDocumentBytes) {
        throw documentTooLarge();
    }
    try {
        const JSONValue root = LosslessJSONValueCodec::decode(bytes);
        // Must come before fromJSON: a document in an unsupported schema may not fit the typed
        // model, and would then be reported as malformed instead of unsupported.
        if (!decodeSchemaEnvelope(root).isSupported()) {
            throw unsupportedSchema();
        }
        SceneDocument document = SceneDocument::fromJSON(root);
        validate(document, identityContext);
        return document;
    } catch (const ProjectOperationFailure& failure) {
        // The unsupported format failure keeps its own code and message. Others are replaced: an
        // identity failure from `validate`, for instance, reaches the caller as the malformed
        // document failure.
        if (failure.code == Code::unsupportedFormat) {
            throw;
        }
        throw malformedDocument();
    } catch (...) {
        // Every other failure of parsing, decoding or validating means the file cannot be used.
        throw malformedDocument();
    }
}

void SceneDocumentCodec::validate(const SceneDocument& document,
                                  IdentityContext identityContext) const {
    // Already settled when called from `decode`, but `encode` and direct callers bring documents
    // that have not been through the envelope check.
    if (!document.schemaVersion.isSupported()) {
        throw unsupportedSchema();
    }
    // Revision 0 is accepted and -1 is refused. Both conditions give the same failure, so the
    // caller cannot tell a bad identifier from a bad revision.
    if (!accepts(identityContext, document.projectID) || document.revision < 0) {
        throw invalidIdentity();
    }
    ProjectRequestValidator::validatedName(document.metadata.name);
    ProjectRequestValidator::validateCanvas(document.canvas);
    validateSections(document);
}

std::string SceneDocumentCodec::encode(const SceneDocument& document) const {
    try {
        // Writing is limited to library projects: a "template_project_" identifier does not start
        // with "project_" and is refused here. Section failures are converted to
        // ProjectOperationFailure, while failures that `validate` raises in that type pass through
        // as they are.
        validate(document, IdentityContext::libraryProject);
    } catch (const SceneDomainFailure& failure) {
        throw ProjectOperationFailure(failure);
    }
    std::string bytes;
    try {
        bytes = LosslessJSONValueCodec::encode(document.toJSON(), /*prettyPrinted=*/true);
    } catch (const JSONEncodingFailure&) {
        // A tree value that JSON cannot hold (a non-finite number, a broken raw number token).
        throw unencodableDocument();
    }
    // The length is known only once the text is written. Pretty printing adds whitespace, so a
    // compact file read just under the limit can exceed it here.
    if (bytes.size() > kMaximumDocumentBytes) {
        throw updateTooLarge();
    }
    return bytes;
}

}  // namespace mirel::scene
