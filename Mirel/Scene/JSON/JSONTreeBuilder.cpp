#include "Mirel/Scene/JSON/JSONTreeBuilder.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// The address sanitizer, as GCC and clang each announce it.
#if defined(__SANITIZE_ADDRESS__)
#define MIREL_JSON_TREE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIREL_JSON_TREE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(MIREL_JSON_TREE_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace mirel::scene {

// A chunk is aligned to its size, which its blocks record, so a block finds its chunk from its own
// address. Chunks start small and double up to the largest size, so a small document takes little.
// Its count starts at a bias so that blocks destroyed while the builder still fills it cannot free
// it; leaving the chunk takes the bias back less the blocks handed out, which leaves the count of
// live blocks. A block too large to share a chunk gets one of its own, of any size, aligned as the
// largest chunks are and recorded as one of them: it lies within their size from its chunk's start,
// so it finds the chunk the same way.
struct JSONTreeBuilder::Chunk {
    static constexpr int kSmallestSizeShift = 12;
    static constexpr int kLargestSizeClass = 9;  // 4 KiB << 9 = 2 MiB
    static constexpr std::size_t kBias = std::size_t{1} << 58;
    // Blocks larger than this get memory of their own, so that a chunk never wastes much of its
    // end.
    static constexpr std::size_t kLargestBlock = std::size_t{1} << 18;

    static std::size_t size(std::size_t sizeClass) {
        return std::size_t{1} << (kSmallestSizeShift + sizeClass);
    }

    std::atomic<std::size_t> liveBlocks{kBias};
    Document* document = nullptr;
    std::size_t sizeClass = 0;
    // The allocation's size: that of the size class, or more for a block of its own.
    std::size_t bytes = 0;
};

struct JSONTreeBuilder::Document {
    // One for each chunk not yet freed, and one for the builder while it fills the document.
    std::atomic<std::size_t> holds{1};
    // Set once a block other than the root is held from outside the tree or destroyed on its own:
    // the document is then freed block by block.
    std::atomic<bool> shared{false};
    // Every chunk, and every text whose characters are on the heap, for freeing in bulk.
    std::vector<Chunk*> chunks;
    std::vector<std::string*> heapTexts;
};

namespace {

// Chunks of the larger size classes, and blocks of their own, are mapped from the system
// directly, at an address aligned to their size class, and unmapped when freed: a freed tree hands
// its memory back at once and keeps nothing for the next parse. Chunks of the largest class are
// asked to be backed by huge pages, so that a large document's tree faults in a few pages of 2 MiB
// instead of thousands of 4 KiB pages (the larger part of a large decode's time otherwise). The
// smaller classes come from the heap, which keeps and reuses them for small documents. Under the
// address sanitizer the mapped chunks are registered as root regions, so the leak checker still
// follows what their blocks hold.
constexpr std::size_t kChunkSizeClasses = 10;
constexpr std::size_t kSmallestMappedChunk = std::size_t{256} << 10;
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

std::size_t mappedLength(std::size_t bytes) {
    static const auto pageBytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + pageBytes - 1) & ~(pageBytes - 1);
}

bool chunkIsMapped(std::size_t alignment, std::size_t bytes) {
    return alignment >= kSmallestMappedChunk || bytes >= kSmallestMappedChunk;
}

