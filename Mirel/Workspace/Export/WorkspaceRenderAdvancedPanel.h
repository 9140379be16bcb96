#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "Mirel/Render/Output/RenderOutputFormats.h"
#include "Mirel/Workspace/Export/WorkspaceRenderConfiguration.h"

class QHBoxLayout;
class QLabel;
class QStackedWidget;

namespace mirel::workspace {

class WorkspaceExportElidedLabel;
class WorkspaceRenderAdvancedSettings;
class WorkspaceRenderCanvasSettings;
class WorkspaceRenderFooter;
class WorkspaceRenderFrameRateControls;
class WorkspaceRenderModel;

// The time a still image is taken at: the playhead clamped to the canvas, read only.
class WorkspaceRenderStillFrameControls final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceRenderStillFrameControls(WorkspaceRenderModel& model,
                                               QWidget* parent = nullptr);
    QString timeText() const;
    void refresh();

private:
    QPointer<WorkspaceRenderModel> model_;
    QLabel* time_ = nullptr;
};

// The advanced level of the export popover: the output format buttons with a description, the
// timing (still frame or frame rate), the size and output settings, and the footer. 672 × 370.
class WorkspaceRenderAdvancedPanel final : public QWidget {
    Q_OBJECT
public:
    WorkspaceRenderAdvancedPanel(WorkspaceRenderModel& model, std::function<void()> showQuick,
                                 QWidget* parent = nullptr);

    static QString formatHelp(WorkspaceRenderMode mode,
                              std::optional<render::RenderMovieContainer> container);
    QString selectedFormatDescription() const;
    // The format buttons shown now, left to right, by title.
    QStringList formatTitles() const;
    QWidget* formatButton(const QString& title) const;
    // Runs the format button action: mode, container, then synchronisation.
    void chooseFormat(WorkspaceRenderMode mode,
                      std::optional<render::RenderMovieContainer> container);
    bool showsStillFrameControls() const;
    WorkspaceRenderFooter& footer() const { return *footer_; }
    WorkspaceRenderCanvasSettings& canvasSettings() const { return *canvas_; }
    WorkspaceRenderAdvancedSettings& outputSettings() const { return *settings_; }
    void refresh();

private:
    QPointer<WorkspaceRenderModel> model_;
    QWidget* formatHeader_ = nullptr;
    QWidget* formatRow_ = nullptr;
    QHBoxLayout* formatLayout_ = nullptr;
    QString formatKey_;
    WorkspaceExportElidedLabel* description_ = nullptr;
    QStackedWidget* timing_ = nullptr;
    WorkspaceRenderStillFrameControls* still_ = nullptr;
    WorkspaceRenderFrameRateControls* frameRates_ = nullptr;
    WorkspaceRenderCanvasSettings* canvas_ = nullptr;
    WorkspaceRenderAdvancedSettings* settings_ = nullptr;
    WorkspaceRenderFooter* footer_ = nullptr;
};

}  // namespace mirel::workspace
