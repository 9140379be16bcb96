/*
 * Checks snapshots and request arguments, turning each violation into a failure built by
 * InstallationPreferencesFailure::validation, hence not retryable and marked as having written
 * nothing. The code separates the two sources: storeCorrupt for a bad snapshot, invalidArgument
 * for a bad request ID or expected revision.
 */
#include "Mirel/Dashboard/Preferences/InstallationPreferencesContract.h"

#include <string>

#include "Mirel/Dashboard/Preferences/InstallationPreferences.h"
#include "Mirel/Dashboard/Preferences/InstallationPreferencesFailure.h"
#include "Mirel/Dashboard/Preferences/MirelCommandCatalog.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::dashboard::InstallationPreferencesContract {

namespace {

using PreferencesFailureCode = InstallationPreferencesFailure::Code;

constexpr std::string_view kSettingsCorrupt = "本机设置数据无效。";
constexpr std::string_view kShortcutsCorrupt = "本机快捷键设置无效。";
constexpr std::string_view kInvalidRequestID = "请求标识无效，请重试。";
constexpr std::string_view kInvalidRevision = "设置版本无效，请重新加载设置。";
constexpr std::size_t kMinimumRequestIDLength = 8;
constexpr std::size_t kMaximumRequestIDLength = 96;

}  // namespace

void validate(const InstallationPreferencesSnapshot& snapshot) {
    if (snapshot.revision < 0) {
        throw InstallationPreferencesFailure::validation(PreferencesFailureCode::storeCorrupt,
                                                         std::string(kSettingsCorrupt));
    }
    // Whatever code the catalog reports is replaced, because a bad shortcut inside a snapshot
    // counts as corrupt data and not as a mistake in the current request. Exceptions of other
    // types pass through unchanged.
    try {
        MirelCommandCatalog::validate(snapshot.preferences.keyboardShortcuts);
    } catch (const InstallationPreferencesFailure&) {
        throw InstallationPreferencesFailure::validation(PreferencesFailureCode::storeCorrupt,
                                                         std::string(kShortcutsCorrupt));
    }
}

void validateRequestID(std::string_view requestID) {
    // The length counts user-perceived characters; the character check looks at every scalar.
    const auto scalars = support::decodeUTF8(requestID);
    const auto length = support::wellFormedGraphemeClusterCount(requestID);
    // Presence is tested before `*length` is read, so undecodable text is rejected without
    // dereferencing an empty result. "req-0001" has 8 characters and passes; "req-001" has 7 and
    // fails.
    bool valid = scalars && length && *length >= kMinimumRequestIDLength &&
                 *length <= kMaximumRequestIDLength;
    if (valid) {
        for (const char32_t scalar : *scalars) {
            const bool punctuation =
                scalar == U'.' || scalar == U'_' || scalar == U':' || scalar == U'-';
            if (!punctuation && !support::isAlphanumeric(scalar)) {
                valid = false;
                break;
            }
        }
    }
    if (!valid) {
        throw InstallationPreferencesFailure::validation(PreferencesFailureCode::invalidArgument,
                                                         std::string(kInvalidRequestID));
    }
}

void validateExpectedRevision(std::int64_t expectedRevision) {
    // Only the sign is checked, with no comparison to the stored revision. Zero must pass, since
    // it is the revision before the first write.
    if (expectedRevision < 0) {
        throw InstallationPreferencesFailure::validation(PreferencesFailureCode::invalidArgument,
                                                         std::string(kInvalidRevision));
    }
}

}  // namespace mirel::dashboard::InstallationPreferencesContract