// `bytes` bytes aligned to `alignment`, a power of two.
void* allocateChunkMemory(std::size_t alignment, std::size_t bytes) {
    if (!chunkIsMapped(alignment, bytes)) {
        return ::operator new(bytes, std::align_val_t(alignment));
    }
    const std::size_t length = mappedLength(bytes);
    // Mapping one alignment more than needed leaves an aligned start inside; the rest is unmapped.
    void* mapped = ::mmap(nullptr, length + alignment, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (first + alignment - 1) & ~(alignment - 1);
    if (start > first) {
        ::munmap(mapped, start - first);
    }
    const std::uintptr_t end = first + length + alignment;
    if (end > start + length) {
        ::munmap(reinterpret_cast<void*>(start + length), end - (start + length));
    }
    auto* memory = reinterpret_cast<void*>(start);
    if (length >= kHugePageBytes) {
        // Only advice: without huge pages the chunk is faulted in page by page.
        ::madvise(memory, length, MADV_HUGEPAGE);
    }
#if defined(MIREL_JSON_TREE_ADDRESS_SANITIZER)
    __lsan_register_root_region(memory, length);
#endif
    return memory;
}

void freeChunkMemory(void* memory, std::size_t alignment, std::size_t bytes) noexcept {
    if (!chunkIsMapped(alignment, bytes)) {
        ::operator delete(memory, std::align_val_t(alignment));
        return;
    }
    const std::size_t length = mappedLength(bytes);
#if defined(MIREL_JSON_TREE_ADDRESS_SANITIZER)
    __lsan_unregister_root_region(memory, length);
#endif
    ::munmap(memory, length);
}

// The top bits of the reference count of a block that lives in a chunk say so, give the chunk's
// size class and mark the document's root; copies never reach them.
constexpr std::size_t kChunkedFlag = detail::kDocumentBlockBit;
constexpr int kSizeClassShift = 59;
constexpr std::size_t kRootFlag = detail::kDocumentRootBit;
constexpr std::size_t kCountMask = (std::size_t{1} << 56) - 1;
constexpr std::size_t kBlockAlignment = 8;
static_assert(kRootFlag < (std::size_t{1} << kSizeClassShift));

std::size_t sizeClassOf(std::size_t referenceWord) {
    return (referenceWord >> kSizeClassShift) & 0xF;
}

// The capacity of a string that keeps its characters inside itself.
const std::size_t kLocalTextCapacity = std::string().capacity();

// A parsed tree's long texts keep their characters in their block's chunk (or heap allocation)
// rather than in a heap allocation of their own: a string-heavy document then costs a few chunks
// instead of an allocation and a free for every string, which the heap's bookkeeping makes the
// larger part of a parse. std::string has no way to take characters it did not allocate, so the
// string is pointed at them through its representation, which the GNU C++ library fixes by its ABI
// as the characters' address, the length and (for characters outside the string object) the
// capacity. Such a string reads like any other, its copies are ordinary strings, and nothing ever
// changes it (the tree is immutable); the block's release never runs its destructor, which would
// hand the characters to the heap. Where the representation is any other, or fails the check,
// texts are ordinary strings.
#if defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
constexpr bool kKnownStringLayout = sizeof(std::string) == 4 * sizeof(std::uintptr_t);
#else
constexpr bool kKnownStringLayout = false;
#endif

// Points `text`, an empty string, at `size` characters followed by a NUL that outlive it.
void pointTextAt(std::string& text, const char* characters, std::size_t size) noexcept {
    const std::uintptr_t words[3] = {reinterpret_cast<std::uintptr_t>(characters), size, size};
    std::memcpy(static_cast<void*>(&text), words, sizeof words);
}

// Gives `text`, an empty string of the layout pointTextAt() expects, the `size` characters at
// `characters`, which fit its own buffer: a few overlapping word moves instead of a library call,
// as keys are mostly short.
void setLocalText(std::string& text, const char* characters, std::size_t size) noexcept {
    char* out = text.data();
    if (size >= 8) {
        std::uint64_t first;
        std::uint64_t last;
        std::memcpy(&first, characters, 8);
        std::memcpy(&last, characters + size - 8, 8);
        std::memcpy(out, &first, 8);
        std::memcpy(out + size - 8, &last, 8);
    } else if (size >= 4) {
        std::uint32_t first;
        std::uint32_t last;
        std::memcpy(&first, characters, 4);
        std::memcpy(&last, characters + size - 4, 4);
        std::memcpy(out, &first, 4);
        std::memcpy(out + size - 4, &last, 4);
    } else if (size > 0) {
        out[0] = characters[0];
        out[size / 2] = characters[size / 2];
        out[size - 1] = characters[size - 1];
    }
    out[size] = '\0';
    std::memcpy(reinterpret_cast<std::byte*>(&text) + sizeof(std::uintptr_t), &size, sizeof size);
}

// Whether texts may keep their characters beside their block: the layout is the one expected, and a
// string pointed at characters reads them back.
bool textsCanLieInBlocks() {
    static const bool able = [] {
        if constexpr (!kKnownStringLayout) {
            return false;
        }
        const std::string probe(48, 'x');
        std::uintptr_t words[3];
        std::memcpy(words, static_cast<const void*>(&probe), sizeof words);
        if (words[0] != reinterpret_cast<std::uintptr_t>(probe.data()) ||
            words[1] != probe.size() || words[2] != probe.capacity()) {
            return false;
        }
        static const char kCharacters[] = "characters held outside the string";
        constexpr std::size_t kSize = sizeof kCharacters - 1;
        // Never destroyed, as a string in a block never is.
        alignas(std::string) std::byte storage[sizeof(std::string)];
        std::string* pointed = new (storage) std::string();
        pointTextAt(*pointed, kCharacters, kSize);
        const std::string copy = *pointed;
        std::string local;
        setLocalText(local, kCharacters, 11);
        if (local != std::string_view(kCharacters, 11) || local.c_str()[11] != '\0') {
            return false;
        }
        return pointed->data() == kCharacters && pointed->size() == kSize &&
               pointed->capacity() == kSize && pointed->c_str()[kSize] == '\0' &&
               copy == std::string_view(kCharacters, kSize) && copy.data() != kCharacters;
    }();
    return able;
}

// Whether a text of `size` bytes is kept beside its block.
bool liesInBlock(std::size_t size) {
    return size > kLocalTextCapacity && textsCanLieInBlocks();
}

JSONObject::Member* trailingMembers(JSONTreeBuilder::ObjectBlock* block) {
    return reinterpret_cast<JSONObject::Member*>(reinterpret_cast<std::byte*>(block) +
                                                 sizeof(JSONTreeBuilder::ObjectBlock));
}

JSONValue* trailingElements(JSONTreeBuilder::ArrayBlock* block) {
    return reinterpret_cast<JSONValue*>(reinterpret_cast<std::byte*>(block) +
                                        sizeof(JSONTreeBuilder::ArrayBlock));
}

static_assert(sizeof(JSONTreeBuilder::ObjectBlock) % alignof(JSONObject::Member) == 0);
static_assert(sizeof(JSONTreeBuilder::ArrayBlock) % alignof(JSONValue) == 0);
static_assert(alignof(JSONObject::Member) <= kBlockAlignment);
static_assert(sizeof(JSONValue) == 8);

}  // namespace

