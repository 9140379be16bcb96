/*
 * Builds a centred label over an indeterminate bar, and puts that view into an editor stage's
 * overlay while initial resources are being prepared. The label text and both accessible names are
 * set together in the localization callback, so they stay the same words. The presenting function
 * copies the status's current state to the stage once, then leaves later changes to a signal
 * connection.
 */
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadingView.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"

namespace mirel::canvas {

using widgets::Palette;

WorkspaceInitialResourceLoadingView::WorkspaceInitialResourceLoadingView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("workspace.initialResources.loadingIndicator"));
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(12);
    message_ = new QLabel(this);
    message_->setFont(widgets::Typography::font(widgets::TextStyle::callout, QFont::Medium));
    QPalette palette = message_->palette();
    // The primary text of the dark workspace: the dashboard's own primary text is dark and would
    // vanish on the workspace colour behind the overlay.
    palette.setColor(QPalette::WindowText, Palette::textPrimary());
    message_->setPalette(palette);
    message_->setAlignment(Qt::AlignCenter);
    message_->setAccessibleName(QString());
    bar_ = new QProgressBar(this);
    // An equal minimum and maximum of 0 put QProgressBar in its busy state, so no value is ever
    // set on it.
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    bar_->setFixedSize(kBarWidth, 4);
    // The track colour is written as #AARRGGBB because the plain name() drops the alpha, which
    // would turn the 25 percent tint opaque.
    bar_->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 2px; }")
            .arg(widgets::withOpacity(Palette::textSecondary(), 0.25).name(QColor::HexArgb),
                 Palette::workspaceAccent().name()));
    layout->addWidget(message_, 0, Qt::AlignHCenter);
    layout->addWidget(bar_, 0, Qt::AlignHCenter);
    widgets::Localization::shared().track(this, [this] {
        const QString text = widgets::localized("workspace.initialResources.loading");
        message_->setText(text);
        // One element for assistive technologies: the message names the busy bar.
        setAccessibleName(text);
        bar_->setAccessibleName(text);
    });
}

void presentInitialResourceLoading(WorkspaceInitialResourceLoadStatus& status,
                                   workspace::WorkspaceEditorStage& stage) {
    if (!status.isPreparingInitialResources()) {
        return;
    }
    stage.setLoadingIndicator(new WorkspaceInitialResourceLoadingView);
    // The signal reports changes only, so the state that holds already has to be set by hand. The
    // stage is the receiver below, so the connection ends when either object is destroyed.
    stage.setPreparingInitialResources(true);
    QObject::connect(&status, &WorkspaceInitialResourceLoadStatus::preparingInitialResourcesChanged,
                     &stage, &workspace::WorkspaceEditorStage::setPreparingInitialResources);
}

}  // namespace mirel::canvas
