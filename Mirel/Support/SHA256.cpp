/*
 * Computes SHA-256 digests with OpenSSL for bytes in memory, for data fed in pieces and for whole
 * files. Each route runs through SHA256Hasher: construct it, call update as often as needed, then
 * finalize once. The file function feeds fixed blocks to one hasher, so its memory use does not
 * grow with the file. Hex text comes from hexString, which writes the spelling that isSHA256Hex
 * accepts.
 */
#include "Mirel/Support/SHA256.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::support {

namespace {

// OpenSSL initialises itself on the first thread that hashes and keeps that thread's error state
// until the thread ends; on a worker that lives as long as the process the block is never freed.
// Initialising it while the program starts, on the main thread, ties that state to the main
// thread, whose state OpenSSL frees at exit.
[[maybe_unused]] const bool kOpenSSLInitialised =
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;

}  // namespace

// Owns the OpenSSL context, so that it is freed even when the hasher's constructor throws halfway;
// EVP_MD_CTX_free accepts the null left by a failed allocation.
struct SHA256Hasher::Context {
    EVP_MD_CTX* evp = nullptr;
    bool finished = false;
    ~Context() { EVP_MD_CTX_free(evp); }
};

SHA256Hasher::SHA256Hasher() : context_(std::make_unique<Context>()) {
    context_->evp = EVP_MD_CTX_new();
    if (context_->evp == nullptr || EVP_DigestInit_ex(context_->evp, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is unavailable");
    }
}

// Defaulted here because unique_ptr must see the complete Context to delete it. A moved-from
// hasher is left with a null context_, which update and finalize refuse with std::logic_error.
SHA256Hasher::~SHA256Hasher() = default;
SHA256Hasher::SHA256Hasher(SHA256Hasher&&) noexcept = default;
SHA256Hasher& SHA256Hasher::operator=(SHA256Hasher&&) noexcept = default;

void SHA256Hasher::update(std::string_view bytes) {
    if (!context_ || context_->finished) {
        throw std::logic_error("SHA256Hasher used after finalize");
    }
    // An empty view may carry a null pointer and adds nothing to the digest, so OpenSSL is not
    // called for it.
    if (!bytes.empty() && EVP_DigestUpdate(context_->evp, bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("SHA-256 update failed");
    }
}

SHA256Digest SHA256Hasher::finalize() {
    if (!context_ || context_->finished) {
        throw std::logic_error("SHA256Hasher used after finalize");
    }
    // Set before the final call, so that a finalisation that fails cannot be tried again on the
    // same context.
    context_->finished = true;
    SHA256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->evp, digest.data(), &length) != 1 || length != digest.size()) {
        throw std::runtime_error("SHA-256 finalisation failed");
    }
    return digest;
}

std::string SHA256Hasher::finalizeHex() {
    return hexString(finalize());
}

bool isSHA256Hex(std::string_view text) {
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        // Upper-case digits are refused, so a digest has one accepted spelling and can be compared
        // as text.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string hexString(const SHA256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (unsigned char byte : digest) {
        // High half first: 0x0A gives '0' then 'a', so leading zeros are kept and 32 bytes give 64
        // digits.
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

SHA256Digest sha256(std::string_view bytes) {
    SHA256Hasher hasher;
    hasher.update(bytes);
    return hasher.finalize();
}

std::string sha256Hex(std::string_view bytes) {
    return hexString(sha256(bytes));
}

std::string sha256HexOfFile(const std::filesystem::path& file, std::stop_token stop) {
    constexpr std::size_t kBlockSize = 1024 * 1024;
    throwIfCancelled(stop);
    FileDescriptor descriptor;
    if (const int injected = FileOperationFaultInjector::consult(FileOperationStep::open)) {
        throw FileOperationFailure(FileOperationStep::open, file, injected);
    }
    do {
        descriptor.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    } while (!descriptor && errno == EINTR);
    if (!descriptor) {
        throw FileOperationFailure(FileOperationStep::open, file, errno);
    }

    SHA256Hasher hasher;
    std::vector<char> block(kBlockSize);
    for (;;) {
        throwIfCancelled(stop);
        if (const int injected = FileOperationFaultInjector::consult(FileOperationStep::read)) {
            throw FileOperationFailure(FileOperationStep::read, file, injected);
        }
        // Fill the whole block (short reads are possible) so that the block count is exact.
        std::size_t filled = 0;
        while (filled < block.size()) {
            const ssize_t count =
                ::read(descriptor.get(), block.data() + filled, block.size() - filled);
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw FileOperationFailure(FileOperationStep::read, file, errno);
            }
            if (count == 0) {
                break;
            }
            filled += static_cast<std::size_t>(count);
        }
        hasher.update(std::string_view(block.data(), filled));
        // A block left short means end of file. A file of exactly 2 MiB takes a third round that
        // reads nothing, and its empty update leaves the digest as it was.
        if (filled < block.size()) {
            break;
        }
    }
    return hasher.finalizeHex();
}

}  // namespace mirel::support