JSONTreeBuilder::~JSONTreeBuilder() {
    leaveChunk();
    if (document_ != nullptr) {
        releaseDocument(document_);
    }
}

JSONTreeBuilder::Chunk* JSONTreeBuilder::takeChunk(std::size_t sizeClass, std::size_t bytes) {
    if (document_ == nullptr) {
        document_ = new Document;
    }
    // The list's room is made first, so that nothing taken is lost when making it fails.
    document_->chunks.push_back(nullptr);
    void* storage = allocateChunkMemory(Chunk::size(sizeClass), bytes);
    auto* chunk = new (storage) Chunk;
    chunk->document = document_;
    chunk->sizeClass = sizeClass;
    chunk->bytes = bytes;
    document_->chunks.back() = chunk;
    document_->holds.fetch_add(1, std::memory_order_relaxed);
    return chunk;
}

// Blocks fill a chunk from its start and their texts from its end, so that the blocks a walk of the
// tree reads lie close together, and a text lives exactly as long as the chunk of its block.
// Inline in make(): most blocks fit the current chunk.
inline void* JSONTreeBuilder::allocate(std::size_t bytes, std::size_t textBytes, char*& text) {
    bytes = (bytes + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
    if (static_cast<std::size_t>(limit_ - cursor_) < bytes + textBytes) [[unlikely]] {
        startChunk(bytes + textBytes);
    }
    void* block = cursor_;
    cursor_ += bytes;
    limit_ -= textBytes;
    text = reinterpret_cast<char*>(limit_);
    ++blocksInChunk_;
    return block;
}

void JSONTreeBuilder::startChunk(std::size_t bytes) {
    static_assert(Chunk::kLargestSizeClass + 1 == kChunkSizeClasses);
    leaveChunk();
    // The next size class whose chunk holds the block comfortably.
    std::size_t sizeClass = chunkSizeClass_ < 0 ? 0 : static_cast<std::size_t>(chunkSizeClass_ + 1);
    while (sizeClass < Chunk::kLargestSizeClass && Chunk::size(sizeClass) < 4 * bytes) {
        ++sizeClass;
    }
    sizeClass = std::min<std::size_t>(sizeClass, Chunk::kLargestSizeClass);
    const std::size_t size = Chunk::size(sizeClass);
    chunk_ = takeChunk(sizeClass, size);
    chunkSizeClass_ = static_cast<int>(sizeClass);
    cursor_ = reinterpret_cast<std::byte*>(chunk_) + sizeof(Chunk);
    limit_ = reinterpret_cast<std::byte*>(chunk_) + size;
    blocksInChunk_ = 0;
}

void* JSONTreeBuilder::allocateAlone(std::size_t bytes) {
    Chunk* chunk = takeChunk(Chunk::kLargestSizeClass, sizeof(Chunk) + bytes);
    chunk->liveBlocks.store(1, std::memory_order_relaxed);
    return reinterpret_cast<std::byte*>(chunk) + sizeof(Chunk);
}

void JSONTreeBuilder::leaveChunk() noexcept {
    if (chunk_ == nullptr) {
        return;
    }
    Chunk* chunk = std::exchange(chunk_, nullptr);
    cursor_ = limit_ = nullptr;
    const std::size_t unclaimed = Chunk::kBias - blocksInChunk_;
    if (chunk->liveBlocks.fetch_sub(unclaimed, std::memory_order_acq_rel) == unclaimed) {
        freeChunk(chunk);
    }
}

// Frees a chunk whose blocks are all destroyed, and drops its hold on the document.
void JSONTreeBuilder::freeChunk(Chunk* chunk) noexcept {
    Document* document = chunk->document;
    // Blocks destroyed one by one mean the document can no longer be freed whole.
    document->shared.store(true, std::memory_order_relaxed);
    const std::size_t sizeClass = chunk->sizeClass;
    const std::size_t bytes = chunk->bytes;
    chunk->~Chunk();
    freeChunkMemory(chunk, Chunk::size(sizeClass), bytes);
    releaseDocument(document);
}

void JSONTreeBuilder::releaseDocument(Document* document) noexcept {
    if (document->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete document;
    }
}

// Frees a sealed document none of whose blocks anyone outside the tree holds: every block is
// garbage, so only the texts that own heap memory need their destructors before the chunks go.
void JSONTreeBuilder::freeDocument(Document* document) noexcept {
    // Each free reads the string and then the heap's header before its characters, both long out
    // of cache: the strings are asked for well ahead, the headers once their strings have come.
    constexpr std::size_t kStringsAhead = 16;
    constexpr std::size_t kHeadersAhead = 8;
    std::vector<std::string*>& texts = document->heapTexts;
    const std::size_t count = texts.size();
    for (std::size_t index = 0; index < count; ++index) {
        if (index + kStringsAhead < count) {
            __builtin_prefetch(texts[index + kStringsAhead]);
        }
        if (index + kHeadersAhead < count) {
            __builtin_prefetch(texts[index + kHeadersAhead]->data() - 16, 1);
        }
        std::destroy_at(texts[index]);
    }
    for (Chunk* chunk : document->chunks) {
        if (chunk == nullptr) {
            continue;
        }
        const std::size_t sizeClass = chunk->sizeClass;
        const std::size_t bytes = chunk->bytes;
        chunk->~Chunk();
        freeChunkMemory(chunk, Chunk::size(sizeClass), bytes);
    }
    delete document;
}

void JSONTreeBuilder::startWithLargestChunks() noexcept {
    if (chunk_ == nullptr && chunkSizeClass_ < 0) {
        chunkSizeClass_ = Chunk::kLargestSizeClass - 1;
    }
}

void JSONTreeBuilder::seal(const JSONValue& root) noexcept {
    if (root.bits_ < JSONValue::kFirstCountedBits || document_ == nullptr) {
        return;
    }
    std::atomic<std::size_t>& references = root.block()->references;
    const std::size_t word = references.load(std::memory_order_relaxed);
    if ((word & kChunkedFlag) != 0) {
        references.store(word | kRootFlag, std::memory_order_relaxed);
    }
}

void JSONTreeBuilder::noteHeapText(const std::string& text, JSONTreeBuilder* chunks) {
    if (chunks != nullptr && text.capacity() > kLocalTextCapacity) {
        chunks->document_->heapTexts.push_back(const_cast<std::string*>(&text));
    }
}

JSONTreeBuilder::Chunk* JSONTreeBuilder::chunkOf(const detail::JSONBlock* block,
                                                 std::size_t referenceWord) noexcept {
    const std::size_t size = Chunk::size(sizeClassOf(referenceWord));
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(size - 1));
}

