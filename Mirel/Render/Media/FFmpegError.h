#pragma once

#include <stdexcept>
#include <string>

namespace mirel::render {

// An error FFmpeg's libraries reported that is not a plain system error number.
class FFmpegError : public std::runtime_error {
public:
    FFmpegError(int code, const std::string& step);
    int code() const noexcept { return code_; }

private:
    int code_;
};

// Throws the error of an FFmpeg call: a std::system_error in the generic category when the code
// wraps a system error number (a full disk, a refused permission), so that failure mapping can
// recognise it, else FFmpegError.
[[noreturn]] void throwFFmpegError(int code, const std::string& step);
// Throws when `code` is negative; returns it otherwise.
int checkFFmpeg(int code, const std::string& step);

}  // namespace mirel::render
