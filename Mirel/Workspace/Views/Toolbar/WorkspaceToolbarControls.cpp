/*
 * Defines the toolbar's three built-in buttons. The dashboard and agents controls forward a click
 * to a callback supplied from outside. The presentation control opens a menu whose actions ask the
 * model for a change, and the model's stateChanged signal leads back to sync, which updates the
 * symbol, check marks and wording. The model therefore holds the state, and the menu merely
 * reflects it.
 */
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarControls.h"

#include <QAction>
#include <QMenu>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationModel.h"

namespace mirel::workspace {

namespace {

constexpr int kControlSymbolSize = 16;
constexpr int kPresentationSymbolSize = 17;

}  // namespace

WorkspaceDashboardControl::WorkspaceDashboardControl(QWidget* parent)
    // Read by its own name rather than the application's, which its title shows.
    : WorkspaceToolbarButton("square.grid.2x2", "dashboard.title", "workspace.toolbar.dashboard",
                             parent) {
    setObjectName(QStringLiteral("workspace.toolbar.dashboard"));
    setSymbolPixelSize(kControlSymbolSize);
    // The callback is looked up at the moment of the click, so it can be set or replaced after
    // construction, and a click with none set does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onToggleDashboard_) {
            onToggleDashboard_();
        }
    });
}

void WorkspaceDashboardControl::setOnToggleDashboard(std::function<void()> onToggleDashboard) {
    onToggleDashboard_ = std::move(onToggleDashboard);
}

WorkspaceAgentsControl::WorkspaceAgentsControl(QWidget* parent)
    : WorkspaceToolbarButton("sparkles", "agents.title", "agents.open", parent) {
    setObjectName(QStringLiteral("workspace.toolbar.agents"));
    setSymbolPixelSize(kControlSymbolSize);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) {
            action_();
        }
    });
}

void WorkspaceAgentsControl::setAction(std::function<void()> action) {
    action_ = std::move(action);
}

// The base class is constructed before model_ exists, so the first symbol is taken from the
// parameter through a static function.
WorkspaceEditorPresentationControl::WorkspaceEditorPresentationControl(
    WorkspaceEditorPresentationModel& model, QWidget* parent)
    : WorkspaceToolbarButton(std::string(presentationSymbolName(model.state())),
                             "workspace.editor.view", "workspace.editor.visibility", parent),
      model_(&model) {
    setObjectName(QStringLiteral("workspace.toolbar.presentation"));
    setSymbolPixelSize(kPresentationSymbolSize);
    setIdleForegroundColor(QColor(Qt::white));

    // The menu belongs to the button. Its actions are created without text, since updateTexts
    // fills them in, and they appear in the order they are added.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("workspace.toolbar.presentation.menu"));
    sidebarAction_ = menu->addAction(QString());
    sidebarAction_->setCheckable(true);
    timelineAction_ = menu->addAction(QString());
    timelineAction_->setCheckable(true);
    menu->addSeparator();
    previewAction_ = menu->addAction(QString());
    setMenu(menu);

    // The triggered signal comes from the user's choice and not from setChecked, so the check
    // marks set in sync do not call back into the model. The checked value is the one after the
    // click, which makes it the wanted visibility.
    connect(sidebarAction_, &QAction::triggered, this, [this](bool checked) {
        if (model_) {
            model_->apply(checked ? WorkspaceEditorPresentationAction::showSidebar
                                  : WorkspaceEditorPresentationAction::hideSidebar);
        }
    });
    connect(timelineAction_, &QAction::triggered, this, [this](bool checked) {
        if (model_) {
            model_->apply(checked ? WorkspaceEditorPresentationAction::showTimeline
                                  : WorkspaceEditorPresentationAction::hideTimeline);
        }
    });
    connect(previewAction_, &QAction::triggered, this, [this] {
        if (model_) {
            model_->togglePreviewMode();
        }
    });
    connect(&model, &WorkspaceEditorPresentationModel::stateChanged, this,
            &WorkspaceEditorPresentationControl::sync);
    // This is a separate registration from the base class's: updateTexts there is private and not
    // virtual, and covers the title and tooltip, while this one covers the menu.
    widgets::Localization::shared().track(this, [this] { updateTexts(); });
    sync();
}

std::string_view WorkspaceEditorPresentationControl::presentationSymbolName(
    const WorkspaceEditorPresentationState& state) {
    // Preview mode is tested first and wins whatever the visibility flags say. Otherwise both
    // panels visible gives the plain eye, and a hidden sidebar or timeline, or both, gives the
    // badged one.
    if (state.isPreviewMode()) {
        return "eye.slash";
    }
    if (state.visibility.showsSidebar && state.visibility.showsTimeline) {
        return "eye";
    }
    return "eye.trianglebadge.exclamationmark";
}

void WorkspaceEditorPresentationControl::sync() {
    if (!model_) {
        return;
    }
    const auto& state = model_->state();
    // Repeating the current name is harmless, because setSymbolName then returns without starting
    // a fade.
    setSymbolName(std::string(presentationSymbolName(state)));
    sidebarAction_->setChecked(state.visibility.showsSidebar);
    timelineAction_->setChecked(state.visibility.showsTimeline);
    // Needed on state changes as well as language changes, since the preview item's wording
    // depends on the mode.
    updateTexts();
}

void WorkspaceEditorPresentationControl::updateTexts() {
    const QColor tint = widgets::Palette::textPrimary();
    sidebarAction_->setText(widgets::localized("workspace.editor.showSidebar"));
    sidebarAction_->setIcon(widgets::Icons::icon("sidebar.right", tint));
    timelineAction_->setText(widgets::localized("workspace.editor.showTimeline"));
    timelineAction_->setIcon(widgets::Icons::icon("rectangle.bottomhalf.inset.filled", tint));
    // Without a model the item reads as the one that enters preview mode.
    const bool isPreview = model_ && model_->state().isPreviewMode();
    previewAction_->setText(widgets::localized(isPreview ? "workspace.editor.exitPreviewMode"
                                                         : "workspace.editor.enterPreviewMode"));
    previewAction_->setIcon(widgets::Icons::icon("rectangle", tint));
}

}  // namespace mirel::workspace