void detail::noteDocumentBlockShared(const JSONBlock* block, std::size_t referenceWord) noexcept {
    JSONTreeBuilder::noteShared(block, referenceWord);
}

void JSONTreeBuilder::noteShared(const detail::JSONBlock* block,
                                 std::size_t referenceWord) noexcept {
    std::atomic<bool>& shared = chunkOf(block, referenceWord)->document->shared;
    // Read first: the flag is set once and read often, so its line stays shared between cores.
    if (!shared.load(std::memory_order_relaxed)) {
        shared.store(true, std::memory_order_relaxed);
    }
}

template <typename Block>
Block* JSONTreeBuilder::make(std::size_t bytes, JSONTreeBuilder* chunks, std::size_t textBytes,
                             char** text) {
    char* textStorage = nullptr;
    Block* block = nullptr;
    if (chunks != nullptr) {
        const bool alone = bytes + textBytes > Chunk::kLargestBlock;
        void* storage = nullptr;
        if (alone) {
            storage = chunks->allocateAlone(bytes + textBytes);
            textStorage = static_cast<char*>(storage) + bytes;
        } else {
            storage = chunks->allocate(bytes, textBytes, textStorage);
        }
        const auto sizeClass =
            alone ? Chunk::kLargestSizeClass : static_cast<std::size_t>(chunks->chunkSizeClass_);
        block = new (storage) Block;
        block->references.store(1 | kChunkedFlag | (sizeClass << kSizeClassShift),
                                std::memory_order_relaxed);
    } else {
        void* storage = ::operator new(bytes + textBytes);
        textStorage = static_cast<char*>(storage) + bytes;
        block = new (storage) Block;
    }
    if (text != nullptr) {
        *text = textStorage;
    }
    return block;
}

