/*
 * Checks a clip's kind and schema version as one condition, so a wrong kind is also reported at
 * "schemaVersion".
 */
#include "Mirel/Scene/Clips/SceneClipJSON.h"

#include <string>

namespace mirel::scene {

void requireClipKindAndVersion(const JSONRecordReader& reader, std::string_view kind,
                               std::string_view unsupportedDescription) {
    // Both are read before either is compared, so an unreadable version is reported ahead of a
    // wrong kind.
    const std::string storedKind = reader.string("kind");
    const std::int64_t storedVersion = reader.int64("schemaVersion");
    if (storedKind != kind || storedVersion != 1) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor("schemaVersion"),
                                  std::string(unsupportedDescription));
    }
}

}  // namespace mirel::scene
