/*
 * Decides whether a listing of user audio tracks may be used, and builds the failures reported for
 * that library. A snapshot goes through validate, which checks the track count, then the
 * uniqueness of the identifiers, then the fields of each summary, and throws the same integrity
 * failure for whichever rule breaks first. No state is kept between calls, so the same snapshot
 * can be checked again, as the list use case does after the index constructor has done so.
 */
#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryContract.h"

#include <cmath>
#include <set>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace UserBackgroundAudioLibraryContract {

namespace {

constexpr std::string_view kUserAudioIdentifierPrefix = "user_audio_";

bool isSafeID(std::string_view id) {
    // The length must be exactly 11 + 40 = 51 bytes, so a longer identifier with a good beginning
    // is refused. The upper-case digits A to F are refused below as well.
    if (id.size() != kUserAudioIdentifierPrefix.size() + 40 ||
        !id.starts_with(kUserAudioIdentifierPrefix)) {
        return false;
    }
    for (const char character : id.substr(kUserAudioIdentifierPrefix.size())) {
        if (!((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool isSafeContentType(std::string_view type) {
    return !type.empty() && type.size() <= 256 && support::consistsOfAlphanumericsOr(type, ".-_");
}

}  // namespace

bool isSafeTitle(std::string_view title) {
    // The byte limit runs first, so the later scans work on at most 1024 bytes. The scalar limit
    // is the tighter one: 160 scalars of at most four bytes fill no more than 640 bytes.
    return !title.empty() && title.size() <= 1024 && support::isValidUTF8(title) &&
           support::unicodeScalarCount(title) <= 160 &&
           !support::containsControlOrFormatCharacter(title);
}

bool isSafe(const UserBackgroundAudioSummary& summary) {
    // Both ends of each range are included: a duration runs from one millisecond to 86400 seconds,
    // which is one day, and a byte count from 1 to 2^31, so a track of zero bytes is refused.
    return isSafeID(summary.id) && isSafeTitle(summary.title) &&
           std::isfinite(summary.durationSeconds) && summary.durationSeconds >= 0.001 &&
           summary.durationSeconds <= 86400.0 && isSafeContentType(summary.contentTypeIdentifier) &&
           summary.byteCount >= 1 && summary.byteCount <= kMaximumByteCount;
}

void validate(const UserBackgroundAudioLibrarySnapshot& snapshot) {
    if (snapshot.audio.size() > kMaximumTracks) {
        throw UserBackgroundAudioLibraryFailures::integrity();
    }
    // The set holds views into the snapshot's own strings, so the snapshot must not change while
    // the set is in use.
    std::set<std::string_view> identifiers;
    for (const UserBackgroundAudioSummary& summary : snapshot.audio) {
        // insert reports false in its second member when the identifier is already present, which
        // is how a duplicate shows up.
        if (!identifiers.insert(summary.id).second) {
            throw UserBackgroundAudioLibraryFailures::integrity();
        }
    }
    for (const UserBackgroundAudioSummary& summary : snapshot.audio) {
        if (!isSafe(summary)) {
            throw UserBackgroundAudioLibraryFailures::integrity();
        }
    }
}

}  // namespace UserBackgroundAudioLibraryContract

namespace UserBackgroundAudioLibraryFailures {

using Code = ProjectOperationFailure::Code;

// The first flag is true in just the three failures whose advice ends in "try again": unavailable,
// integrity and openFailed.
ProjectOperationFailure invalidRequest() {
    return {Code::invalidAudio,
            "The user audio library request is outside the supported range.",
            false,
            true,
            std::nullopt,
            "Choose an available user audio track."};
}

ProjectOperationFailure unavailable() {
    return {Code::resourceUnavailable,
            "The user audio library is unavailable.",
            true,
            true,
            std::nullopt,
            "Check the Mirel audio library folder and try again."};
}

// The 128 in the advice repeats kMaximumTracks as plain text, so a change of that limit has to be
// made here too.
ProjectOperationFailure tooLarge() {
    return {Code::operationLimitExceeded,
            "The user audio library contains too many entries.",
            false,
            true,
            std::nullopt,
            "Keep no more than 512 visible items and 128 audio tracks."};
}

ProjectOperationFailure integrity() {
    return {Code::resourceIntegrityFailed,
            "The user audio library returned invalid metadata.",
            true,
            true,
            std::nullopt,
            "Refresh the audio library and try again."};
}

ProjectOperationFailure openFailed() {
    return {Code::resourceUnavailable,
            "The user audio library could not be opened in the file manager.",
            true,
            true,
            std::nullopt,
            "Check file manager access and try again."};
}

}  // namespace UserBackgroundAudioLibraryFailures

}  // namespace mirel::scene
