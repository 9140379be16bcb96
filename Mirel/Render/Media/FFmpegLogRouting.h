#pragma once

namespace mirel::render {

// Routes FFmpeg's log (and the encoders' it forwards, such as x264's) into the application's
// log under the category "mirel.FFmpeg": warnings and errors only, nothing on standard error
// directly. Process-wide and idempotent; every FFmpeg entry point of rendering calls it first.
void routeFFmpegLogs();

}  // namespace mirel::render
