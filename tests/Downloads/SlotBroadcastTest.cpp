#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Downloads/SlotBroadcast.h"

namespace mirel::downloads {
namespace {

using namespace std::chrono_literals;

std::string variedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Publishes `bytes` in slots of the broadcast's size, then closes it.
void produce(SlotBroadcast& broadcast, std::string_view bytes) {
    while (!bytes.empty()) {
        char* slot = broadcast.slotToFill();
        const std::size_t size = std::min(bytes.size(), broadcast.slotBytes());
        std::memcpy(slot, bytes.data(), size);
        broadcast.publish(size);
        bytes.remove_prefix(size);
    }
    broadcast.close();
}

// A fast reader, a slow one that checks each slot still holds its bytes after a pause, and one
// reading a byte stream in odd sizes, over a ring of three slots: the producer laps the ring many
// times and must never refill a slot somebody still reads.
TEST(SlotBroadcast, EveryReaderSeesEveryByteUnchangedWhileItHoldsIt) {
    const std::string bytes = variedBytes(300 * 1024 + 77);
    SlotBroadcast broadcast(3, 3, 4096);
    std::string fast;
    std::string slow;
    std::string stream;
    bool slowSawAChange = false;
    {
        std::jthread fastReader([&] {
            for (std::string_view slot = broadcast.next(0); !slot.empty();
                 slot = broadcast.next(0)) {
                fast.append(slot);
            }
            broadcast.finish(0, false);
        });
        std::jthread slowReader([&] {
            for (std::string_view slot = broadcast.next(1); !slot.empty();
                 slot = broadcast.next(1)) {
                const std::string copy(slot);
                std::this_thread::sleep_for(50us);
                slowSawAChange = slowSawAChange || slot != copy;
                slow.append(slot);
            }
            broadcast.finish(1, false);
        });
        std::jthread streamReader([&] {
            BroadcastSource source(broadcast, 2);
            char block[1000];
            for (std::size_t count = source.read(block, 999); count > 0;
                 count = source.read(block, 999)) {
                stream.append(block, count);
            }
            broadcast.finish(2, false);
        });
        produce(broadcast, bytes);
    }
    EXPECT_FALSE(slowSawAChange);
    EXPECT_TRUE(fast == bytes);
    EXPECT_TRUE(slow == bytes);
    EXPECT_TRUE(stream == bytes);
}

TEST(SlotBroadcast, AFailedReaderStopsTheProducerAndAnAbandonedStreamEndsTheReaders) {
    // A reader done early is no longer waited for; a failing one stops the producer.
    SlotBroadcast broadcast(2, 2, 16);
    broadcast.finish(0, false);
    for (int index = 0; index < 2; ++index) {
        broadcast.slotToFill();
        broadcast.publish(16);
    }
    std::jthread failingReader([&] {
        broadcast.next(1);
        broadcast.finish(1, true);
    });
    EXPECT_THROW(
        {
            while (true) {
                broadcast.slotToFill();
                broadcast.publish(16);
            }
        },
        DownloadAbandoned);

    // A reader waiting for bytes that never come is woken by the abandonment.
    SlotBroadcast abandoned(1, 2, 16);
    bool threw = false;
    std::jthread waitingReader([&] {
        try {
            abandoned.next(0);
        } catch (const DownloadAbandoned&) {
            threw = true;
        }
    });
    std::this_thread::sleep_for(10ms);
    abandoned.abandon();
    waitingReader.join();
    EXPECT_TRUE(threw);
}

}  // namespace
}  // namespace mirel::downloads
