// Writes PNGs of the support page with a made-up conversation, in English and Simplified Chinese,
// off screen: <output>/<lang>-support.png (a conversation with a sent screenshot, a system notice,
// a failed message and a draft) and <output>/<lang>-support-signed-out.png (the sign-in panel).
#include <QApplication>
#include <QBuffer>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/SupportChat/Models/DashboardSupportModel.h"
#include "Mirel/SupportChat/Service/SupportChatServicing.h"
#include "Mirel/SupportChat/Views/DashboardSupportPage.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"

namespace {

using namespace mirel;
using namespace mirel::supportchat;

// Tests the condition first, then lets the event loop run for 5 ms at a time, for at most 400
// rounds or about two seconds. It does not report whether the condition was met.
void waitFor(const std::function<bool()>& condition) {
    for (int round = 0; round < 400 && !condition(); ++round) {
        QTest::qWait(5);
    }
}

// A support service with a short conversation; the second message the user sends fails.
class ScreenshotSupportService final : public SupportChatServicing {
public:
    // Fills the conversation from oldest to newest with ids 1 to 4. The ages count back from a
    // single reading of the clock, so the gaps are exact: the user's message at 80 minutes is
    // followed by the system notice one minute later.
    explicit ScreenshotSupportService(bool english) : english_(english) {
        const auto now = std::chrono::system_clock::now();
        auto add = [&](std::int64_t id, SupportSender sender, std::string text, int minutesAgo) {
            SupportMessage message;
            message.id = id;
            message.sender = sender;
            message.kind = "TEXT";
            message.text = std::move(text);
            message.createdAt = now - std::chrono::minutes(minutesAgo);
            message.isReadByRecipient = true;
            messages_.push_back(message);
        };
        add(1, SupportSender::staff,
            english_ ? "Hi! Tell us what happened and we will reply here."
                     : "你好！告诉我们遇到了什么问题，我们会在这里回复。",
            90);
        add(2, SupportSender::user,
            english_ ? "The export stops at frame 42 when the second phone plays a video."
                     : "第二台手机播放视频时，导出会停在第 42 帧。",
            80);
        add(3, SupportSender::system, "", 79);
        add(4, SupportSender::staff,
            english_ ? "Thanks — could you send a screenshot of the export panel?"
                     : "谢谢！可以发一张导出面板的截图吗？",
            12);
    }
    SupportConversation loadSupportConversation(const LoadSupportConversationRequest&,
                                                std::stop_token) override {
        SupportConversation conversation;
        conversation.id = 1;
        conversation.productCode = "mirel";
        // Has to match the highest id added in the constructor. The creation time below relies on
        // that list not being empty.
        conversation.lastMessageID = 4;
        conversation.createdAt = messages_.front().createdAt;
        return conversation;
    }
    SupportMessagePage loadSupportMessages(const LoadSupportMessagesRequest& request,
                                           std::stop_token) override {
        SupportMessagePage page;
        // Only the first request, which has no cursor, gets the conversation. One that asks for
        // messages before or after some id gets an empty page, so no message is delivered twice.
        if (!request.afterID && !request.beforeID) {
            page.messages = messages_;
            page.hasMore = true;
        }
        return page;
    }
    SupportMessage sendSupportMessage(const SendSupportMessageRequest& request,
                                      std::stop_token) override {
        // Guards the counter, since a send may run on another thread than the one that made the
        // service.
        std::lock_guard lock(mutex_);
        // Counts before deciding: the first send succeeds, the second throws before a message is
        // built. The counter lives in the service, and main makes a new service for each language,
        // so both passes show one sent and one failed message.
        if (++sends_ == 2) {
            throw account::AccountFailure(account::AccountFailure::Code::serverUnavailable,
                                          "暂时无法连接 Mirel 账户服务。", true);
        }
        SupportMessage message;
        // Starts above the ids of the prepared conversation: the first send gets 10 + 1 = 11.
        message.id = 10 + sends_;
        // Handed back unchanged so the reply can be matched to the message that was sent.
        message.clientMessageID = request.clientMessageID;
        message.sender = SupportSender::user;
        message.kind = request.attachmentIDs.empty() ? "TEXT" : "ATTACHMENT";
        message.text = request.text;
        message.createdAt = std::chrono::system_clock::now();
        // The service keeps no record of uploads, so the attachment is rebuilt from its id with a
        // fixed name, type and size. The size repeats the one given by uploadSupportImage.
        for (const std::string& id : request.attachmentIDs) {
            message.attachments.push_back(
                {id, std::nullopt, "SCREENSHOT", "export.png", "image/png", 48'000, "BOUND", {}});
        }
        return message;
    }
    void markSupportRead(const MarkSupportReadRequest&, std::stop_token) override {}
    // Accepts the image without storing it and returns the same id for any upload, which is enough
    // because each pass pastes one image. The name and type come from the request.
    SupportAttachment uploadSupportImage(const UploadSupportImageRequest& request,
                                         std::stop_token) override {
        return {"attachment-0001",
                request.clientAttachmentID,
                "SCREENSHOT",
                request.image.fileName,
                request.image.contentType,
                48'000,
                "READY",
                {}};
    }

private:
    bool english_;
    // Written only in the constructor and read afterwards, so the mutex below does not cover it.
    std::vector<SupportMessage> messages_;
    std::mutex mutex_;
    int sends_ = 0;
};

// A made-up screenshot of an export panel.
QByteArray screenshotPNG() {
    // A new QImage has undefined pixels; the gradient fill below covers the whole area before
    // anything else is drawn.
    QImage image(720, 460, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 720, 460);
    gradient.setColorAt(0, QColor(32, 36, 48));
    gradient.setColorAt(1, QColor(58, 66, 92));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 36));
    painter.setPen(Qt::NoPen);
    // The panel spans 60 to 660 across and 60 to 400 down, which leaves a margin of 60 on all four
    // sides of the 720 by 460 image.
    painter.drawRoundedRect(QRect(60, 60, 600, 340), 18, 18);
    painter.setBrush(QColor(50, 121, 249));
    // The corner radius of 9 is half the bar's height of 18, so its ends are half circles.
    painter.drawRoundedRect(QRect(100, 320, 240, 18), 9, 9);
    // Drawing has to be finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Handles events that are already waiting, then grabs the widget. A file that cannot be written is
// reported and the run goes on with the next picture.
void save(QWidget& widget, const std::filesystem::path& file) {
    QApplication::processEvents();
    if (!widget.grab().save(QString::fromStdString(file.string()))) {
        std::cerr << "could not write " << file << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    widgets::applyApplicationLook(application);
    const std::filesystem::path output = argc > 1 ? argv[1] : "build/screenshots";
    std::filesystem::create_directories(output);
    for (auto [language, prefix] :
         {std::pair{widgets::InterfaceLanguage::english, "en"},
          std::pair{widgets::InterfaceLanguage::simplifiedChinese, "zh-Hans"}}) {
        widgets::Localization::shared().setLanguage(language);
        const bool english = language == widgets::InterfaceLanguage::english;
        // With both polling intervals at an hour, no poll falls into a run that takes seconds, so
        // the conversation changes only through the steps below.
        DashboardSupportModel model(
            SupportChatUseCases(std::make_shared<ScreenshotSupportService>(english)), nullptr,
            DashboardSupportPollingIntervals{std::chrono::hours(1), std::chrono::hours(1)});
        DashboardSupportPage page(model, std::string("user-1"));
        page.resize(1180, 800);
        page.show();
        waitFor([&] { return !model.isLoadRunning(); });

        // A local object handed straight to the model; the system clipboard is not touched.
        QMimeData clipboard;
        clipboard.setData(QStringLiteral("image/png"), screenshotPNG());
        model.pasteImage(&clipboard);
        // The image becomes part of the draft only when it is ready. Sending earlier could leave
        // it out of the first message.
        waitFor([&] { return model.draftImage().has_value(); });
        model.setDraft(english ? "Here it is." : "截图在这里。");
        model.send();
        // The first send must be finished before the second begins, because the service fails
        // whichever comes second.
        waitFor([&] { return !model.isSending(); });
        model.setDraft(english ? "It also happens with the tablet." : "平板上也会这样。");
        model.send();
        waitFor([&] { return !model.isSending(); });
        // Set after the last send and never sent, so it stays in the input field for the picture.
        model.setDraft(english ? "I use the 4K preset" : "我用的是 4K 预设");
        QTest::qWait(50);
        save(page, output / (std::string(prefix) + "-support.png"));

        // Switches the same page to its signed-out state, so the conversation has to be saved
        // before this line.
        page.setAccountID(std::nullopt);
        QTest::qWait(20);
        save(page, output / (std::string(prefix) + "-support-signed-out.png"));
        page.hide();
    }
    return 0;
}
