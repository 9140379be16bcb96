#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Makes and reads the shared blocks behind a JSONValue. Only the tree and its codec use it; callers
// build trees through JSONValue's constructors.
//
// The static functions put each block on the heap. An instance hands out blocks from chunks of its
// own instead (the parser uses one per document): a block then costs no allocation of its own, and
// a chunk is freed when the last block in it is destroyed, so a subtree kept alive keeps only its
// chunks. The chunks of one instance make a document. Once its root is sealed, a document whose
// blocks no one outside the tree ever held but through its root is freed in bulk when the root is:
// its chunks go back whole and only the texts that own heap memory are destroyed, with no walk of
// the tree. A document whose inner blocks were held from outside is freed block by block.
class JSONTreeBuilder {
public:
    struct StringBlock : detail::JSONBlock {
        std::string text;
    };
    // `elements` owns the elements of an array built by code; for one the parser made, the
    // elements follow the block in the same allocation and `elements` is a view of them.
    struct ArrayBlock : detail::JSONBlock {
        JSONArray elements;
    };
    struct IntegerBlock : detail::JSONBlock {
        std::uint64_t bits = 0;
    };
    // The members follow the block in the same allocation; `object` is a view of them.
    struct ObjectBlock : detail::JSONBlock {
        JSONObject object;
    };

    // A member as the parser holds it until its object closes: the key is a view of text that
    // outlives the making of the object.
    struct PendingMember {
        std::string_view key;
        JSONValue value;
    };

    JSONTreeBuilder() = default;
    JSONTreeBuilder(const JSONTreeBuilder&) = delete;
    JSONTreeBuilder& operator=(const JSONTreeBuilder&) = delete;
    ~JSONTreeBuilder();

    // A string whose text `checkedUTF8` says is known to be valid UTF-8 is written without a check.
    static JSONValue string(std::string text, JSONTreeBuilder* chunks = nullptr,
                            bool checkedUTF8 = false);
    static JSONValue rawNumber(std::string token, bool checked, JSONTreeBuilder* chunks = nullptr);
    // A string, or a checked raw number token, that the parser read: the text is known to be
    // valid UTF-8. A text too long to keep inside its std::string lies in its block's chunk (or
    // heap allocation), so it costs no allocation of its own.
    static JSONValue parsedString(std::string_view text, JSONTreeBuilder* chunks);
    static JSONValue parsedRawNumber(std::string_view token, JSONTreeBuilder* chunks);
    // A parsed string of at most `room` bytes that the caller writes at `out` and then ends with
    // finishString() before the value is seen by anyone else. Until then the value holds an empty
    // string, so dropping it (when the text proves invalid) frees everything.
    static JSONValue openString(std::size_t room, JSONTreeBuilder* chunks, char*& out);
    // Ends a string made by openString(): its text is the `size` bytes written at `out`.
    static void finishString(const JSONValue& value, char* out, std::size_t size) noexcept;
    static JSONValue array(JSONArray elements);
    // An array of `count` elements moved from `source`.
    static JSONValue array(JSONValue* source, std::size_t count, JSONTreeBuilder* chunks);
    static JSONValue integer(std::uint64_t bits, bool isSigned, JSONTreeBuilder* chunks = nullptr);
    // An object of `count` members moved from `source[order[index]]` (or `source[index]` without
    // an order), which must already be sorted by key and unique.
    static JSONValue object(JSONObject::Member* source, const std::uint32_t* order,
                            std::size_t count, JSONTreeBuilder* chunks = nullptr);
    // The same from members the parser read; their values are moved, their keys copied. The keys
    // are known to be valid UTF-8.
    static JSONValue object(PendingMember* source, const std::uint32_t* order, std::size_t count,
                            JSONTreeBuilder* chunks);

    // Makes the first chunk one of the largest, for a document expected to fill several: the
    // smaller chunks that small documents start with would only add allocations and page faults.
    void startWithLargestChunks() noexcept;

    // Marks `root`, the whole tree built from this instance's chunks, as the root of its document.
    // Call once, when the tree is complete.
    void seal(const JSONValue& root) noexcept;

    // Whether the text of a string, or every key of an object, is known to be valid UTF-8.
    static bool hasCheckedText(const JSONValue& value) noexcept {
        return (value.block()->references.load(std::memory_order_relaxed) & kCheckedTextBit) != 0;
    }

    // Whether the value is a raw number whose token the parser has already checked.
    static bool isCheckedRawNumber(const JSONValue& value) {
        return value.tag() == JSONValue::kCheckedRawNumberTag;
    }