JSONValue JSONTreeBuilder::string(std::string text, JSONTreeBuilder* chunks, bool checkedUTF8) {
    auto* block = make<StringBlock>(sizeof(StringBlock), chunks);
    block->text = std::move(text);
    if (checkedUTF8) {
        block->references.store(block->references.load(std::memory_order_relaxed) | kCheckedTextBit,
                                std::memory_order_relaxed);
    }
    JSONValue value = JSONValue::fromBlock(JSONValue::kStringTag, block);
    noteHeapText(block->text, chunks);
    return value;
}

JSONValue JSONTreeBuilder::rawNumber(std::string token, bool checked, JSONTreeBuilder* chunks) {
    auto* block = make<StringBlock>(sizeof(StringBlock), chunks);
    block->text = std::move(token);
    JSONValue value = JSONValue::fromBlock(
        checked ? JSONValue::kCheckedRawNumberTag : JSONValue::kRawNumberTag, block);
    noteHeapText(block->text, chunks);
    return value;
}

JSONValue JSONTreeBuilder::parsedText(std::uint64_t tag, std::string_view text,
                                      JSONTreeBuilder* chunks) {
    char* out = nullptr;
    JSONValue value = openText(tag, text.size(), chunks, out);
    std::memcpy(out, text.data(), text.size());
    finishString(value, out, text.size());
    return value;
}

JSONValue JSONTreeBuilder::parsedString(std::string_view text, JSONTreeBuilder* chunks) {
    return parsedText(JSONValue::kStringTag, text, chunks);
}

JSONValue JSONTreeBuilder::parsedRawNumber(std::string_view token, JSONTreeBuilder* chunks) {
    return parsedText(JSONValue::kCheckedRawNumberTag, token, chunks);
}

JSONValue JSONTreeBuilder::openString(std::size_t room, JSONTreeBuilder* chunks, char*& out) {
    return openText(JSONValue::kStringTag, room, chunks, out);
}

JSONValue JSONTreeBuilder::openText(std::uint64_t tag, std::size_t room, JSONTreeBuilder* chunks,
                                    char*& out) {
    if (!liesInBlock(room)) {
        auto* block = make<StringBlock>(sizeof(StringBlock), chunks);
        // A short text is inside its string, which has nothing to destroy.
        const std::size_t bits =
            room <= kLocalTextCapacity ? kCheckedTextBit | kInlineTextBit : kCheckedTextBit;
        block->references.store(block->references.load(std::memory_order_relaxed) | bits,
                                std::memory_order_relaxed);
        JSONValue value = JSONValue::fromBlock(tag, block);
        block->text.resize(room);
        out = block->text.data();
        if (room > kLocalTextCapacity) {
            noteHeapText(block->text, chunks);
        }
        return value;
    }
    auto* block = make<StringBlock>(sizeof(StringBlock), chunks, room + 1, &out);
    block->references.store(
        block->references.load(std::memory_order_relaxed) | kCheckedTextBit | kInlineTextBit,
        std::memory_order_relaxed);
    return JSONValue::fromBlock(tag, block);
}

