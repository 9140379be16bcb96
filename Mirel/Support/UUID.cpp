/*
 * Makes random UUID text and checks the form of such text. Both makers share one formatter and
 * differ only in the digit table they pass to it.
 */
#include "Mirel/Support/UUID.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <climits>
#include <stdexcept>

namespace mirel::support {

void fillRandomBytes(unsigned char* destination, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        // May deliver fewer bytes than asked, so the loop goes on from `filled`.
        const ssize_t count = ::getrandom(destination + filled, size - filled, 0);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Kernels without getrandom: fall back on OpenSSL's generator.
            const std::size_t remaining = size - filled;
            // `RAND_bytes` takes an int length, so a larger remainder throws instead of being
            // narrowed.
            if (remaining > static_cast<std::size_t>(INT_MAX) ||
                RAND_bytes(destination + filled, static_cast<int>(remaining)) != 1) {
                throw std::runtime_error("no random source is available");
            }
            return;
        }
        filled += static_cast<std::size_t>(count);
    }
}

namespace {

std::string makeUUID(const char* digits) {
    std::array<unsigned char, 16> bytes{};
    fillRandomBytes(bytes.data(), bytes.size());
    // The high half of byte 6 becomes the version digit 4: 0xB7 turns into 0x47.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10, the variant: 0xF5 turns into 0xB5, so this digit is 8, 9, A or
    // B.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // These are byte indexes at two digits each: the hyphen before byte 4 lands at text
        // position 8, the one before byte 6 at 13.
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes[index] >> 4]);
        text.push_back(digits[bytes[index] & 0x0F]);
    }
    return text;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string makeUUIDString() {
    return makeUUID("0123456789ABCDEF");
}

std::string makeLowercaseUUIDString() {
    return makeUUID("0123456789abcdef");
}

bool isCanonicalUUID(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t index = 0; index < text.size(); ++index) {
        const bool hyphenPosition = index == 8 || index == 13 || index == 18 || index == 23;
        // A hyphen at any other position fails too, being no hexadecimal digit.
        if (hyphenPosition ? text[index] != '-' : !isHexDigit(text[index])) {
            return false;
        }
    }
    return true;
}

}  // namespace mirel::support
