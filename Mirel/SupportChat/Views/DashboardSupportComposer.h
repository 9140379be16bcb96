#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace mirel::supportchat {

class DashboardSupportModel;
class SupportChatIconButton;
class SupportDropTextView;

// The message composer at the foot of the support page: a card (at most 860 wide) holding the
// strip of the attached image, the text field with its placeholder and the card of an image being
// dragged over it, the add-image and send buttons, and a footer with the composer's error and a
// character counter from 4,501 characters on. Everything it shows lives in the model; the only
// state of its own is the preview of a dragged image. Main thread only.
class DashboardSupportComposer final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardSupportComposer(DashboardSupportModel& model, QWidget* parent = nullptr);

    SupportDropTextView& editor() const { return *editor_; }
    SupportChatIconButton& addImageButton() const { return *addImage_; }
    SupportChatIconButton& sendButton() const { return *send_; }
    QWidget& imageStrip() const { return *strip_; }
    QWidget& removeImageButton() const;
    QWidget& footer() const { return *footer_; }
    QLabel& errorLabel() const { return *error_; }
    QLabel& counterLabel() const { return *counter_; }
    QWidget& dragCard() const { return *dragCard_; }
    bool hasDraggedImagePreview() const { return draggedImagePreview_.has_value(); }
    // Opens a dialog over `owner` to choose the image file, without a nested event loop, and
    // calls `chosen` with the file once the person picks one (never when they cancel, nor after
    // `owner` went); tests replace it.
    std::function<void(QWidget& owner, std::function<void(const std::filesystem::path&)> chosen)>
        chooseImageFile;

    // The preview of a dragged file is prepared on a worker thread; the card shows when it
    // arrives, unless the drag has left or another file has entered since.
    void updateDragPreview(const std::optional<std::filesystem::path>& file);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void chooseImage();

    DashboardSupportModel& model_;
    QWidget* card_;
    QWidget* strip_;
    QLabel* thumbnail_;
    QLabel* fileName_;
    QLabel* fileSize_;
    SupportChatIconButton* remove_;
    SupportDropTextView* editor_;
    QWidget* dragCard_;
    QLabel* dragImage_;
    QLabel* dragText_;
    SupportChatIconButton* addImage_;
    SupportChatIconButton* send_;
    QWidget* footer_;
    QLabel* errorIcon_;
    QLabel* error_;
    QLabel* counter_;
    std::optional<QImage> draggedImagePreview_;
    // The card's picture, drawn once per preview rather than on every refresh.
    QPixmap draggedImageThumbnail_;
    // Counts drag preview requests: a preview prepared for an older one is dropped.
    std::uint64_t dragPreviewGeneration_ = 0;
    // The strip's picture and the draft image it was drawn for.
    QPixmap draftImageThumbnail_;
    std::string draftImageThumbnailID_;
    bool wasPreparing_ = false;
    bool updatingText_ = false;
};

}  // namespace mirel::supportchat