void JSONTreeBuilder::finishString(const JSONValue& value, char* out, std::size_t size) noexcept {
    auto* block = static_cast<StringBlock*>(value.block());
    if (out != block->text.data()) {
        out[size] = '\0';
        pointTextAt(block->text, out, size);
        return;
    }
    // Shrinking keeps the characters where they are.
    block->text.resize(size);
}

JSONValue JSONTreeBuilder::array(JSONArray elements) {
    auto* block = make<ArrayBlock>(sizeof(ArrayBlock), nullptr);
    block->elements = std::move(elements);
    return JSONValue::fromBlock(JSONValue::kArrayTag, block);
}

JSONValue JSONTreeBuilder::array(JSONValue* source, std::size_t count, JSONTreeBuilder* chunks) {
    if (count > JSONArray::kMaximumSize) {
        throw std::length_error("JSON array is too large.");
    }
    auto* block = make<ArrayBlock>(sizeof(ArrayBlock) + count * sizeof(JSONValue), chunks);
    JSONValue* elements = trailingElements(block);
    // Moving an element cannot fail, so the block never holds a partly built array.
    std::uninitialized_move_n(source, count, elements);
    block->elements.elements_ = elements;
    block->elements.size_ = static_cast<std::uint32_t>(count);
    return JSONValue::fromBlock(JSONValue::kArrayTag, block);
}

JSONValue JSONTreeBuilder::integer(std::uint64_t bits, bool isSigned, JSONTreeBuilder* chunks) {
    auto* block = make<IntegerBlock>(sizeof(IntegerBlock), chunks);
    block->bits = bits;
    return JSONValue::fromBlock(isSigned ? JSONValue::kSignedTag : JSONValue::kUnsignedTag, block);
}

JSONValue JSONTreeBuilder::object(JSONObject::Member* source, const std::uint32_t* order,
                                  std::size_t count, JSONTreeBuilder* chunks) {
    if (count >= JSONObject::kBorrowed) {
        throw std::length_error("JSON object is too large.");
    }
    auto* block =
        make<ObjectBlock>(sizeof(ObjectBlock) + count * sizeof(JSONObject::Member), chunks);
    JSONObject::Member* members = trailingMembers(block);
    // Moving a member cannot fail, so the block never holds a partly built object.
    for (std::size_t index = 0; index < count; ++index) {
        std::construct_at(members + index, std::move(source[order ? order[index] : index]));
    }
    block->object.members_ = members;
    block->object.size_ = static_cast<std::uint32_t>(count);
    block->object.capacity_ = JSONObject::kBorrowed;
    JSONValue value = JSONValue::fromBlock(JSONValue::kObjectTag, block);
    for (std::size_t index = 0; index < count; ++index) {
        noteHeapText(members[index].first, chunks);
    }
    return value;
}

JSONValue JSONTreeBuilder::object(PendingMember* source, const std::uint32_t* order,
                                  std::size_t count, JSONTreeBuilder* chunks) {
    if (count >= JSONObject::kBorrowed) {
        throw std::length_error("JSON object is too large.");
    }
    // Long keys keep their characters after the members, when texts may lie in blocks.
    const bool inlineText = textsCanLieInBlocks();
    std::size_t textBytes = 0;
    if (inlineText) {
        for (std::size_t index = 0; index < count; ++index) {
            const std::size_t size = source[index].key.size();
            textBytes += size > kLocalTextCapacity ? size + 1 : 0;
        }
    }
    char* characters = nullptr;
    auto* block = make<ObjectBlock>(sizeof(ObjectBlock) + count * sizeof(JSONObject::Member),
                                    chunks, textBytes, &characters);
    JSONObject::Member* members = trailingMembers(block);
    block->object.members_ = members;
    block->object.capacity_ = JSONObject::kBorrowed;
    block->references.store(block->references.load(std::memory_order_relaxed) | kCheckedTextBit |
                                (inlineText ? kInlineTextBit : 0),
                            std::memory_order_relaxed);
    // The value owns the block from here, so a key whose copy fails takes the members made so far
    // with it.
    JSONValue value = JSONValue::fromBlock(JSONValue::kObjectTag, block);
    for (std::size_t index = 0; index < count; ++index) {
        PendingMember& member = source[order ? order[index] : index];
        const std::string_view key = member.key;
        if (inlineText && key.size() > kLocalTextCapacity) {
            std::construct_at(members + index, std::piecewise_construct, std::forward_as_tuple(),
                              std::forward_as_tuple(std::move(member.value)));
            std::memcpy(characters, key.data(), key.size());
            characters[key.size()] = '\0';
            pointTextAt(members[index].first, characters, key.size());
            characters += key.size() + 1;
        } else if (inlineText) {
            std::construct_at(members + index, std::piecewise_construct, std::forward_as_tuple(),
                              std::forward_as_tuple(std::move(member.value)));
            setLocalText(members[index].first, key.data(), key.size());
        } else {
            std::construct_at(members + index, std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(std::move(member.value)));
            noteHeapText(members[index].first, chunks);
        }
        block->object.size_ = static_cast<std::uint32_t>(index + 1);
    }
    return value;
}

