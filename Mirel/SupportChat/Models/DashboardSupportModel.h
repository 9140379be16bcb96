#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Mirel/SupportChat/Models/DashboardSupportImagePreparer.h"
#include "Mirel/SupportChat/Models/DashboardSupportNotificationTracker.h"
#include "Mirel/SupportChat/Service/SupportChatRecords.h"
#include "Mirel/SupportChat/Service/SupportChatUseCases.h"

class QMimeData;

namespace mirel::supportchat {

// What the support page shows.
struct DashboardSupportPhase {
    enum class Case { idle, loginRequired, loading, empty, loaded, failed };
    DashboardSupportPhase(Case value = Case::idle, std::string message = {})
        : value(value), message(std::move(message)) {}
    Case value;
    std::string message;  // the failure text of `failed`

    static DashboardSupportPhase failed(std::string message) {
        return {Case::failed, std::move(message)};
    }
    friend bool operator==(const DashboardSupportPhase&, const DashboardSupportPhase&) = default;
};

struct DashboardSupportOutboundState {
    bool failed = false;
    std::string message;  // the reason shown while failed
    friend bool operator==(const DashboardSupportOutboundState&,
                           const DashboardSupportOutboundState&) = default;
};

// A message the user sent that the service has not confirmed yet.
struct DashboardSupportOutboundMessage {
    std::string id;                           // the client message identifier (lower-case UUID)
    std::optional<std::string> attachmentID;  // the client attachment identifier, with an image
    std::string text;
    std::optional<DashboardSupportDraftImage> image;
    SupportTime createdAt;
    DashboardSupportOutboundState state;
    friend bool operator==(const DashboardSupportOutboundMessage&,
                           const DashboardSupportOutboundMessage&) = default;
};

// One row of the conversation: a delivered or an outgoing message.
struct DashboardSupportTimelineItem {
    std::variant<SupportMessage, DashboardSupportOutboundMessage> value;

    std::string id() const;  // "message-<id>" or "outbound-<id>"
    SupportTime createdAt() const;
    const SupportMessage* delivered() const { return std::get_if<SupportMessage>(&value); }
    const DashboardSupportOutboundMessage* outbound() const {
        return std::get_if<DashboardSupportOutboundMessage>(&value);
    }
};

// How long the model waits after one poll before the next: with the page open, and closed.
struct DashboardSupportPollingIntervals {
    std::chrono::milliseconds open{5000};
    std::chrono::milliseconds closed{15000};
};

// The one model of the support conversation: the messages as the service last reported them,
// the user's optimistic outgoing messages, the composer's draft and image, and the state the
// support page shows. It follows the signed-in account and polls: every 5 seconds while the page
// is open (new messages), every 15 seconds while it is closed (the summary and reply
// notifications). Service calls run on worker threads; every result is applied here on the main
// thread and dropped when it was superseded. Main thread only.
class DashboardSupportModel final : public QObject {
    Q_OBJECT
public:
    using Intervals = DashboardSupportPollingIntervals;
    static constexpr int kPageLimit = 50;

    // `notifications` may be null; it must outlive the model.
    DashboardSupportModel(SupportChatUseCases useCases,
                          SupportReplyNotificationPosting* notifications, Intervals intervals = {},
                          QObject* parent = nullptr);
    ~DashboardSupportModel() override;

    // Account and page lifecycle.
    void synchronize(const std::optional<std::string>& accountID);
    void open(const std::optional<std::string>& accountID);
    void close();
    void reload();
    void loadOlder();
    void prefillDraft(const std::string& text);

    // Composer.
    bool canSend() const;
    void setDraft(const std::string& draft);
    void send();
    void retryOutbound(const std::string& id);
    void removeDraftImage();
    void prepareImageFile(const std::filesystem::path& path);
    // Takes the first image file of a drop; true whenever the list is not empty.
    bool receiveDroppedImages(const std::vector<std::filesystem::path>& files);
    // Takes an image from the given clipboard data; false when it holds none (text is then
    // pasted as usual).
    bool pasteImage(const QMimeData* mimeData);
    std::vector<DashboardSupportTimelineItem> timelineItems() const;
    // The text shown for a failure of preparing or sending, in the interface language; none for
    // a cancellation.
    static std::optional<std::string> composerMessage(std::exception_ptr failure);

