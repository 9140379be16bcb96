/*
 * Streams bytes from one producer to several readers through a ring of reused slots, guarded by
 * one mutex. One condition wakes readers for data or an end, the other wakes the producer for
 * space. The counters only grow, and a counter modulo the slot count picks the slot. The producer
 * alternates slotToFill and publish, then calls close or abandon; a reader repeats next and ends
 * with finish.
 */
#include "Mirel/Downloads/SlotBroadcast.h"

#include <algorithm>
#include <cstring>

namespace mirel::downloads {

SlotBroadcast::SlotBroadcast(std::size_t readers, std::size_t slots, std::size_t slotBytes)
    : storage_(new char[slots * slotBytes]),
      sizes_(slots, 0),
      slotBytes_(slotBytes),
      taken_(readers, 0),
      released_(readers, 0),
      done_(readers, false) {}

char* SlotBroadcast::slotToFill() {
    std::unique_lock lock(mutex_);
    // With 4 slots, 6 published and 2 left by the slowest reader, 6 - 2 = 4 are in use and the
    // producer waits; once that reader leaves a third, slot 6 % 4 = 2 is filled.
    space_.wait(lock, [&] { return readerFailed_ || published_ - slowest() < sizes_.size(); });
    if (readerFailed_) {
        throw DownloadAbandoned();
    }
    return storage_.get() + (published_ % sizes_.size()) * slotBytes_;
}

void SlotBroadcast::publish(std::size_t size) {
    {
        const std::lock_guard lock(mutex_);
        sizes_[published_ % sizes_.size()] = size;
        ++published_;
    }
    data_.notify_all();
}

void SlotBroadcast::close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    data_.notify_all();
}

void SlotBroadcast::abandon() {
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    data_.notify_all();
}

std::string_view SlotBroadcast::next(std::size_t reader) {
    std::unique_lock lock(mutex_);
    // The previous slot is given up before waiting: with a single slot, waiting first would block
    // producer and reader on each other.
    release(reader);
    data_.wait(lock, [&] { return abandoned_ || closed_ || taken_[reader] < published_; });
    if (abandoned_) {
        throw DownloadAbandoned();
    }
    // Reached only after close, once this reader has been given every published slot.
    if (taken_[reader] >= published_) {
        return {};
    }
    const std::size_t slot = taken_[reader]++ % sizes_.size();
    return {storage_.get() + slot * slotBytes_, sizes_[slot]};
}

void SlotBroadcast::finish(std::size_t reader, bool failed) {
    {
        const std::lock_guard lock(mutex_);
        done_[reader] = true;
        readerFailed_ = readerFailed_ || failed;
    }
    space_.notify_one();
}

std::size_t SlotBroadcast::slowest() const {
    // Starting from the published count means that with every reader done the difference is 0, so
    // the producer does not wait.
    std::size_t slowest = published_;
    for (std::size_t reader = 0; reader < released_.size(); ++reader) {
        if (!done_[reader]) {
            slowest = std::min(slowest, released_[reader]);
        }
    }
    return slowest;
}

void SlotBroadcast::release(std::size_t reader) {
    if (released_[reader] != taken_[reader]) {
        released_[reader] = taken_[reader];
        space_.notify_one();  // the producer is the only one waiting for space
    }
}

std::string_view BroadcastSource::view(std::size_t size) {
    if (rest_.empty()) {
        // An empty slot would read as the end here, so a published slot must hold at least one
        // byte.
        rest_ = broadcast_.next(reader_);
    }
    const std::string_view bytes = rest_.substr(0, size);
    rest_.remove_prefix(bytes.size());
    return bytes;
}

std::size_t BroadcastSource::read(char* data, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        const std::string_view bytes = view(size - total);
        if (bytes.empty()) {
            break;
        }
        std::memcpy(data + total, bytes.data(), bytes.size());
        total += bytes.size();
    }
    return total;
}

}  // namespace mirel::downloads
