/*
 * Checks a signed feed for a newer version and posts a notification when a background check finds
 * one. Both public checks go through check(), which fetches the feed and its signature, verifies
 * the signature over the raw bytes, and only then parses them and compares versions. A background
 * result goes on to notify(), which skips a version already announced; a check the user asked for
 * only returns its result. The last announced version lives in the state file, while the mutex
 * guards the notification scheduler and the flag for a user's check.
 */
#include "Mirel/Diagnostics/MirelUpdateController.h"

#include <openssl/evp.h>

#include <QByteArray>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "Mirel/Account/Service/HTTPTransport.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/StringTables.h"

#ifndef MIREL_UPDATE_FEED_URL
// Applies only when the build defines no feed address; setting() reads the environment variable of
// the same name first.
#define MIREL_UPDATE_FEED_URL ""
#endif
#ifndef MIREL_UPDATE_PUBLIC_KEY
// Base64 text, which fromBuildSettings() decodes to the raw key.
#define MIREL_UPDATE_PUBLIC_KEY ""
#endif

namespace mirel::diagnostics {

namespace {

std::string setting(const char* variable, const char* built) {
    const char* value = std::getenv(variable);
    // A variable that is set wins even when it is empty; the built value is used only when the
    // variable does not exist.
    return value != nullptr ? value : built;
}

// Splits a version into its numbers, stopping at the first character that is neither digit nor
// dot: "1.12.3-beta" gives 1, 12, 3. An empty part counts as 0, so "1..2" gives 1, 0, 2.
std::vector<long long> versionParts(const std::string& version) {
    std::vector<long long> parts;
    long long current = 0;
    bool digits = false;
    for (char character : version) {
        if (character >= '0' && character <= '9') {
            // The cap is applied at every digit, so a very long run of digits cannot overflow. Two
            // parts above 1000000000 therefore compare as equal.
            current = std::min(current * 10 + (character - '0'), 1000000000LL);
            digits = true;
        } else if (character == '.') {
            parts.push_back(current);
            current = 0;
            digits = false;
        } else {
            break;  // a suffix ("-beta") does not count
        }
    }
    // Adds the last number, which has no dot after it. A trailing dot adds nothing, so "1." gives
    // just 1, while a text with no number gives a single 0, so the result is never empty.
    if (digits || parts.empty()) {
        parts.push_back(current);
    }
    return parts;
}

// A text of the update notification in the language the interface is in when it is posted.
std::string notificationText(bool english, std::string_view key, const std::string& version) {
    const auto& table = widgets::Localization::shared().tables().table(
        english ? widgets::InterfaceLanguage::english
                : widgets::InterfaceLanguage::simplifiedChinese);
    const auto found = table.find(key);
    // A key missing from the table is shown as it is, so the notification still has some text.
    const QString pattern = found != table.end()
                                ? found->second
                                : QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    return widgets::formatText(pattern, {{"version", version}}).toStdString();
}

}  // namespace

std::optional<UpdateFeedSettings> UpdateFeedSettings::fromBuildSettings() {
    UpdateFeedSettings settings{setting("MIREL_UPDATE_FEED_URL", MIREL_UPDATE_FEED_URL), {}};
    const QByteArray key = QByteArray::fromBase64(
        QByteArray::fromStdString(setting("MIREL_UPDATE_PUBLIC_KEY", MIREL_UPDATE_PUBLIC_KEY)));
    settings.publicKey = key.toStdString();
    // rfind() from position 0 can match only at the start, which makes it a prefix test. The key
    // must decode to 32 bytes, the size of a raw Ed25519 public key. Failing either yields no
    // settings, and check() then answers failed without sending anything.
    if (settings.feedURL.rfind("https://", 0) != 0 || settings.publicKey.size() != 32) {
        return std::nullopt;
    }
    return settings;
}

MirelUpdateController::MirelUpdateController(std::optional<UpdateFeedSettings> settings,
                                             std::shared_ptr<account::HTTPTransporting> transport,
                                             std::string currentVersion,
                                             std::filesystem::path stateFolder,
                                             std::function<bool()> interfaceIsEnglish)
    : settings_(std::move(settings)),
      transport_(std::move(transport)),
      currentVersion_(std::move(currentVersion)),
      stateFile_(std::move(stateFolder) / kStateFileName),
      interfaceIsEnglish_(std::move(interfaceIsEnglish)) {}

void MirelUpdateController::setNotifications(
    std::shared_ptr<UpdateNotificationScheduling> notifications) {
    // notify() copies this pointer under the same mutex, so a scheduler replaced during a
    // notification stays alive until that call is done with it.
    std::lock_guard lock(mutex_);
    notifications_ = std::move(notifications);
}

bool MirelUpdateController::verifySignature(const std::string& feed, const std::string& signature,
                                            const std::string& publicKey) {
    // Ed25519 keys are 32 bytes and signatures 64; other lengths are refused before OpenSSL is
    // called.
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.data()),
                                    publicKey.size()),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // No digest is named because Ed25519 hashes the message itself; OpenSSL requires the null here
    // and the one-shot verify call below.
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Only 1 means a match. Zero and negative results, a wrong signature or an error, both count
    // as not verified.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(feed.data()),
                            feed.size()) == 1;
}

