#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {

// The only way documents enter or leave storage: bytes of "project.json" to a validated
// SceneDocument and back. Stateless. Failures are ProjectOperationFailure values (retryable false,
// project unchanged, no current revision), except that `validate` passes on the section checks'
// SceneDomainFailure values.
class SceneDocumentCodec {
public:
    // Which kind of document is expected, by its project identifier prefix.
    enum class IdentityContext {
        libraryProject,   // "project_": every read and write of the project library
        templateProject,  // "template_project_": templates shipped with or downloaded for the app
    };

    static constexpr std::size_t kMaximumDocumentBytes = 67108864;  // 64 MiB

    // Reading reports exactly three outcomes: too large, unsupported schema ("unsupported_format")
    // and unreadable ("project_unreadable", every other parse, decode or validation failure).
    SceneDocument decode(std::string_view bytes,
                         IdentityContext identityContext = IdentityContext::libraryProject) const;
    // Schema, identity, name, canvas, then every typed section, stopping at the first failure.
    void validate(const SceneDocument& document, IdentityContext identityContext) const;
    // Validates as a library project, then writes pretty UTF-8 JSON with sorted keys and every
    // number as it was read. Deterministic: the same document always gives the same bytes.
    std::string encode(const SceneDocument& document) const;

    static bool accepts(IdentityContext identityContext, std::string_view projectID);
};

}  // namespace mirel::scene
