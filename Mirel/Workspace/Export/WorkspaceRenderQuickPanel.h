#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "Mirel/Render/Output/RenderDeliveryPresets.h"
#include "Mirel/Workspace/Export/WorkspaceRenderPreviewSelection.h"
#include "Mirel/Workspace/Export/WorkspaceRenderTask.h"

namespace mirel::workspace {

class WorkspaceExportElidedLabel;
class WorkspaceExportScrollingRow;
class WorkspaceRenderFooter;
class WorkspaceRenderFrameRateChoiceStrip;
class WorkspaceRenderModel;

// How the chosen delivery frames the scene: the model's preview still, decoded off the main
// thread and drawn in a frame of the delivery's aspect ratio. A still of the same ratio stays on
// screen while a newer one is on its way; otherwise a waiting or failure placeholder shows.
class WorkspaceRenderCompositionPreview final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceRenderCompositionPreview(WorkspaceRenderModel& model,
                                               QWidget* parent = nullptr);

    QSizeF fittedSize(QSizeF available) const;
    bool canDisplayPreviewImage() const;
    bool isPreviewUpdateInProgress() const;
    bool isDisplayedPreviewCurrent() const;
    QString previewAccessibilityValue() const;
    bool didDecodeFail() const { return didDecodeFail_; }
    const std::optional<std::filesystem::path>& loadedURL() const { return loadedURL_; }
    // Decodes the model's still when it is a new file (the view's task keyed by the file).
    void loadPreview(const std::optional<std::filesystem::path>& url);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void modelChanged();
    QRectF previewArea() const;

    QPointer<WorkspaceRenderModel> model_;
    QWidget* header_ = nullptr;
    QImage previewImage_;
    std::optional<std::filesystem::path> loadedURL_;
    std::optional<WorkspaceRenderPreviewSelection> loadedSelection_;
    bool didDecodeFail_ = false;
    std::optional<std::string> decodingAttemptID_;
    std::optional<std::filesystem::path> requestedURL_;
};

// The quick level of the export popover: what the video is for, its frame rate, clarity and
// layout from the delivery catalog, the composition preview and a summary with a status badge,
// over the render footer. 672 × 370.
class WorkspaceRenderQuickPanel final : public QWidget {
    Q_OBJECT
public:
    WorkspaceRenderQuickPanel(WorkspaceRenderModel& model, std::function<void()> showAdvanced,
                              QWidget* parent = nullptr);
    ~WorkspaceRenderQuickPanel() override;

    QString deliveryBadgeTitle() const;
    bool deliveryStatusIsWarning() const;
    std::string deliveryStatusSymbol() const;
    QString presetAccessibilityHint(const render::RenderDeliveryPresetSummary& preset) const;
    WorkspaceExportScrollingRow& targetStrip() const { return *targets_; }
    WorkspaceExportScrollingRow& clarityStrip() const { return *clarities_; }
    WorkspaceExportScrollingRow& layoutStrip() const { return *layouts_; }
    WorkspaceExportElidedLabel& statusLabel() const { return *status_; }
    WorkspaceRenderFrameRateChoiceStrip& frameRateStrip() const { return *frameRates_; }
    WorkspaceRenderCompositionPreview& preview() const { return *preview_; }
    WorkspaceRenderFooter& footer() const { return *footer_; }
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updatePreviewTask();

    QPointer<WorkspaceRenderModel> model_;
    WorkspaceExportScrollingRow* targets_ = nullptr;
    WorkspaceRenderFrameRateChoiceStrip* frameRates_ = nullptr;
    WorkspaceExportScrollingRow* clarities_ = nullptr;
    WorkspaceExportScrollingRow* layouts_ = nullptr;
    WorkspaceRenderCompositionPreview* preview_ = nullptr;
    QWidget* badge_ = nullptr;
    WorkspaceExportElidedLabel* selectionTitle_ = nullptr;
    WorkspaceExportElidedLabel* technical_ = nullptr;
    WorkspaceExportElidedLabel* status_ = nullptr;
    QWidget* statusIcon_ = nullptr;
    WorkspaceRenderFooter* footer_ = nullptr;
    QString layoutKey_;
    std::optional<WorkspaceRenderPreviewSelection> previewKey_;
    WorkspaceRenderTaskHandle previewTask_;
};

}  // namespace mirel::workspace