    // Reads of a value whose case the caller has checked, inline for the codec's loops.
    static const JSONObject& objectOf(const JSONValue& value) noexcept {
        return static_cast<const ObjectBlock*>(value.block())->object;
    }
    static const JSONArray& arrayOf(const JSONValue& value) noexcept {
        return static_cast<const ArrayBlock*>(value.block())->elements;
    }
    // The text of a string or the token of a raw number.
    static const std::string& textOf(const JSONValue& value) noexcept {
        return static_cast<const StringBlock*>(value.block())->text;
    }
    static std::uint64_t integerBitsOf(const JSONValue& value) noexcept {
        return static_cast<const IntegerBlock*>(value.block())->bits;
    }
    static double numberOf(const JSONValue& value) noexcept {
        return std::bit_cast<double>(value.bits_);
    }
    // Asks for the value's block ahead of a walk that will read it.
    // A parsed container's children were made just before it, so they lie below it in memory: the
    // lines below the block are asked for too.
    static void prefetch(const JSONValue& value) noexcept {
        if (value.bits_ >= JSONValue::kFirstCountedBits) {
            const auto* block = reinterpret_cast<const char*>(value.block());
            __builtin_prefetch(block);
            __builtin_prefetch(block - 64);
            __builtin_prefetch(block - 128);
        }
    }

    // A copy of a value whose block no other thread can reach yet (one the parser made for the tree
    // it is building): the count is raised without an atomic read-modify-write.
    static JSONValue copyUnpublished(const JSONValue& value) noexcept {
        JSONValue copy;
        copy.bits_ = value.bits_;
        if (value.bits_ >= JSONValue::kFirstCountedBits) {
            std::atomic<std::size_t>& references = value.block()->references;
            references.store(references.load(std::memory_order_relaxed) + 1,
                             std::memory_order_relaxed);
        }
        return copy;
    }

    // Adds `count` references to the block of a value no other thread can reach yet, for copies
    // that copyReserved() hands out later without touching the block (which is then often out of
    // cache). The caller gives back what it did not hand out with returnReserved().
    static void reserveReferences(const JSONValue& value, std::size_t count) noexcept {
        if (value.bits_ >= JSONValue::kFirstCountedBits) {
            std::atomic<std::size_t>& references = value.block()->references;
            references.store(references.load(std::memory_order_relaxed) + count,
                             std::memory_order_relaxed);
        }
    }
    static JSONValue copyReserved(const JSONValue& value) noexcept {
        JSONValue copy;
        copy.bits_ = value.bits_;
        return copy;
    }
    // The caller still holds `value`, so this never drops the last reference.
    static void returnReserved(const JSONValue& value, std::size_t count) noexcept {
        if (value.bits_ >= JSONValue::kFirstCountedBits && count > 0) {
            value.block()->references.fetch_sub(count, std::memory_order_acq_rel);
        }
    }

    // Drops one reference to the block; the last one destroys it.
    static void release(std::uint64_t tag, detail::JSONBlock* block) noexcept;

private:
    // Set in the reference word of a block whose texts are known to be valid UTF-8.
    static constexpr std::size_t kCheckedTextBit = std::size_t{1} << 57;
    // Set in the reference word of a block whose texts keep their characters inside themselves or
    // beside the block: none of them has a destructor to run.
    static constexpr std::size_t kInlineTextBit = std::size_t{1} << 56;

    struct Chunk;
    struct Document;

    // A block of `bytes` bytes, and room for `textBytes` bytes of its texts at `*text`, which lives
    // as long as the block.
    template <typename Block>
    static Block* make(std::size_t bytes, JSONTreeBuilder* chunks, std::size_t textBytes = 0,
                       char** text = nullptr);
    static JSONValue parsedText(std::uint64_t tag, std::string_view text, JSONTreeBuilder* chunks);
    // openString() for a text of any tag.
    static JSONValue openText(std::uint64_t tag, std::size_t room, JSONTreeBuilder* chunks,
                              char*& out);
    void* allocate(std::size_t bytes, std::size_t textBytes, char*& text);
    // Leaves the current chunk for a fresh one with room for `bytes` bytes.
    void startChunk(std::size_t bytes);
    void* allocateAlone(std::size_t bytes);
    Chunk* takeChunk(std::size_t sizeClass, std::size_t bytes);
    void leaveChunk() noexcept;
    // Lists a text that owns heap memory, to be destroyed if the document is freed in bulk.
    static void noteHeapText(const std::string& text, JSONTreeBuilder* chunks);
    static Chunk* chunkOf(const detail::JSONBlock* block, std::size_t referenceWord) noexcept;
    static void noteShared(const detail::JSONBlock* block, std::size_t referenceWord) noexcept;
    friend void detail::noteDocumentBlockShared(const detail::JSONBlock* block,
                                                std::size_t referenceWord) noexcept;
    static void freeChunk(Chunk* chunk) noexcept;
    static void releaseDocument(Document* document) noexcept;
    static void freeDocument(Document* document) noexcept;
    class Releaser;

    Document* document_ = nullptr;
    Chunk* chunk_ = nullptr;
    int chunkSizeClass_ = -1;
    std::byte* cursor_ = nullptr;
    std::byte* limit_ = nullptr;
    std::size_t blocksInChunk_ = 0;
};

}  // namespace mirel::scene
