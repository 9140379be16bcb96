#pragma once

#include <QAbstractButton>
#include <optional>
#include <string>

#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceLibraryIntent.h"

class QLabel;
class QProgressBar;

namespace mirel::widgets {
class WorkspaceInspectorHoverState;
}

namespace mirel::workspace {

class WorkspaceDevicePreviewImage;
class WorkspaceDevicePreviewImageLoading;

// One card of the device library: a preview picture 88 high, a title (two lines at most), a
// one-line detail and the card's action, or a progress bar while its resource installs; on the
// inspector's hover surface (grows slightly while hovered). The whole card is one button.
class WorkspaceDeviceLibraryCardSurface : public QAbstractButton {
    Q_OBJECT
public:
    explicit WorkspaceDeviceLibraryCardSurface(WorkspaceDevicePreviewImageLoading* loader,
                                               QWidget* parent = nullptr);

    void setContent(const std::optional<std::string>& previewURL, const QString& title,
                    const QString& detail, const std::string& actionTitleKey);
    // The installed fraction 0…1, or none: the action title shows.
    void setProgress(std::optional<double> progress);
    std::optional<double> progress() const { return progress_; }
    QString title() const;
    QString detail() const;
    QString actionTitle() const;
    bool showsProgress() const;
    bool isHovering() const;
    WorkspaceDevicePreviewImage& preview() const { return *preview_; }
    QSize sizeHint() const override;
    // The height every card of the library grid takes: a two-line title, the detail and the
    // action under the 88-high picture.
    static int uniformHeight();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspaceDevicePreviewImage* preview_;
    QLabel* title_;
    QLabel* detail_;
    QLabel* action_;
    QProgressBar* progressBar_;
    std::string actionTitleKey_;
    std::optional<double> progress_;
    widgets::WorkspaceInspectorHoverState* hover_;
};

// A catalog device's card: model, "manufacturer · family", and add or replace by intent.
class WorkspaceDeviceResourceCard final : public WorkspaceDeviceLibraryCardSurface {
    Q_OBJECT
public:
    WorkspaceDeviceResourceCard(const catalog::DeviceResourceSummary& resource,
                                WorkspaceDevicePreviewImageLoading* loader,
                                WorkspaceDeviceLibraryIntent intent, QWidget* parent = nullptr);
    void setIntent(WorkspaceDeviceLibraryIntent intent);
    const catalog::DeviceResourceSummary& resource() const { return resource_; }
    static QString detailText(const catalog::DeviceResourceSummary& resource);

private:
    catalog::DeviceResourceSummary resource_;
};

// A composition's card: its name, the number of its devices, and apply.
class WorkspaceCompositionResourceCard final : public WorkspaceDeviceLibraryCardSurface {
    Q_OBJECT
public:
    WorkspaceCompositionResourceCard(const catalog::DeviceSceneResourceSummary& resource,
                                     WorkspaceDevicePreviewImageLoading* loader,
                                     QWidget* parent = nullptr);
    const catalog::DeviceSceneResourceSummary& resource() const { return resource_; }

private:
    catalog::DeviceSceneResourceSummary resource_;
};

}  // namespace mirel::workspace
