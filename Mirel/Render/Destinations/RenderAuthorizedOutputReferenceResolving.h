#pragma once

#include <filesystem>
#include <string>

namespace mirel::render {

// Turns a reference identifier issued when the user chose an output location back into that
// location, validated again against the file system.
class RenderAuthorizedOutputReferenceResolving {
public:
    virtual ~RenderAuthorizedOutputReferenceResolving() = default;
    // Throws ProjectOperationFailure ("permission_denied", "invalid_request_id") or a
    // file-system error.
    virtual std::filesystem::path resolveAuthorizedOutputReference(const std::string& id) = 0;
    // Forgets a reference no job needs any more. Never fails.
    virtual void releaseAuthorizedOutputReference(const std::string& id) noexcept = 0;
};

}  // namespace mirel::render
