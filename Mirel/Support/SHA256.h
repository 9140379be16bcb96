#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace mirel::support {

using SHA256Digest = std::array<unsigned char, 32>;

SHA256Digest sha256(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);
std::string hexString(const SHA256Digest& digest);
// Whether `text` is a digest as `sha256Hex` writes it: 64 lower-case hexadecimal digits.
bool isSHA256Hex(std::string_view text);

// The digest of a file's contents, read in blocks of 1 MiB. `stop` is checked before every block;
// a requested stop throws OperationCancelled. Open and read errors throw FileOperationFailure.
std::string sha256HexOfFile(const std::filesystem::path& file, std::stop_token stop = {});

// Incremental SHA-256: feed any number of pieces, then take the digest once.
class SHA256Hasher {
public:
    SHA256Hasher();
    ~SHA256Hasher();
    SHA256Hasher(SHA256Hasher&&) noexcept;
    SHA256Hasher& operator=(SHA256Hasher&&) noexcept;
    SHA256Hasher(const SHA256Hasher&) = delete;
    SHA256Hasher& operator=(const SHA256Hasher&) = delete;

    void update(std::string_view bytes);
    // Ends the computation; further updates or finalisations throw std::logic_error.
    SHA256Digest finalize();
    std::string finalizeHex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace mirel::support
