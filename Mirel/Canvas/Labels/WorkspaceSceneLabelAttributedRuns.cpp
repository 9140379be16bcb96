/*
 * Turns the styled runs stored in a label entry's extension fields into text runs for the mesh
 * builder, or returns nothing so that the caller can use the label's single style. resolve walks
 * the stored array, checks that its pieces cover the text without gap or overlap, and has style
 * decode each element through the small helpers for numbers, colours and typography. Only when the
 * whole array has passed does it call the caller's makeAttributedText for each piece. One bad
 * element rejects the whole array, so a label is never partly styled.
 */
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelAttributedRuns.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <set>
#include <string_view>

#include "Mirel/Support/UnicodeText.h"

namespace mirel::canvas::WorkspaceSceneLabelAttributedRuns {

namespace {

constexpr std::string_view kRunsKey = "mirelAttributedRuns";
constexpr std::size_t kMaximumRuns = 256;
constexpr std::size_t kMaximumFontNameCharacters = 255;
constexpr std::size_t kMaximumFontNameBytes = 1024;
constexpr double kMinimumFontSize = 1;
constexpr double kMaximumFontSize = 512;
// 2^63 is exact as a double, while the largest int64, 2^63 - 1, is not; that is why offset rejects
// with >= against this value.
constexpr double kTwoToThe63 = 9223372036854775808.0;

struct RunStyle {
    scene::SceneDirectionalLabelStyle style;
    engine::FontFaceInfo font;
};

// A null pointer, which is how an absent key arrives, gives nothing just as a value of the wrong
// type does, so callers can pass the result of find straight in.
std::optional<double> finiteNumber(const scene::JSONValue* value) {
    if (value == nullptr || !value->isNumeric()) {
        return std::nullopt;
    }
    const auto number = value->doubleValue();
    if (!number || !std::isfinite(*number)) {
        return std::nullopt;
    }
    return number;
}

// Accepts whole numbers only: 3.0 gives 3, while 3.5, -1 and 2^63 give nothing. The range test has
// to come before the cast, because converting a double that does not fit the integer type is
// undefined behaviour.
std::optional<std::int64_t> offset(const scene::JSONValue* value) {
    const auto number = finiteNumber(value);
    if (!number || *number < 0 || *number >= kTwoToThe63 || std::floor(*number) != *number) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

std::optional<scene::SceneDirectionalLabelColor> color(const scene::JSONValue* value) {
    const auto* object = value != nullptr ? value->object() : nullptr;
    if (object == nullptr) {
        return std::nullopt;
    }
    scene::SceneDirectionalLabelColor result;
    // All four channels are required, alpha included, and a value outside 0 to 1 rejects the
    // colour instead of being clamped.
    for (const auto& [key, channel] : {std::pair<std::string_view, double*>{"red", &result.red},
                                       {"green", &result.green},
                                       {"blue", &result.blue},
                                       {"alpha", &result.alpha}}) {
        const auto number = finiteNumber(object->find(key));
        if (!number || *number < 0 || *number > 1) {
            return std::nullopt;
        }
        *channel = *number;
    }
    return result;
}

// Copies just the typography keys out of the run object, so the decoder does not see the run's
// other members such as location or color. A missing key rejects the run; no default is filled in.
std::optional<scene::SceneDirectionalLabelTypography> typography(const scene::JSONObject& object) {
    scene::JSONObject copied;
    for (const auto key : scene::SceneDirectionalLabelTypography::knownStorageKeys()) {
        const auto* value = object.find(key);
        if (value == nullptr) {
            return std::nullopt;
        }
        copied.set(std::string(key), *value);
    }
    auto decoded = scene::SceneDirectionalLabelTypography::fromStorageValue(copied);
    if (!decoded || !scene::SceneDirectionalLabelTypography::isValid(*decoded)) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<RunStyle> style(const scene::JSONObject& object, const engine::FontLibrary& fonts) {
    const auto* nameValue = object.find("fontPostScriptName");
    const std::string* name = nameValue != nullptr ? nameValue->string() : nullptr;
    // The byte limit comes first, so the later checks read at most 1024 bytes, and grapheme
    // clusters are counted only in text already known to be valid UTF-8.
    if (name == nullptr || name->empty() || name->size() > kMaximumFontNameBytes ||
        !support::isValidUTF8(*name) ||
        support::graphemeClusterCount(*name) > kMaximumFontNameCharacters ||
        support::containsControlCharacter(*name)) {
        return std::nullopt;
    }
    const auto size = finiteNumber(object.find("fontSizePoints"));
    if (!size || *size < kMinimumFontSize || *size > kMaximumFontSize) {
        return std::nullopt;
    }
    auto font = fonts.findByPostScriptName(*name);
    // A face returned under a different name counts as not installed.
    if (!font || font->postScriptName != *name) {
        return std::nullopt;
    }
    auto runColor = color(object.find("color"));
    auto runTypography = typography(object);
    if (!runColor || !runTypography) {
        return std::nullopt;
    }
    RunStyle result;
    result.style.fontPostScriptName = *name;
    result.style.fontSizePoints = *size;
    result.style.color = std::move(*runColor);
    result.style.typography = std::move(*runTypography);
    result.font = std::move(*font);
    return result;
}

// The offsets, in UTF-16 units, between the text's user-perceived characters (both ends
// included).
std::optional<std::set<std::int32_t>> characterBoundaries(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        return std::nullopt;
    }
    iterator->setText(text);
    std::set<std::int32_t> boundaries;
    // For "a", "e" and a combining accent (3 units) the set is 0, 1 and 3; offset 2 is absent
    // because it would cut the accent from its letter.
    for (std::int32_t at = iterator->first(); at != icu::BreakIterator::DONE;
         at = iterator->next()) {
        boundaries.insert(at);
    }
    return boundaries;
}

}  // namespace

std::optional<ResolvedText> resolve(const scene::SceneDirectionalLabelEntry& entry,
                                    const MakeAttributedText& makeAttributedText,
                                    const engine::FontLibrary& fonts) {
    const auto* runsValue = entry.extensionFields.find(kRunsKey);
    const auto* runs = runsValue != nullptr ? runsValue->array() : nullptr;
    if (runs == nullptr || runs->empty() || runs->size() > kMaximumRuns ||
        !support::isValidUTF8(entry.text)) {
        return std::nullopt;
    }
    // Stored offsets count UTF-16 units while entry.text is UTF-8, so the checks run on this
    // converted copy. An emoji outside the basic plane takes 4 bytes there but 2 units here.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(entry.text);
    const std::int64_t length = text.length();
    if (length < 1) {
        return std::nullopt;
    }
    const auto boundaries = characterBoundaries(text);
    if (!boundaries) {
        return std::nullopt;
    }
    struct Piece {
        std::int32_t location;
        std::int32_t length;
        RunStyle style;
    };
    std::vector<Piece> pieces;
    std::int64_t running = 0;
    for (const auto& element : *runs) {
        const auto* object = element.object();
        if (object == nullptr || object->empty()) {
            return std::nullopt;
        }
        const auto location = offset(object->find("location"));
        const auto runLength = offset(object->find("length"));
        // Each run must start where the last one ended. With 5 units, (0,2) then (2,3) passes,
        // (0,2) then (3,2) leaves a gap and fails, and (0,2) then (2,4) fails because 4 > 5 - 2.
        // Comparing with the remaining length avoids adding two unchecked offsets, and it keeps
        // the sums below within the text's 32-bit length.
        if (!location || !runLength || *location != running || *runLength < 1 ||
            *runLength > length - running) {
            return std::nullopt;
        }
        const auto start = static_cast<std::int32_t>(*location);
        const auto end = static_cast<std::int32_t>(*location + *runLength);
        if (!boundaries->contains(start) || !boundaries->contains(end)) {
            return std::nullopt;
        }
        auto runStyle = style(*object, fonts);
        if (!runStyle) {
            return std::nullopt;
        }
        pieces.push_back({start, end - start, std::move(*runStyle)});
        running = end;
    }
    // Catches runs that stop short: a lone (0,2) over 5 units leaves running at 2.
    if (running != length) {
        return std::nullopt;
    }
    ResolvedText resolved;
    // front() is valid because the array was checked to be non-empty and each accepted element
    // added one piece.
    resolved.materialColor = pieces.front().style.style.color;
    for (const auto& piece : pieces) {
        // Declared inside the loop because toUTF8String appends to its target.
        std::string substring;
        text.tempSubString(piece.location, piece.length).toUTF8String(substring);
        auto made = makeAttributedText(substring, piece.style.style, piece.style.font);
        std::string madeText;
        for (const auto& run : made) {
            madeText += run.text;
        }
        // The callback may split a piece into several runs, but joined together they must give
        // back exactly the same text.
        if (madeText != substring) {
            return std::nullopt;
        }
        resolved.value.insert(resolved.value.end(), made.begin(), made.end());
    }
    return resolved;
}

}  // namespace mirel::canvas::WorkspaceSceneLabelAttributedRuns
