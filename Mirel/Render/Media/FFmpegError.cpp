/*
 * Turns negative FFmpeg return codes into exceptions whose text joins the caller's step with
 * FFmpeg's own message.
 */
#include "Mirel/Render/Media/FFmpegError.h"

extern "C" {
#include <libavutil/error.h>
}

#include <system_error>

namespace mirel::render {

namespace {

std::string describe(int code, const std::string& step) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return step + " failed (" + text + ")";
}

}  // namespace

FFmpegError::FFmpegError(int code, const std::string& step)
    : std::runtime_error(describe(code, step)), code_(code) {}

void throwFFmpegError(int code, const std::string& step) {
    // AVERROR(e) is -e for system error numbers; FFmpeg's own errors are large tags.
    if (code < 0 && code > -4096) {
        throw std::system_error(-code, std::generic_category(), describe(code, step));
    }
    throw FFmpegError(code, step);
}

int checkFFmpeg(int code, const std::string& step) {
    if (code < 0) {
        throwFFmpegError(code, step);
    }
    return code;
}

}  // namespace mirel::render
