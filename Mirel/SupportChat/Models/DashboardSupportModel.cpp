/*
 * Drives a support conversation for one account at a time: loading and polling messages, paging
 * back, sending with retry, and preparing an image for the draft. Background work receives copies
 * of what it needs, and a completion that is still current merges the result into the members and
 * emits changed. Stop sources cancel work, while generation counters let a late completion
 * recognise that it has been replaced. Delivered and outgoing messages live in two lists that are
 * joined when the timeline is built, and a client-made id links an outgoing message to its
 * delivered copy.
 */
#include "Mirel/SupportChat/Models/DashboardSupportModel.h"

#include <QMimeData>
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Support/UnicodeText.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::supportchat {
namespace {

using account::AccountFailure;
using Code = AccountFailure::Code;

bool isSessionFailure(const std::exception_ptr& failure) {
    const std::optional<AccountFailure> accountFailure =
        support::failureOfKind<AccountFailure>(failure);
    return accountFailure && (accountFailure->code == Code::loginRequired ||
                              accountFailure->code == Code::sessionExpired);
}

std::shared_ptr<std::stop_source> freshStop() {
    return std::make_shared<std::stop_source>();
}

// A null source is how the model tells that no such work is current, so the pointer is cleared as
// well. Tokens handed out earlier share the stop state and still report the stop after the source
// is gone.
void stop(std::shared_ptr<std::stop_source>& source) {
    if (source) {
        source->request_stop();
        source.reset();
    }
}

std::string text(std::string_view key) {
    return widgets::localized(key).toStdString();
}

}  // namespace

// The prefixes keep numeric ids and client ids apart. They also settle ties in timelineItems: at
// equal times "message-" sorts before "outbound-".
std::string DashboardSupportTimelineItem::id() const {
    if (const SupportMessage* message = delivered()) {
        return "message-" + std::to_string(message->id);
    }
    return "outbound-" + std::get<DashboardSupportOutboundMessage>(value).id;
}

SupportTime DashboardSupportTimelineItem::createdAt() const {
    if (const SupportMessage* message = delivered()) {
        return message->createdAt;
    }
    return std::get<DashboardSupportOutboundMessage>(value).createdAt;
}

DashboardSupportModel::DashboardSupportModel(SupportChatUseCases useCases,
                                             SupportReplyNotificationPosting* notifications,
                                             Intervals intervals, QObject* parent)
    : QObject(parent),
      useCases_(std::move(useCases)),
      tracker_(notifications),
      intervals_(intervals) {
    // Single shot, so a tick comes only after schedulePoll arms the timer, and a slow poll of an
    // open conversation cannot overlap with the next.
    pollTimer_.setSingleShot(true);
    connect(&pollTimer_, &QTimer::timeout, this, [this] { pollTick(); });
}

DashboardSupportModel::~DashboardSupportModel() {
    for (auto* source : {&loadStop_, &pollStop_, &sendStop_, &imageStop_}) {
        stop(*source);
    }
}

// For a repeated id the last copy wins, so the order in which callers join two lists decides which
// version survives. With ids 7, 5 and a newer 7, the newer 7 takes slot 0, 5 stays in slot 1, and
// sorting gives 5, 7. Other methods rely on the ascending order to read the oldest id from the
// front and the newest from the back.
std::vector<SupportMessage> DashboardSupportModel::uniqueSorted(
    std::vector<SupportMessage> messages) {
    std::unordered_map<std::int64_t, std::size_t> index;
    std::vector<SupportMessage> kept;
    kept.reserve(messages.size());
    for (SupportMessage& message : messages) {
        auto [it, inserted] = index.try_emplace(message.id, kept.size());
        if (inserted) {
            kept.push_back(std::move(message));
        } else {
            kept[it->second] = std::move(message);
        }
    }
    std::sort(kept.begin(), kept.end(),
              [](const SupportMessage& a, const SupportMessage& b) { return a.id < b.id; });
    return kept;
}

void DashboardSupportModel::setPhase(DashboardSupportPhase phase) {
    phase_ = std::move(phase);
}

void DashboardSupportModel::touchTimeline() {
    ++timelineRevision_;
}

void DashboardSupportModel::setMessages(std::vector<SupportMessage> messages) {
    // Comparing first keeps the timeline revision steady when a poll brings nothing new.
    if (messages != messages_) {
        messages_ = std::move(messages);
        touchTimeline();
    }
}

// Account and page lifecycle ------------------------------------------------------------------

void DashboardSupportModel::synchronize(const std::optional<std::string>& accountID) {
    // Compared before the member is overwritten. The same account keeps its messages and any load
    // in progress, because reload and refreshSummary return at once while loadStop_ is set; a
    // changed account must therefore cancel that load before it starts its own.
    const bool sameAccount = accountID == accountID_;
    accountID_ = accountID;
    isAuthenticated_ = accountID.has_value();
    tracker_.synchronize(accountID);
    if (accountID) {
        if (!sameAccount) {
            cancelLoad();
            setMessages({});
            unreadCount_ = 0;
            hasMore_ = false;
            // What belongs to the previous account never reaches the new one: its outgoing
            // messages (a retry would send them as the new user) and an older page in flight.
            ++accountGeneration_;
            isLoadingOlder_ = false;
            // The completion of a stopped send returns without touching any state, so isSending_
            // has to be cleared here.
            stop(sendStop_);
            isSending_ = false;
            if (!outboundMessages_.empty()) {
                outboundMessages_.clear();
                touchTimeline();
            }
        }
        if (isOpen_) {
            reload();
        } else {
            refreshSummary();
        }
        // Restarting also stops the old account's poll, whose completion would otherwise merge its
        // messages into the new list.
        startPolling();
    } else {
        cancelLoad();
        stopPolling();
        ++accountGeneration_;
        isLoadingOlder_ = false;
        setMessages({});
        unreadCount_ = 0;
        hasMore_ = false;
        cancelComposerWork();
        outboundMessages_.clear();
        touchTimeline();
        setPhase({DashboardSupportPhase::Case::loginRequired});
    }
    Q_EMIT changed();
}

void DashboardSupportModel::cancelComposerWork() {
    stop(imageStop_);
    stop(sendStop_);
    ++imageGeneration_;
    isSending_ = false;
    isPreparingImage_ = false;
    draftImage_.reset();
    composerError_.reset();
}

void DashboardSupportModel::open(const std::optional<std::string>& accountID) {
    if (accountID != accountID_ && accountID_ && accountID) {
        // Another account than the one last synchronised: switch first.
        synchronize(accountID);
    }
    accountID_ = accountID;
    isAuthenticated_ = accountID.has_value();
    tracker_.synchronize(accountID);
    isOpen_ = true;
    if (accountID) {
        // Drops a summary refresh still running, perhaps one that synchronize has just begun,
        // since reload does nothing while loadStop_ is set.
        cancelLoad();
        reload();
        startPolling();
    } else {
        stopPolling();
        setPhase({DashboardSupportPhase::Case::loginRequired});
    }
    Q_EMIT changed();
}

void DashboardSupportModel::close() {
    isOpen_ = false;
    // Cancelled first so that refreshSummary can start. Polling is then restarted to arm the timer
    // with the closed interval.
    cancelLoad();
    if (isAuthenticated_) {
        refreshSummary();
        startPolling();
    } else {
        stopPolling();
    }
    Q_EMIT changed();
}

void DashboardSupportModel::cancelLoad() {
    // Makes a completion already on its way stale, even if its work finished before the stop
    // request. Its cleanup is skipped too, so the loading flag is cleared here.
    ++loadGeneration_;
    stop(loadStop_);
    isLoadingConversation_ = false;
}

// Replaces the list with the page asked for without a cursor, so older pages fetched earlier are
// dropped and hasMore_ starts again from this page. A load already running, including a summary
// refresh, makes the call do nothing.
void DashboardSupportModel::reload() {
    if (loadStop_) {
        return;
    }
    isLoadingConversation_ = true;
    setPhase({DashboardSupportPhase::Case::loading});
    const std::uint64_t generation = ++loadGeneration_;
    loadStop_ = freshStop();
    const std::stop_token token = loadStop_->get_token();
    struct Loaded {
        SupportConversation conversation;
        SupportMessagePage page;
    };
    support::runInBackground(
        this,
        [useCases = useCases_, token] {
            SupportConversation conversation = useCases.loadConversation(token);
            SupportMessagePage page =
                useCases.loadMessages(std::nullopt, std::nullopt, kPageLimit, token);
            return Loaded{std::move(conversation), std::move(page)};
        },
        [this, generation, token](support::Outcome<Loaded> outcome) {
            const bool current = generation == loadGeneration_;
            if (outcome.succeeded()) {
                if (current && !token.stop_requested()) {
                    const Loaded& loaded = outcome.get();
                    setMessages(uniqueSorted(loaded.page.messages));
                    hasMore_ = loaded.page.hasMore;
                    unreadCount_ = loaded.conversation.unreadCount;
                    tracker_.processVisibleUpdate(loaded.page.messages, loaded.conversation);
                    // Order matters from here: reconciling can empty the outgoing list, on which
                    // the phase depends, and the read mark needs the new messages and unread count
                    // in place.
                    reconcileOutboundMessages();
                    updateConversationPhase();
                    markLatestReadIfNeeded();
                }
            } else {
                record(outcome.failure(), token.stop_requested() || !current);
            }
            // Cleans up only for the load still in charge; after a cancel and restart, loadStop_
            // belongs to the newer load and must not be cleared.
            if (generation == loadGeneration_) {
                loadStop_.reset();
                isLoadingConversation_ = false;
            }
            Q_EMIT changed();
        });
    Q_EMIT changed();
}

// Updates the unread count without replacing the message list. It shares loadStop_ and
// loadGeneration_ with reload, so only one of the two is current at a time.
void DashboardSupportModel::refreshSummary() {
    if (loadStop_) {
        return;
    }
    const std::uint64_t generation = ++loadGeneration_;
    loadStop_ = freshStop();
    const std::stop_token token = loadStop_->get_token();
    // Taken here and passed by value, so the background fetch does not touch the tracker and
    // applyRefresh gets the same plan the fetch used.
    const DashboardSupportNotificationTracker::RefreshPlan plan = tracker_.refreshPlan();
    support::runInBackground(
        this,
        [useCases = useCases_, plan, token] {
            return DashboardSupportNotificationTracker::fetch(useCases, plan, token);
        },
        [this, generation, token,
         plan](support::Outcome<DashboardSupportNotificationTracker::RefreshFetch> outcome) {
            const bool current = generation == loadGeneration_;
            if (outcome.succeeded()) {
                if (current && !token.stop_requested()) {
                    const SupportConversation conversation =
                        tracker_.applyRefresh(plan, outcome.get());
                    unreadCount_ = conversation.unreadCount;
                    if (phase_.value == DashboardSupportPhase::Case::loginRequired) {
                        setPhase({DashboardSupportPhase::Case::idle});
                    }
                }
            } else if (isSessionFailure(outcome.failure()) && isAuthenticated_) {
                // Only a lost session shows; other failures of this refresh leave the phase and
                // the count as they were.
                setPhase({DashboardSupportPhase::Case::loginRequired});
            }
            if (current) {
                loadStop_.reset();
            }
            Q_EMIT changed();
        });
}

void DashboardSupportModel::startPolling() {
    stopPolling();
    if (!isAuthenticated_) {
        return;
    }
    pollStop_ = freshStop();
    schedulePoll();
}

void DashboardSupportModel::stopPolling() {
    // Keeps a poll that is still finishing from arming the timer through its done callback, since
    // pollTick compares this number.
    ++pollingGeneration_;
    pollTimer_.stop();
    stop(pollStop_);
}

void DashboardSupportModel::schedulePoll() {
    if (!isAuthenticated_ || !pollStop_) {
        return;
    }
    pollTimer_.start(isOpen_ ? intervals_.open : intervals_.closed);
}

void DashboardSupportModel::pollTick() {
    if (!isAuthenticated_ || !pollStop_) {
        return;
    }
    // An open conversation waits for its poll to finish before the next tick is scheduled. A
    // closed one arms the timer at once, because refreshSummary skips its turn while a load is
    // still running.
    if (isOpen_) {
        const std::uint64_t generation = pollingGeneration_;
        poll([this, generation] {
            if (generation == pollingGeneration_) {
                schedulePoll();
            }
        });
    } else {
        refreshSummary();
        schedulePoll();
    }
}

// Has to call done on each path, since pollTick schedules the next round from it. A load in
// progress skips this round only.
void DashboardSupportModel::poll(std::function<void()> done) {
    if (loadStop_ || !pollStop_) {
        done();
        return;
    }
    const std::optional<std::int64_t> afterID =
        messages_.empty() ? std::nullopt : std::optional(messages_.back().id);
    const std::stop_token token = pollStop_->get_token();
    struct Polled {
        SupportMessagePage page;
        SupportConversation conversation;
    };
    support::runInBackground(
        this,
        [useCases = useCases_, afterID, token] {
            SupportMessagePage page =
                useCases.loadMessages(std::nullopt, afterID, kPageLimit, token);
            SupportConversation conversation = useCases.loadConversation(token);
            return Polled{std::move(page), std::move(conversation)};
        },
        [this, token, done = std::move(done)](support::Outcome<Polled> outcome) {
            if (token.stop_requested()) {
                done();
                return;
            }
            if (outcome.succeeded()) {
                const Polled& polled = outcome.get();
                // Starts from the list as it is now, not as it was when the request left, because
                // a send or an older page may have changed it meanwhile. Polled messages go last
                // so that uniqueSorted keeps the fresher copy.
                std::vector<SupportMessage> merged = messages_;
                merged.insert(merged.end(), polled.page.messages.begin(),
                              polled.page.messages.end());
                setMessages(uniqueSorted(std::move(merged)));
                unreadCount_ = polled.conversation.unreadCount;
                tracker_.processVisibleUpdate(polled.page.messages, polled.conversation);
                reconcileOutboundMessages();
                updateConversationPhase();
                markLatestReadIfNeeded();
            } else if (!support::isCancellation<AccountFailure>(outcome.failure()) &&
                       messages_.empty()) {
                // A failed poll is recorded only while no delivered message is held; otherwise the
                // list stays and the next round tries again.
                record(outcome.failure(), false);
            }
            Q_EMIT changed();
            done();
        });
}

// Passes no stop token, so the request is not cancelled and accountGeneration_ alone decides
// whether its page still counts. With ids 41 to 60 held, it asks for messages before 41.
void DashboardSupportModel::loadOlder() {
    if (!hasMore_ || isLoadingOlder_ || loadStop_ || messages_.empty()) {
        return;
    }
    isLoadingOlder_ = true;
    const std::int64_t beforeID = messages_.front().id;
    const std::uint64_t account = accountGeneration_;
    support::runInBackground(
        this,
        [useCases = useCases_, beforeID] {
            return useCases.loadMessages(beforeID, std::nullopt, kPageLimit, {});
        },
        [this, account](support::Outcome<SupportMessagePage> outcome) {
            // Leaves isLoadingOlder_ alone: synchronize has already cleared it, and the flag may
            // now stand for a request of the new account.
            if (account != accountGeneration_) {
                return;  // the page belongs to the previous account
            }
            if (outcome.succeeded()) {
                const SupportMessagePage& page = outcome.get();
                std::vector<SupportMessage> merged;
                merged.reserve(page.messages.size() + messages_.size());
                // The reverse of the order in poll: messages already held go last, so they win
                // over copies in the older page.
                merged.insert(merged.end(), page.messages.begin(), page.messages.end());
                merged.insert(merged.end(), messages_.begin(), messages_.end());
                setMessages(uniqueSorted(std::move(merged)));
                hasMore_ = page.hasMore;
            } else {
                record(outcome.failure(), false);
            }
            isLoadingOlder_ = false;
            Q_EMIT changed();
        });
    Q_EMIT changed();
}

// The local count drops to zero only after the request succeeds. On failure it stays, and the next
// successful poll that still reports unread messages tries again.
void DashboardSupportModel::markLatestReadIfNeeded() {
    if (unreadCount_ <= 0 || messages_.empty()) {
        return;
    }
    const std::int64_t through = messages_.back().id;
    const std::uint64_t account = accountGeneration_;
    support::runInBackground(
        this, [useCases = useCases_, through] { useCases.markRead(through, {}); },
        [this, account](support::Outcome<void> outcome) {
            if (outcome.succeeded() && account == accountGeneration_) {
                unreadCount_ = 0;
                Q_EMIT changed();
            }
        });
}

// Chooses how a failure shows. A lost session takes precedence, a failure with nothing to present
// leaves the phase alone, and one that arrives while the timeline has content keeps that content
// visible, so the failed phase appears only when both message lists are empty.
void DashboardSupportModel::record(std::exception_ptr failure, bool stopped) {
    if (stopped) {
        return;
    }
    if (isSessionFailure(failure)) {
        setPhase({DashboardSupportPhase::Case::loginRequired});
        return;
    }
    const std::optional<AccountFailure> shown = support::presentedFailure(
        failure,
        AccountFailure(Code::serverUnavailable, text("supportChat.failure.connect"), true));
    if (!shown) {
        return;
    }
    if (!messages_.empty() || !outboundMessages_.empty()) {
        setPhase({DashboardSupportPhase::Case::loaded});
        return;
    }
    setPhase(DashboardSupportPhase::failed(shown->message));
}

void DashboardSupportModel::prefillDraft(const std::string& text) {
    // Spaces and newlines alone count as blank, while any other text already in the draft is kept.
    if (support::trimmingWhitespaceAndNewlines(draft_).empty()) {
        draft_ = text;
        Q_EMIT changed();
    }
}

// Composer ------------------------------------------------------------------------------------

bool DashboardSupportModel::canSend() const {
    // The limit counts grapheme clusters of the untrimmed draft, so trailing spaces count toward
    // it even though send removes them. An image alone is enough to send.
    if (isSending_ || isPreparingImage_ ||
        support::graphemeClusterCount(draft_) > kSupportMessageTextLimit) {
        return false;
    }
    return !support::trimmingWhitespaceAndNewlines(draft_).empty() || draftImage_.has_value();
}

void DashboardSupportModel::setDraft(const std::string& draft) {
    if (draft != draft_) {
        draft_ = draft;
        Q_EMIT changed();
    }
}

// Puts the message in the timeline before the request starts and clears the composer at once. From
// then on the outgoing entry holds the text and image that a retry needs.
void DashboardSupportModel::send() {
    if (!canSend()) {
        return;
    }
    DashboardSupportOutboundMessage message;
    message.id = support::makeLowercaseUUIDString();
    if (draftImage_) {
        message.attachmentID = support::makeLowercaseUUIDString();
    }
    message.text = support::trimmingWhitespaceAndNewlines(draft_);
    message.image = draftImage_;
    message.createdAt = std::chrono::system_clock::now();
    // Copied before the move below, which would leave message.id unspecified.
    const std::string id = message.id;
    outboundMessages_.push_back(std::move(message));
    touchTimeline();
    draft_.clear();
    draftImage_.reset();
    composerError_.reset();
    setPhase({DashboardSupportPhase::Case::loaded});
    startSending(id);
    Q_EMIT changed();
}

void DashboardSupportModel::retryOutbound(const std::string& id) {
    if (isSending_) {
        return;
    }
    startSending(id);
    Q_EMIT changed();
}

// Serves the first attempt and retries alike. Both client ids were made once in send and a retry
// repeats them, so a message that did arrive can still be matched by reconcileOutboundMessages.
void DashboardSupportModel::startSending(const std::string& id) {
    if (isSending_) {
        return;
    }
    auto found = std::find_if(outboundMessages_.begin(), outboundMessages_.end(),
                              [&](const auto& message) { return message.id == id; });
    if (found == outboundMessages_.end()) {
        return;
    }
    found->state = {};
    touchTimeline();
    isSending_ = true;
    sendStop_ = freshStop();
    const std::stop_token token = sendStop_->get_token();
    SendSupportChatMessageRequest request;
    request.text = found->text;
    if (found->image) {
        request.image = found->image->upload;
    }
    request.clientMessageID = found->id;
    request.clientAttachmentID = found->attachmentID;
    support::runInBackground(
        this,
        [useCases = useCases_, request = std::move(request), token] {
            return useCases.send(request, token);
        },
        [this, id, token](support::Outcome<SendSupportChatMessageResult> outcome) {
            // A stopped send must not touch isSending_ or sendStop_, which can already belong to a
            // newer send; the code that stopped it has reset them.
            if (token.stop_requested()) {
                return;  // cancelled with its task (sign-out, account switch)
            }
            // Searched again because the vector may have changed during the request, which would
            // leave found dangling. The entry can be gone if a poll delivered the message first;
            // the merge below then just replaces the copy with the same id.
            auto message = std::find_if(outboundMessages_.begin(), outboundMessages_.end(),
                                        [&](const auto& entry) { return entry.id == id; });
            if (outcome.succeeded()) {
                const SupportMessage& delivered = outcome.get().message;
                if (message != outboundMessages_.end()) {
                    rememberPreview(message->image, delivered);
                }
                std::vector<SupportMessage> merged = messages_;
                merged.push_back(delivered);
                setMessages(uniqueSorted(std::move(merged)));
                std::erase_if(outboundMessages_, [&](const auto& entry) { return entry.id == id; });
                setPhase({DashboardSupportPhase::Case::loaded});
            } else if (message != outboundMessages_.end()) {
                // A send cancelled on the way still leaves the message to be sent again.
                message->state = {true, composerMessage(outcome.failure())
                                            .value_or(AccountFailure::cancelled().message)};
            }
            touchTimeline();
            isSending_ = false;
            sendStop_.reset();
            Q_EMIT changed();
        });
}

// Files the local preview under the delivered attachment's id, so it must run before the outgoing
// entry that holds the image is erased. The revision is raised here because setMessages notices
// changes in messages_ only.
void DashboardSupportModel::rememberPreview(const std::optional<DashboardSupportDraftImage>& image,
                                            const SupportMessage& message) {
    if (!image) {
        return;
    }
    for (const SupportAttachment& attachment : message.attachments) {
        if (attachment.kind == "SCREENSHOT") {
            attachmentPreviews_[attachment.id] = image->preview;
        }
    }
    touchTimeline();
}

// Covers a send that reached the server although its reply did not: the entry shows as failed,
// then a poll or reload brings a message with its id as clientMessageID, and the entry gives way
// to that message. The map's pointers stay valid because messages_ is not changed here.
void DashboardSupportModel::reconcileOutboundMessages() {
    std::unordered_map<std::string, const SupportMessage*> byClientID;
    for (const SupportMessage& message : messages_) {
        if (message.clientMessageID) {
            byClientID[*message.clientMessageID] = &message;  // the later message wins
        }
    }
    bool removed = false;
    for (const DashboardSupportOutboundMessage& outbound : outboundMessages_) {
        auto found = byClientID.find(outbound.id);
        if (found != byClientID.end()) {
            rememberPreview(outbound.image, *found->second);
            removed = true;
        }
    }
    if (removed) {
        std::erase_if(outboundMessages_,
                      [&](const auto& outbound) { return byClientID.contains(outbound.id); });
        touchTimeline();
    }
}

void DashboardSupportModel::updateConversationPhase() {
    setPhase({messages_.empty() && outboundMessages_.empty()
                  ? DashboardSupportPhase::Case::empty
                  : DashboardSupportPhase::Case::loaded});
}

std::vector<DashboardSupportTimelineItem> DashboardSupportModel::timelineItems() const {
    std::vector<DashboardSupportTimelineItem> items;
    items.reserve(messages_.size() + outboundMessages_.size());
    for (const SupportMessage& message : messages_) {
        items.push_back({message});
    }
    for (const DashboardSupportOutboundMessage& message : outboundMessages_) {
        items.push_back({message});
    }
    // Ties by identifier text, so "message-10" comes before "message-9".
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        const SupportTime ta = a.createdAt();
        const SupportTime tb = b.createdAt();
        return ta != tb ? ta < tb : a.id() < b.id();
    });
    return items;
}

