/*
 * Shows the available frame rates as a row of buttons with a help line below, and writes the
 * chosen rate back to the model. The controls' refresh() passes the rates, the current rate and a
 * selection callback to the strip. The strip rebuilds its buttons only when the list of rates
 * changes; otherwise it just updates selection, hints and focus.
 */
#include "Mirel/Workspace/Export/WorkspaceRenderFrameRateControls.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Workspace/Export/WorkspaceExportControls.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

namespace mirel::workspace {

// Chooses the help by the nearest whole rate, so 23.976 gets the text for 24 and 59.94 the one for
// 60. Any other rate, such as 25, gets the generic text.
QString WorkspaceRenderFrameRatePresentation::help(double frameRate) {
    const double rounded = std::round(frameRate);
    if (rounded == 24) {
        return widgets::localized("workspace.export.frameRate.24Help");
    }
    if (rounded == 30) {
        return widgets::localized("workspace.export.frameRate.30Help");
    }
    if (rounded == 60) {
        return widgets::localized("workspace.export.frameRate.60Help");
    }
    if (rounded == 120) {
        return widgets::localized("workspace.export.frameRate.120Help");
    }
    return widgets::localized("workspace.export.frameRate.genericHelp");
}

WorkspaceRenderFrameRateChoiceStrip::WorkspaceRenderFrameRateChoiceStrip(QWidget* parent)
    : QWidget(parent) {
    auto* layout = WorkspaceExportStyle::makeRow(this, 8);
    // This stretch stays the last item of the row; setState() inserts the buttons before it, which
    // keeps them at the left.
    layout->addStretch(1);
    setFixedHeight(38);
    setAccessibleName(widgets::localized("workspace.export.frameRateOptions"));
    // The focus helper gets a function rather than a list, so it sees the current buttons after a
    // rebuild.
    focus_ = new WorkspaceExportRowFocus(
        *this, [this] { return std::vector<QAbstractButton*>(buttons_.begin(), buttons_.end()); });
}

WorkspaceRenderFrameRateChoiceStrip::~WorkspaceRenderFrameRateChoiceStrip() {
    // The buttons' focus events while they are deleted find no strip to ask.
    delete focus_;
}

void WorkspaceRenderFrameRateChoiceStrip::setState(const std::vector<double>& frameRates,
                                                   double selectedFrameRate,
                                                   std::function<void(double)> select) {
    // The callback is replaced on every call, and the buttons look it up when clicked, so buttons
    // that are kept still use the newest one.
    select_ = std::move(select);
    // Read again on every update so the label follows a change of the interface language.
    setAccessibleName(widgets::localized("workspace.export.frameRateOptions"));
    auto* row = static_cast<QHBoxLayout*>(layout());
    if (frameRates != frameRates_) {
        for (WorkspaceExportChoiceButton* button : buttons_) {
            button->hide();
            // A click on one of these buttons can lead back here through the callback, so deletion
            // waits for the event loop. Hiding takes the old button out of view and out of the
            // row's spacing at once.
            button->deleteLater();
        }
        buttons_.clear();
        frameRates_ = frameRates;
        for (double rate : frameRates_) {
            const QString title = QString::number(static_cast<long long>(std::trunc(rate)));
            auto* button = new WorkspaceExportChoiceButton(
                title, title, std::nullopt, false,
                [this, rate] {
                    if (select_) {
                        // The callback may cause another setState(), which assigns select_;
                        // calling a copy keeps the running function alive until it returns.
                        auto select = select_;
                        select(rate);
                    }
                },
                this);
            // The last index belongs to the stretch. On the first build the count is 1 and the
            // first button goes in at 0; the count is then 2 and the next goes in at 1, so the
            // order of the rates is kept.
            row->insertWidget(row->count() - 1, button);
            buttons_.push_back(button);
            focus_->add(*button);
        }
    }
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        // The tolerance absorbs rounding in stored rates but keeps close ones apart: 59.94 differs
        // from 60 by 0.06 and does not select it.
        buttons_[index]->setSelected(std::abs(selectedFrameRate - frameRates_[index]) < 0.001);
        const QString hint = WorkspaceRenderFrameRatePresentation::help(frameRates_[index]);
        buttons_[index]->setHint(hint);
        buttons_[index]->setAccessibleDescription(hint);
    }
    // Only a focused button inside this strip is passed on; focus elsewhere, or on something that
    // is not a button, counts as none.
    auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    const bool inStrip = focused != nullptr && isAncestorOf(focused);
    focus_->update(inStrip ? focused : nullptr);
}

WorkspaceRenderFrameRateControls::WorkspaceRenderFrameRateControls(WorkspaceRenderModel& model,
                                                                   QWidget* parent)
    : QWidget(parent), model_(&model) {
    WorkspaceExportStyle::nameForReader(*this, "workspace.export.frames");
    auto* column = WorkspaceExportStyle::makeColumn(this, 8);
    header_ = new WorkspaceExportSectionHeader(widgets::localized("workspace.export.frames"),
                                               "camera.aperture", this);
    strip_ = new WorkspaceRenderFrameRateChoiceStrip(this);
    help_ = WorkspaceExportStyle::makeElidedLabel(widgets::Typography::metadata(),
                                                  widgets::Palette::textSecondary(), 1, this);
    column->addWidget(header_);
    column->addWidget(strip_);
    column->addWidget(help_);
    column->addStretch(1);
    new WorkspaceExportRefresher(*this, model, [this] { refresh(); });
    refresh();
}

QString WorkspaceRenderFrameRateControls::helpText() const {
    return help_->text();
}

// Texts are looked up again each time, so a refresh also picks up a changed interface language.
void WorkspaceRenderFrameRateControls::refresh() {
    if (!model_) {
        return;
    }
    static_cast<WorkspaceExportSectionHeader*>(header_)->setTitle(
        widgets::localized("workspace.export.frames"));
    WorkspaceRenderModel* model = model_;
    strip_->setState(model->availableFrameRates(), model->configuration().frameRate(),
                     [model](double rate) {
                         // The rate is stored first so that the synchronization works on the new
                         // choice.
                         model->configuration().setFrameRate(rate);
                         model->synchronizeConfiguration();
                     });
    // The help describes the configured rate even when it matches none of the buttons and nothing
    // is selected.
    help_->setText(WorkspaceRenderFrameRatePresentation::help(model->configuration().frameRate()));
}

}  // namespace mirel::workspace
