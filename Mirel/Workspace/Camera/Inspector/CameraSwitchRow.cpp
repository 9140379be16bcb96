/*
 * Shows a titled row with a switch, forwards a click on it as `switched` and lets the owner set
 * the shown value through `setOn`; the switch itself holds the only copy of the on/off state.
 */
#include "Mirel/Workspace/Camera/Inspector/CameraSwitchRow.h"

#include <QHBoxLayout>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"

namespace mirel::workspace {

CameraSwitchRow::CameraSwitchRow(std::string titleKey, std::string descriptionKey,
                                 std::string accessibleLabelKey, const QFont& titleFont,
                                 QWidget* parent)
    : QWidget(parent),
      header_(new widgets::WorkspaceInspectorTitleDescription(
          std::move(titleKey), descriptionKey, {}, titleFont, widgets::Palette::textPrimary(),
          this)),
      toggle_(new widgets::SwitchToggle(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(14);
    // The header takes all the spare width, which keeps the switch at the trailing edge.
    row->addWidget(header_, 1);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    // `clicked` follows a click and not `setChecked`, so `setOn` can show a value without echoing
    // it back through `switched`; `toggled` would fire for both.
    connect(toggle_, &QAbstractButton::clicked, this, [this](bool on) { Q_EMIT switched(on); });
    widgets::Localization::shared().track(this, [this, accessibleLabelKey, descriptionKey] {
        toggle_->setAccessibleName(widgets::localized(accessibleLabelKey));
        toggle_->setAccessibleDescription(widgets::localized(descriptionKey));
    });
}

bool CameraSwitchRow::isOn() const {
    return toggle_->isChecked();
}

void CameraSwitchRow::setOn(bool on) {
    if (toggle_->isChecked() != on)
        toggle_->setChecked(on);
}

}  // namespace mirel::workspace