// Image errors carry their own text key and are looked for first. No value means there is nothing
// to present, which startSending replaces with the cancellation text.
std::optional<std::string> DashboardSupportModel::composerMessage(std::exception_ptr failure) {
    if (const std::optional<DashboardSupportImagePreparationError> imageError =
            support::failureOfKind<DashboardSupportImagePreparationError>(failure)) {
        return text(imageError->textKey());
    }
    const std::optional<AccountFailure> shown = support::presentedFailure(
        failure,
        AccountFailure(Code::invalidArgument, text("supportChat.failure.sendImage"), true));
    return shown ? std::optional(shown->message) : std::nullopt;
}

void DashboardSupportModel::removeDraftImage() {
    if (isSending_) {
        return;
    }
    // Discards the result of a preparation still running, so a removed image cannot come back.
    stop(imageStop_);
    ++imageGeneration_;
    isPreparingImage_ = false;
    draftImage_.reset();
    composerError_.reset();
    Q_EMIT changed();
}

// The preparation receives no token and cannot be interrupted through one, so an outdated result
// is discarded on arrival instead. It must own the data it reads, since the caller may have
// returned by then. An image already attached stays until a new one succeeds, even after a
// failure.
void DashboardSupportModel::prepareImage(std::function<DashboardSupportDraftImage()> preparation) {
    stop(imageStop_);
    isPreparingImage_ = true;
    composerError_.reset();
    imageStop_ = freshStop();
    const std::stop_token token = imageStop_->get_token();
    const std::uint64_t generation = ++imageGeneration_;
    support::runInBackground(
        this, std::move(preparation),
        [this, token, generation](support::Outcome<DashboardSupportDraftImage> outcome) {
            if (token.stop_requested() || generation != imageGeneration_) {
                return;
            }
            if (outcome.succeeded()) {
                draftImage_ = std::move(outcome.get());
            } else {
                composerError_ = composerMessage(outcome.failure());
            }
            isPreparingImage_ = false;
            imageStop_.reset();
            Q_EMIT changed();
        });
    Q_EMIT changed();
}

