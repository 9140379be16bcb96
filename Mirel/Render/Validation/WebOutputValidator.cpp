/*
 * Reads a staged web animation back and checks that its structure matches what was exported. The
 * file is opened once and its size tested before its content is read; then the whole text is
 * loaded, decoded as JSON and compared with the expected frame count. The checks run inside the
 * shared error wrapper, which turns unexpected errors into the web failure.
 */
#include "Mirel/Render/Validation/WebOutputValidator.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "Mirel/Render/Validation/OutputValidationSupport.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::WebOutputValidator {
namespace {

// Returns exactly `size` bytes or throws. One read may deliver fewer bytes than asked, so the loop
// moves `offset` on by what arrived.
std::string readAll(int descriptor, std::int64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + offset, bytes.size() - offset);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended early, so it shrank after its size was taken.
        if (count <= 0) {
            throw failure();
        }
        offset += static_cast<std::size_t>(count);
    }
    char extra = 0;
    if (::read(descriptor, &extra, 1) != 0) {  // the file grew while it was read
        throw failure();
    }
    return bytes;
}

// A missing key and a value that is not an array both count as a mismatch.
bool isArrayOf(const scene::JSONObject& document, std::string_view key, std::int64_t count) {
    const scene::JSONValue* member = document.find(key);
    return member != nullptr && member->array() != nullptr &&
           static_cast<std::int64_t>(member->array()->size()) == count;
}

void validateArtifactContents(const std::filesystem::path& file, std::int64_t expectedByteCount,
                              std::int64_t expectedFrameCount, std::stop_token stop) {
    support::throwIfCancelled(stop);
    std::int64_t size = 0;
    const support::FileDescriptor descriptor =
        OutputValidationSupport::openNonEmptyRegularFile(file, &size);
    // Must come before readAll, which allocates the whole size at once: 16,777,216 bytes still
    // pass, one more is refused.
    if (!descriptor || size != expectedByteCount || expectedFrameCount <= 0 ||
        expectedByteCount > kMaximumParsedByteCount) {
        throw failure();
    }
    const scene::JSONValue value =
        scene::LosslessJSONValueCodec::decode(readAll(descriptor.get(), size));
    const scene::JSONObject* document = value.object();
    // For an export of 3 frames, "assets" and "layers" must hold 3 items each and "op" must be 3.
    if (document == nullptr || !isArrayOf(*document, "assets", expectedFrameCount) ||
        !isArrayOf(*document, "layers", expectedFrameCount)) {
        throw failure();
    }
    const scene::JSONValue* op = document->find("op");
    if (op == nullptr || op->int64Value() != expectedFrameCount) {
        throw failure();
    }
    support::throwIfCancelled(stop);
}

}  // namespace

scene::ProjectOperationFailure failure() {
    return OutputValidationSupport::integrityFailure("workspace.export.webEncodingFailure");
}

void validateArtifact(const std::filesystem::path& file, std::int64_t expectedByteCount,
                      std::int64_t expectedFrameCount, std::stop_token stop) {
    OutputValidationSupport::runValidation(
        [&] { validateArtifactContents(file, expectedByteCount, expectedFrameCount, stop); },
        failure);
}

}  // namespace mirel::render::WebOutputValidator
