#include "Mirel/Repository/MediaImport/MediaFileWriteProgress.h"

#include <algorithm>

namespace mirel::repository {

MediaFileWriteProgress::MediaFileWriteProgress(std::int64_t expectedBytes)
    : expectedBytes_(expectedBytes) {}

void MediaFileWriteProgress::advance(std::int64_t writtenBytes) {
    {
        const std::lock_guard guard(mutex_);
        written_ = std::max(written_, writtenBytes);
    }
    changed_.notify_all();
}

void MediaFileWriteProgress::finish(bool succeeded) {
    {
        const std::lock_guard guard(mutex_);
        if (state_ == State::writing) {
            state_ = succeeded ? State::finished : State::failed;
        }
    }
    changed_.notify_all();
}

std::int64_t MediaFileWriteProgress::readable(std::int64_t position, std::int64_t wanted) const {
    std::unique_lock lock(mutex_);
    // Once the expected size is written, a read at or past it is the end of the file: the copy
    // only has to flush now, and a file that grew fails the copy, whose failure comes first.
    changed_.wait(lock, [&] {
        return state_ != State::writing || written_ > position ||
               (written_ >= expectedBytes_ && position >= expectedBytes_);
    });
    if (state_ == State::failed) {
        return -1;
    }
    return std::clamp<std::int64_t>(written_ - position, 0, std::max<std::int64_t>(wanted, 0));
}

}  // namespace mirel::repository
