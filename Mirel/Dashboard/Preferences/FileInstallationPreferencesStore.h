#pragma once

#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Dashboard/Preferences/InstallationPreferencesStoring.h"

namespace mirel::dashboard {

// The only reader and writer of the per-user installation preferences: one JSON document,
// "installation-preferences.json", in the private folder <data>/Mirel/Settings, holding the
// snapshot and the idempotency receipts of the changes it committed. Every change is a
// compare-and-swap on the revision under the exclusive lock of ".installation-preferences.lock"
// beside it; loads take that lock shared, so several processes can use the document. Calls of
// one instance are serialised; all of them block and are made off the main thread.
class FileInstallationPreferencesStore final : public InstallationPreferencesStoring,
                                               public InstallationKeyboardShortcutsStoring {
public:
    static constexpr std::size_t kMaximumDocumentBytes = 1'048'576;
    static constexpr std::size_t kMaximumReceipts = 512;

    struct Receipt {
        std::string requestID;
        std::int64_t expectedRevision = 0;
        InstallationPreferences preferences;
        UpdateInstallationPreferencesResult result;
        friend bool operator==(const Receipt&, const Receipt&) = default;
    };
    struct SupportedReceipt {
        std::string requestID;
        std::int64_t expectedRevision = 0;
        SupportedInstallationPreferencesUpdate update;
        UpdateSupportedInstallationPreferencesResult result;
        friend bool operator==(const SupportedReceipt&, const SupportedReceipt&) = default;
    };
    struct KeyboardShortcutsReceipt {
        std::string requestID;
        std::int64_t expectedRevision = 0;
        InstallationKeyboardShortcuts shortcuts;
        ReplaceInstallationKeyboardShortcutsResult result;
        friend bool operator==(const KeyboardShortcutsReceipt&,
                               const KeyboardShortcutsReceipt&) = default;
    };
    // The stored document.
    struct Document {
        std::int64_t formatVersion = 1;
        InstallationPreferencesSnapshot snapshot;
        std::vector<Receipt> receipts;
        std::vector<SupportedReceipt> supportedReceipts;
        std::vector<KeyboardShortcutsReceipt> keyboardShortcutsReceipts;
        friend bool operator==(const Document&, const Document&) = default;
    };

    // The document's standard place: <data>/Mirel/Settings/installation-preferences.json.
    static std::filesystem::path defaultFile();

    // Touches nothing on disk.
    explicit FileInstallationPreferencesStore(std::filesystem::path file = defaultFile());

    InstallationPreferencesSnapshot load(std::stop_token stop) override;
    UpdateInstallationPreferencesResult compareAndSwap(
        const UpdateInstallationPreferencesRequest& request, std::stop_token stop) override;
    ReplaceInstallationKeyboardShortcutsResult compareAndSwapKeyboardShortcuts(
        const ReplaceInstallationKeyboardShortcutsRequest& request, std::stop_token stop) override;

    const std::filesystem::path& file() const { return file_; }
    const std::filesystem::path& lockFile() const { return lockFile_; }

    // The document's JSON and its invariants, for tests and tools. `decodeDocument` throws
    // InstallationPreferencesFailure "store_corrupt" for what does not decode or breaks a rule.
    static Document decodeDocument(std::string_view bytes);
    static std::string encodeDocument(const Document& document);
    static void validate(const Document& document);

private:
    void prepareDirectories() const;
    Document readDocument() const;
    void writeDocument(const Document& document, std::stop_token stop) const;
    UpdateInstallationPreferencesResult compareAndSwapLocked(
        const UpdateInstallationPreferencesRequest& request, std::stop_token stop) const;
    ReplaceInstallationKeyboardShortcutsResult compareAndSwapKeyboardShortcutsLocked(
        const ReplaceInstallationKeyboardShortcutsRequest& request, std::stop_token stop) const;

    std::filesystem::path file_;
    std::filesystem::path lockFile_;
    std::mutex mutex_;
};

}  // namespace mirel::dashboard