    // State.
    const DashboardSupportPhase& phase() const { return phase_; }
    const std::vector<SupportMessage>& messages() const { return messages_; }
    const std::vector<DashboardSupportOutboundMessage>& outboundMessages() const {
        return outboundMessages_;
    }
    const std::optional<DashboardSupportDraftImage>& draftImage() const { return draftImage_; }
    const std::optional<std::string>& composerError() const { return composerError_; }
    const std::map<std::string, DashboardSupportImagePreview>& attachmentPreviews() const {
        return attachmentPreviews_;
    }
    const std::string& draft() const { return draft_; }
    bool isOpen() const { return isOpen_; }
    bool isAuthenticated() const { return isAuthenticated_; }
    const std::optional<std::string>& accountID() const { return accountID_; }
    bool isLoadingConversation() const { return isLoadingConversation_; }
    bool isSending() const { return isSending_; }
    bool isPreparingImage() const { return isPreparingImage_; }
    bool isLoadingOlder() const { return isLoadingOlder_; }
    bool hasMore() const { return hasMore_; }
    std::int64_t unreadCount() const { return unreadCount_; }
    // Grows whenever messages, outgoing messages or previews change (the timeline's cache key).
    std::uint64_t timelineRevision() const { return timelineRevision_; }
    const DashboardSupportNotificationTracker& notificationTracker() const { return tracker_; }
    bool isLoadRunning() const { return loadStop_ != nullptr; }

    // Unique by identifier (a later copy wins), ascending by identifier.
    static std::vector<SupportMessage> uniqueSorted(std::vector<SupportMessage> messages);

Q_SIGNALS:
    void changed();

private:
    void cancelLoad();
    void refreshSummary();
    void startPolling();
    void stopPolling();
    void schedulePoll();
    void pollTick();
    void poll(std::function<void()> done);
    void markLatestReadIfNeeded();
    void record(std::exception_ptr failure, bool stopped);
    void reconcileOutboundMessages();
    void updateConversationPhase();
    void startSending(const std::string& id);
    void prepareImage(std::function<DashboardSupportDraftImage()> preparation);
    void rememberPreview(const std::optional<DashboardSupportDraftImage>& image,
                         const SupportMessage& message);
    void cancelComposerWork();
    void setPhase(DashboardSupportPhase phase);
    void setMessages(std::vector<SupportMessage> messages);
    void touchTimeline();

    SupportChatUseCases useCases_;
    DashboardSupportNotificationTracker tracker_;
    Intervals intervals_;
    QTimer pollTimer_;

    std::shared_ptr<std::stop_source> loadStop_;
    std::shared_ptr<std::stop_source> pollStop_;
    std::shared_ptr<std::stop_source> sendStop_;
    std::shared_ptr<std::stop_source> imageStop_;
    std::uint64_t loadGeneration_ = 0;
    std::uint64_t pollingGeneration_ = 0;
    std::uint64_t accountGeneration_ = 0;
    std::uint64_t imageGeneration_ = 0;
    bool isAuthenticated_ = false;
    std::optional<std::string> accountID_;
    bool isOpen_ = false;
    bool isLoadingConversation_ = false;
    bool isSending_ = false;
    bool isPreparingImage_ = false;
    bool isLoadingOlder_ = false;
    bool hasMore_ = false;
    std::int64_t unreadCount_ = 0;
    std::vector<SupportMessage> messages_;
    std::vector<DashboardSupportOutboundMessage> outboundMessages_;
    std::optional<DashboardSupportDraftImage> draftImage_;
    std::optional<std::string> composerError_;
    std::map<std::string, DashboardSupportImagePreview> attachmentPreviews_;
    DashboardSupportPhase phase_;
    std::string draft_;
    std::uint64_t timelineRevision_ = 0;
};

}  // namespace mirel::supportchat
