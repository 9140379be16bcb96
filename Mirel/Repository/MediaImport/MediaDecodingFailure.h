#pragma once

#include <stdexcept>
#include <string>

namespace mirel::repository {

// A media file that cannot be opened, is not of an accepted format or does not decode. The
// readers throw it with a diagnostic; their callers turn it into their own user-facing failure.
class MediaDecodingFailure : public std::runtime_error {
public:
    explicit MediaDecodingFailure(const std::string& detail) : std::runtime_error(detail) {}
};

}  // namespace mirel::repository