// Compares number by number, so "1.10" is newer than "1.9". The shorter list is padded with zeros,
// which makes "1.2" equal to "1.2.0", and suffixes are ignored, so "2.0-beta" equals "2.0".
int MirelUpdateController::compareVersions(const std::string& lhs, const std::string& rhs) {
    std::vector<long long> left = versionParts(lhs);
    std::vector<long long> right = versionParts(rhs);
    const std::size_t count = std::max(left.size(), right.size());
    left.resize(count, 0);
    right.resize(count, 0);
    return left < right ? -1 : (left == right ? 0 : 1);
}

// A missing, unreadable or malformed state file reads as no version announced yet, so the worst
// outcome is a repeated notification.
std::optional<std::string> MirelUpdateController::lastNotifiedVersion() const {
    try {
        std::ifstream input(stateFile_, std::ios::binary);
        if (!input) {
            return std::nullopt;
        }
        const std::string bytes((std::istreambuf_iterator<char>(input)), {});
        const scene::JSONValue value = scene::LosslessJSONValueCodec::decode(bytes);
        const scene::JSONObject* object = value.object();
        const scene::JSONValue* version = object ? object->find("version") : nullptr;
        if (version && version->string()) {
            return *version->string();
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<AvailableUpdate> MirelUpdateController::checkForUpdates(bool userInitiated,
                                                                      std::stop_token stop) {
    // Drops the status: a failed check and an up-to-date one both come back empty.
    // checkForUpdatesInteractively() keeps them apart.
    return check(userInitiated, std::move(stop)).update;
}

UpdateCheckResult MirelUpdateController::checkForUpdatesInteractively(std::stop_token stop) {
    return check(true, std::move(stop));
}

UpdateCheckResult MirelUpdateController::check(bool userInitiated, std::stop_token stop) {
    using Status = UpdateCheckResult::Status;
    if (!settings_ || !transport_) {
        return {Status::failed, std::nullopt};
    }
    if (userInitiated) {
        std::lock_guard lock(mutex_);
        // notify() reads this flag under the same mutex, so a background check that gets there
        // while it is set posts nothing.
        userInitiatedCheckInProgress_ = true;
    }
    struct EndCycle {
        MirelUpdateController* controller;
        ~EndCycle() {
            std::lock_guard lock(controller->mutex_);
            controller->userInitiatedCheckInProgress_ = false;
        }
    } endCycle{this};

    std::optional<AvailableUpdate> update;
    try {
        account::HTTPRequest request;
        request.url = settings_->feedURL;
        request.timeoutSeconds = 30;
        const account::HTTPResponse feed = transport_->send(request, stop);
        // The signature is a separate file beside the feed; the request is reused with its timeout
        // and only the address changes.
        request.url = settings_->feedURL + ".sig";
        const account::HTTPResponse signature = transport_->send(request, stop);
        // A feed of up to 1 MiB (1048576 bytes) is accepted; the size is checked before the body
        // is verified or parsed.
        if (feed.status != 200 || signature.status != 200 || feed.body.size() > 1048576) {
            return {Status::failed, std::nullopt};
        }
        const std::string signatureBytes =
            QByteArray::fromBase64(QByteArray::fromStdString(signature.body).trimmed())
                .toStdString();
        // Must stay ahead of the decoding and run on the body exactly as received, since the
        // signature covers those bytes and not the parsed values.
        if (!verifySignature(feed.body, signatureBytes, settings_->publicKey)) {
            return {Status::failed, std::nullopt};  // an unsigned or altered feed announces nothing
        }
        const scene::JSONValue value = scene::LosslessJSONValueCodec::decode(feed.body);
        const scene::JSONObject* object = value.object();
        const scene::JSONValue* version = object ? object->find("version") : nullptr;
        const scene::JSONValue* display = object ? object->find("displayVersion") : nullptr;
        // The version ends up in the notification's identifier and in the state file, so an empty
        // or overlong one is rejected here.
        if (!version || !version->string() || version->string()->empty() ||
            version->string()->size() > 64) {
            return {Status::failed, std::nullopt};
        }
        // Equal counts as up to date, and so does a lower version: with 1.4 running, a signed feed
        // that names 1.3 offers nothing.
        if (compareVersions(*version->string(), currentVersion_) <= 0) {
            return {Status::upToDate, std::nullopt};
        }
        // The strings are copied because the pointers refer into the parsed value, which ends with
        // this block. Without a "displayVersion" string, the plain version is shown.
        update =
            AvailableUpdate{*version->string(),
                            display && display->string() ? *display->string() : *version->string()};
    } catch (const std::exception&) {
        return {Status::failed, std::nullopt};
    }
    if (!userInitiated) {
        // The update is set here, as the other ways out of the block above have returned.
        notify(*update);
    }
    return {Status::available, update};
}

void MirelUpdateController::notify(const AvailableUpdate& update) {
    std::shared_ptr<UpdateNotificationScheduling> notifications;
    {
        // The lock covers only the flag and the pointer copy; reading the file, asking for the
        // language and scheduling happen after it is released.
        std::lock_guard lock(mutex_);
        if (userInitiatedCheckInProgress_) {
            return;
        }
        notifications = notifications_;
    }
    // An empty optional differs from any version, so the first update found passes. The match is
    // on the exact text, not through compareVersions().
    if (!notifications || lastNotifiedVersion() == update.version) {
        return;
    }
    // Without a language callback the text is in English.
    const bool english = !interfaceIsEnglish_ || interfaceIsEnglish_();
    UpdateNotificationRequest request{
        "update-available-" + update.version,
        notificationText(english, "notifications.update.available.title", update.displayVersion),
        notificationText(english, "notifications.update.available.body", update.displayVersion)};
    if (!notifications->schedule(request)) {
        return;  // tried again at the next check
    }
    try {
        // Written only after scheduling succeeded, so a refused notification is not recorded as
        // shown. The file holds just this version, replacing the one before, and if the write
        // fails the same update is announced again at a later background check.
        support::writeFileAtomically(
            stateFile_,
            scene::LosslessJSONValueCodec::encode(
                scene::JSONValue(scene::JSONObject{{"version", scene::JSONValue(update.version)}})),
            0600);
    } catch (const std::exception&) {
    }
}

}  // namespace mirel::diagnostics

// The build-time settings above are this file's alone; they do not reach the next source of a unity
// batch.
#undef MIREL_UPDATE_FEED_URL
#undef MIREL_UPDATE_PUBLIC_KEY
