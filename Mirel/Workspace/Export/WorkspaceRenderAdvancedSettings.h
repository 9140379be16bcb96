#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "Mirel/Render/Output/RenderOutputFormats.h"

namespace mirel::workspace {

class WorkspaceExportElidedLabel;
class WorkspaceExportScrollingRow;
class WorkspaceExportSectionHeader;
class WorkspaceRenderModel;

// The output-settings section of the advanced panel: by mode the still format, the movie codec,
// the frame format or the web quality; a rendering row with quality (where it has an effect),
// anti-aliasing and jittering; and a two-line explanation. Formats and codecs that cannot keep a
// transparent background are not offered while the background needs one.
class WorkspaceRenderAdvancedSettings final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceRenderAdvancedSettings(WorkspaceRenderModel& model,
                                             QWidget* parent = nullptr);

    void refresh();
    QString sectionTitle() const;
    QString detailText() const;
    QString dependentOptionTitle() const;
    bool qualityIsEffective() const;
    WorkspaceExportScrollingRow& primaryOptions() const { return *primary_; }
    WorkspaceExportScrollingRow& secondaryOptions() const { return *secondary_; }

    static QString stillImageFormatHelp(render::RenderStillImageFormat format);
    static QString codecHelp(render::RenderMovieCodec codec);
    static QString imageFormatHelp(render::RenderImageSequenceFormat format);

private:
    bool alphaRequired() const;
    void rebuildPrimary();
    void rebuildSecondary();

    QPointer<WorkspaceRenderModel> model_;
    WorkspaceExportSectionHeader* header_ = nullptr;
    WorkspaceExportScrollingRow* primary_ = nullptr;
    WorkspaceExportScrollingRow* secondary_ = nullptr;
    WorkspaceExportElidedLabel* detail_ = nullptr;
    QString primaryKey_;
    QString secondaryKey_;
};

}  // namespace mirel::workspace