void DashboardSupportModel::prepareImageFile(const std::filesystem::path& path) {
    if (isSending_ || isPreparingImage_) {
        return;
    }
    prepareImage([path] { return DashboardSupportImagePreparer::prepareFile(path); });
}

// The result tells whether the drop was taken, not whether an image was attached: a busy composer
// and a drop without images return true as well. Only the first image file in the list is used.
bool DashboardSupportModel::receiveDroppedImages(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) {
        return false;
    }
    if (isSending_ || isPreparingImage_) {
        return true;
    }
    for (const std::filesystem::path& file : files) {
        if (isSupportImageFile(file)) {
            prepareImageFile(file);
            return true;
        }
    }
    composerError_ = text("supportChat.composer.dropRefused");
    Q_EMIT changed();
    return true;
}

// False means the clipboard held nothing for an image paste. A payload returns true even when it
// is ignored because the composer is busy, or refused with an error text.
bool DashboardSupportModel::pasteImage(const QMimeData* mimeData) {
    std::optional<DashboardSupportImagePastePayload> payload =
        DashboardSupportImagePastePayload::from(mimeData);
    if (!payload) {
        return false;
    }
    if (isSending_ || isPreparingImage_) {
        return true;
    }
    // The visitor takes a non-const reference so that the byte strings can be moved into the
    // preparation instead of copied; payload is not used afterwards.
    std::visit(
        [this](auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, DashboardSupportImagePastePayload::File>) {
                prepareImageFile(value.path);
            } else if constexpr (std::is_same_v<Value,
                                                DashboardSupportImagePastePayload::Encoded>) {
                prepareImage([data = std::move(value.data), name = std::move(value.fileName)] {
                    return DashboardSupportImagePreparer::prepare(data, name);
                });
            } else if constexpr (std::is_same_v<Value, DashboardSupportImagePastePayload::TIFF>) {
                prepareImage([data = std::move(value.data)] {
                    return DashboardSupportImagePreparer::prepareClipboardTIFF(data);
                });
            } else {
                composerError_ = text("supportChat.composer.pasteRefused");
                // The other branches emit through prepareImage; this one has to do it itself.
                Q_EMIT changed();
            }
        },
        payload->value);
    return true;
}

}  // namespace mirel::supportchat
