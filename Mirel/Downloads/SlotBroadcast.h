#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace mirel::downloads {

// Raised in a thread of a download when another one failed first.
class DownloadAbandoned : public std::exception {};

// Hands a stream of bytes from one producer to several reader threads in a ring of fixed slots
// allocated once: the producer fills a slot, every reader reads it in place, and the slot is
// filled again only once every reader has moved past it, so the producer waits for the slowest
// reader and nothing is copied or allocated per slot. A reader that fails, or that is done before
// the end, stops being waited for; an abandoned stream ends every reader.
class SlotBroadcast {
public:
    SlotBroadcast(std::size_t readers, std::size_t slots, std::size_t slotBytes);

    std::size_t slotBytes() const { return slotBytes_; }

    // Producer: the slot to fill next (slotBytes() bytes), once no reader reads it any more;
    // throws DownloadAbandoned when a reader failed.
    char* slotToFill();
    // Hands the slot from slotToFill, holding `size` bytes, to every reader.
    void publish(std::size_t size);
    // The stream ends after the slots published so far.
    void close();
    // The stream failed: every reader waiting or asking later gets DownloadAbandoned.
    void abandon();

    // Reader: leaves the slot `reader` read last and answers the next one, empty at the end;
    // throws DownloadAbandoned.
    std::string_view next(std::size_t reader);
    // `reader` reads no more; a failed reader makes the producer stop.
    void finish(std::size_t reader, bool failed);

private:
    std::size_t slowest() const;
    void release(std::size_t reader);

    std::mutex mutex_;
    std::condition_variable data_;
    std::condition_variable space_;
    std::unique_ptr<char[]> storage_;
    std::vector<std::size_t> sizes_;
    std::size_t slotBytes_;
    std::size_t published_ = 0;
    std::vector<std::size_t> taken_;     // slots each reader has been given
    std::vector<std::size_t> released_;  // slots each reader has left
    std::vector<bool> done_;
    bool closed_ = false;
    bool abandoned_ = false;
    bool readerFailed_ = false;
};

// One reader's view of a broadcast as a byte stream.
class BroadcastSource {
public:
    BroadcastSource(SlotBroadcast& broadcast, std::size_t reader)
        : broadcast_(broadcast), reader_(reader) {}
    // Up to `size` (at least 1) bytes in place, empty only at the end; valid until the next call.
    std::string_view view(std::size_t size);
    // Copies up to `size` bytes; fewer only at the end.
    std::size_t read(char* data, std::size_t size);

private:
    SlotBroadcast& broadcast_;
    std::size_t reader_;
    std::string_view rest_;
};

}  // namespace mirel::downloads