// Frees a tree, or the part of it no one else holds, with as few atomic read-modify-writes as it
// can: the blocks of one chunk are mostly freed one after another, so the chunk's count drops once
// per run of them, and a block that several places of the tree share (the parser shares repeated
// tokens) loses its references in one step once the walk has met them all. Holding a decrement
// back only keeps a block or chunk alive a little longer; every one is made before finish()
// returns.
class JSONTreeBuilder::Releaser {
public:
    Releaser() = default;
    Releaser(const Releaser&) = delete;
    Releaser& operator=(const Releaser&) = delete;
    ~Releaser() { finish(); }

    // Destroys a block whose last reference the caller has dropped. The references its children
    // held are taken as they are read, and nothing is written to the dying block: the members and
    // elements of a parsed container live in the block itself and need no destructor.
    void destroy(std::uint64_t tag, detail::JSONBlock* block, std::size_t chunkBits) noexcept {
        if ((chunkBits & kRootFlag) != 0) {
            Document* document = chunkOf(block, chunkBits)->document;
            if (!document->shared.load(std::memory_order_acquire)) {
                freeDocument(document);
                return;
            }
        }
        switch (tag) {
            case JSONValue::kObjectTag: {
                // An object block always holds its members after itself (the view never owns them).
                const JSONObject& object = static_cast<ObjectBlock*>(block)->object;
                JSONObject::Member* members = object.members_;
                const std::size_t size = object.size_;
                for (std::size_t index = 0; index < std::min(size, kPrefetchDistance); ++index) {
                    prefetchBlock(members[index].second);
                }
                for (std::size_t index = 0; index < size; ++index) {
                    if (index + kPrefetchDistance < size) [[unlikely]] {
                        prefetchBlock(members[index + kPrefetchDistance].second);
                    }
                    releaseChild(members[index].second.bits_);
                    if ((chunkBits & kInlineTextBit) == 0) {
                        std::destroy_at(&members[index].first);
                    }
                }
                break;
            }
            case JSONValue::kArrayTag: {
                const JSONArray& array = static_cast<ArrayBlock*>(block)->elements;
                const JSONValue* elements = array.elements_;
                const std::size_t size = array.size_;
                for (std::size_t index = 0; index < std::min(size, kPrefetchDistance); ++index) {
                    prefetchBlock(elements[index]);
                }
                for (std::size_t index = 0; index < size; ++index) {
                    if (index + kPrefetchDistance < size) [[unlikely]] {
                        prefetchBlock(elements[index + kPrefetchDistance]);
                    }
                    releaseChild(elements[index].bits_);
                }
                // Elements an array built by code owns have their own storage (a view's are in
                // the block); their references are already taken.
                if (array.capacity_ != 0) {
                    ::operator delete(static_cast<void*>(array.elements_));
                }
                break;
            }
            case JSONValue::kStringTag:
            case JSONValue::kRawNumberTag:
            case JSONValue::kCheckedRawNumberTag:
                if ((chunkBits & kInlineTextBit) == 0) {
                    static_cast<StringBlock*>(block)->~StringBlock();
                }
                break;
            default:
                static_cast<IntegerBlock*>(block)->~IntegerBlock();
                break;
        }
        if ((chunkBits & kChunkedFlag) == 0) {
            ::operator delete(static_cast<void*>(block));
            return;
        }
        Chunk* chunk = chunkOf(block, chunkBits);
        if (chunk != chunk_) {
            leaveChunk();
            chunk_ = chunk;
        }
        ++freedInChunk_;
    }

