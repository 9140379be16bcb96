#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace mirel::repository {

// How far one thread has written a file, so that another thread can read the file while it
// grows. A reader asks for bytes at a position and waits until they are written or the writer
// has finished; after a failed write every read fails.
class MediaFileWriteProgress {
public:
    // `expectedBytes` is the size the file will have once written.
    explicit MediaFileWriteProgress(std::int64_t expectedBytes);

    std::int64_t expectedBytes() const { return expectedBytes_; }

    // The first `writtenBytes` bytes of the file are written.
    void advance(std::int64_t writtenBytes);
    // Writing is over: successfully, or not (every waiting and later read then fails).
    void finish(bool succeeded);

    // How many of `wanted` bytes from `position` on can be read now, waiting until at least one
    // is written or writing is over: 0 at the end of a finished file or at or past the expected
    // size once that is written, -1 after a failure.
    std::int64_t readable(std::int64_t position, std::int64_t wanted) const;

private:
    enum class State { writing, finished, failed };

    const std::int64_t expectedBytes_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::int64_t written_ = 0;
    State state_ = State::writing;
};

}  // namespace mirel::repository
