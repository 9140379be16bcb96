/*
 * Installs a process-wide FFmpeg log callback that turns warnings and errors into single Qt log
 * lines.
 */
#include "Mirel/Render/Media/FFmpegLogRouting.h"

#include <QLoggingCategory>
#include <cstdarg>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace mirel::render {
namespace {

Q_LOGGING_CATEGORY(ffmpegLog, "mirel.FFmpeg")

void forward(void* context, int level, const char* format, va_list arguments) {
    // Lower levels are more severe. The check is needed here because av_log_set_level is applied
    // by FFmpeg's default callback, not by a custom one.
    if (level > AV_LOG_WARNING) {
        return;
    }
    char line[1024];
    int printPrefix = 1;
    va_list copy;
    // Formatting consumes a va_list, so it works on a copy and leaves the caller's untouched.
    va_copy(copy, arguments);
    av_log_format_line2(context, level, format, copy, line, sizeof line, &printPrefix);
    va_end(copy);
    std::size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
        line[--length] = '\0';
    }
    if (length == 0) {
        return;
    }
    if (level <= AV_LOG_ERROR) {
        // The text goes in as an argument, so a percent sign in it is not read as a format.
        qCCritical(ffmpegLog, "%s", line);
    } else {
        qCWarning(ffmpegLog, "%s", line);
    }
}

}  // namespace

void routeFFmpegLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(&forward);
    });
}

}  // namespace mirel::render