    // Makes every decrement held back.
    void finish() noexcept {
        // Destroying a block may hold back decrements of its own children.
        while (heldSlots_ != 0) {
            drop(static_cast<std::size_t>(std::countr_zero(heldSlots_)));
        }
        leaveChunk();
    }

private:
    static constexpr std::size_t kHeldSlots = 32;

    struct Held {
        detail::JSONBlock* block;
        std::uint64_t tag;
        std::size_t count;
    };
    static_assert(kHeldSlots <= 32);

    // The walk reads each child's count as soon as it reaches it; asking for the children a few
    // places ahead lets their cache misses overlap with the work on the ones before.
    static constexpr std::size_t kPrefetchDistance = 4;

    static void prefetchBlock(const JSONValue& value) noexcept {
        if (value.bits_ >= JSONValue::kFirstCountedBits) {
            __builtin_prefetch(value.block(), 1);
        }
    }

    // Takes the reference that a value of bits `bits` holds.
    void releaseChild(std::uint64_t bits) noexcept {
        if (bits < JSONValue::kFirstCountedBits) {
            return;
        }
        const std::uint64_t tag = bits >> JSONValue::kTagShift;
        auto* block = reinterpret_cast<detail::JSONBlock*>(bits & JSONValue::kPayloadMask);
        // A count of one means no one else holds the block, so no other thread can change it.
        const std::size_t references = block->references.load(std::memory_order_acquire);
        if ((references & kCountMask) == 1) {
            destroy(tag, block, references & ~kCountMask);
            return;
        }
        const std::size_t slot =
            (reinterpret_cast<std::uintptr_t>(block) / kBlockAlignment) % kHeldSlots;
        const std::uint32_t bit = std::uint32_t{1} << slot;
        // Dropping the block held in the slot may destroy it, and destroying it may hold back a
        // child's decrement in this same slot: look again until the slot is free or holds this
        // block, so that no held decrement is ever overwritten.
        while ((heldSlots_ & bit) != 0) {
            if (held_[slot].block == block) {
                ++held_[slot].count;
                return;
            }
            drop(slot);
        }
        held_[slot] = Held{block, tag, 1};
        heldSlots_ |= bit;
    }

    // Makes the decrements held for one block; the last reference destroys it.
    void drop(std::size_t slot) noexcept {
        const Held held = held_[slot];
        heldSlots_ &= ~(std::uint32_t{1} << slot);
        // Holding every reference that is left means no other thread can change the count.
        std::size_t references = held.block->references.load(std::memory_order_acquire);
        if ((references & kCountMask) != held.count) {
            references = held.block->references.fetch_sub(held.count, std::memory_order_acq_rel);
            if ((references & kCountMask) != held.count) {
                return;
            }
        }
        destroy(held.tag, held.block, references & ~kCountMask);
    }

    // Takes the blocks freed in the current chunk off its count; the last frees the chunk.
    void leaveChunk() noexcept {
        if (chunk_ == nullptr) {
            return;
        }
        Chunk* chunk = std::exchange(chunk_, nullptr);
        const std::size_t freed = std::exchange(freedInChunk_, 0);
        // Blocks destroyed one by one mean the document can no longer be freed whole.
        std::atomic<bool>& shared = chunk->document->shared;
        if (!shared.load(std::memory_order_relaxed)) {
            shared.store(true, std::memory_order_relaxed);
        }
        // Every live block of the chunk being among those freed here means no one else can reach
        // its count.
        if (chunk->liveBlocks.load(std::memory_order_acquire) == freed ||
            chunk->liveBlocks.fetch_sub(freed, std::memory_order_acq_rel) == freed) {
            freeChunk(chunk);
        }
    }

    // Slots in use are marked in heldSlots_; the others are left unset.
    Held held_[kHeldSlots];
    std::uint32_t heldSlots_ = 0;
    Chunk* chunk_ = nullptr;
    std::size_t freedInChunk_ = 0;
};

void JSONTreeBuilder::release(std::uint64_t tag, detail::JSONBlock* block) noexcept {
    // A count of one means no one else holds the block, so no other thread can change the count.
    std::size_t references = block->references.load(std::memory_order_acquire);
    if ((references & kCountMask) != 1) {
        references = block->references.fetch_sub(1, std::memory_order_acq_rel);
        if ((references & kCountMask) != 1) {
            return;
        }
    }
    Releaser releaser;
    releaser.destroy(tag, block, references & ~kCountMask);
}

}  // namespace mirel::scene
