#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "Mirel/Render/Output/WorkspaceRenderPreset.h"

class QLineEdit;
class QStackedWidget;

namespace mirel::workspace {

class WorkspaceExportDependentOptionLabel;
class WorkspaceExportElidedLabel;
class WorkspaceExportScrollingRow;
class WorkspaceRenderModel;

// The output-size section of the advanced panel: the size presets the mode can produce, grouped
// by kind, then (by preset) the reachable resolutions, the fixed size or the custom width and
// height, and a line with the resulting size and what it means. Every choice is written into the
// configuration, after which the model brings it back onto choices it can render.
class WorkspaceRenderCanvasSettings final : public QWidget {
    Q_OBJECT
public:
    WorkspaceRenderCanvasSettings(WorkspaceRenderModel& model,
                                  render::ListRenderOutputPresetsResult outputPresetCatalog,
                                  QWidget* parent = nullptr);

    void refresh();
    WorkspaceExportScrollingRow& presetStrip() const { return *presetStrip_; }
    WorkspaceExportScrollingRow& resolutionStrip() const { return *resolutionStrip_; }
    QString selectedPresetDisplayName() const;
    QString fixedPresetText() const;
    QString detailText() const;
    QString presetHelp(const render::RenderOutputPresetSummary& preset) const;
    // Which dependent view shows: the resolution strip, the fixed size or the custom editor.
    QWidget* dependentView() const;
    QLineEdit& customWidthField() const { return *customWidth_; }
    QLineEdit& customHeightField() const { return *customHeight_; }

private:
    void rebuildPresetStrip();
    void rebuildResolutionStrip();
    QString compactSize() const;

    QPointer<WorkspaceRenderModel> model_;
    render::ListRenderOutputPresetsResult catalog_;
    WorkspaceExportScrollingRow* presetStrip_ = nullptr;
    WorkspaceExportDependentOptionLabel* presetName_ = nullptr;
    QStackedWidget* dependent_ = nullptr;
    WorkspaceExportScrollingRow* resolutionStrip_ = nullptr;
    WorkspaceExportElidedLabel* fixedLine_ = nullptr;
    QWidget* customEditor_ = nullptr;
    QLineEdit* customWidth_ = nullptr;
    QLineEdit* customHeight_ = nullptr;
    WorkspaceExportElidedLabel* detail_ = nullptr;
    QWidget* header_ = nullptr;
    QString presetKey_;
    QString resolutionKey_;
    std::optional<render::WorkspaceRenderPreset> centredPreset_;
    std::optional<render::WorkspaceRenderResolution> centredResolution_;
};

}  // namespace mirel::workspace
