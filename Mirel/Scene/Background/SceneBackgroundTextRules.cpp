/*
 * Answers two questions about a text by walking its Unicode scalars with ICU; invalid UTF-8 makes
 * both answers true.
 */
#include "Mirel/Scene/Background/SceneBackgroundTextRules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace mirel::scene::background_text {
namespace {

// Calls `visit` with each scalar; answers false for invalid UTF-8.
template <typename Visit>
bool forEachScalar(std::string_view utf8, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    // ICU offsets are 32-bit. A longer text does not survive the round trip through the narrower
    // type and counts as invalid.
    if (utf8.size() != static_cast<std::size_t>(length)) {
        return false;
    }
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        // U8_NEXT advances the offset itself and yields a negative value for an ill-formed
        // sequence.
        if (scalar < 0) {
            return false;
        }
        visit(scalar);
    }
    return true;
}

}  // namespace

bool containsControlOrFormatScalar(std::string_view utf8) {
    bool found = false;
    const bool valid = forEachScalar(utf8, [&](UChar32 scalar) {
        const auto category = static_cast<UCharCategory>(u_charType(scalar));
        if (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR) {
            found = true;
        }
    });
    return !valid || found;
}

// Trimming leaves nothing exactly when every scalar is white space, so no trimming is done; an
// empty text is blank too.
bool isBlankAfterTrimming(std::string_view utf8) {
    bool blank = true;
    const bool valid = forEachScalar(utf8, [&](UChar32 scalar) {
        if (!u_isUWhiteSpace(scalar)) {
            blank = false;
        }
    });
    return !valid || blank;
}

}  // namespace mirel::scene::background_text
