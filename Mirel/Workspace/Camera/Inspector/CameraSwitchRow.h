#pragma once

#include <QFont>
#include <QWidget>
#include <string>

namespace mirel::widgets {
class SwitchToggle;
class WorkspaceInspectorTitleDescription;
}  // namespace mirel::widgets

namespace mirel::workspace {

// A camera inspector row with a title and description on the leading side and a switch at the
// trailing end (its own label hidden; assistive technologies read `accessibleLabelKey` and the
// description key as its hint), padded 12 above and below. `setOn` shows a value without
// reporting it; a click reports the wanted value through `switched`.
class CameraSwitchRow final : public QWidget {
    Q_OBJECT
public:
    CameraSwitchRow(std::string titleKey, std::string descriptionKey,
                    std::string accessibleLabelKey, const QFont& titleFont,
                    QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    widgets::SwitchToggle& toggle() const { return *toggle_; }
    widgets::WorkspaceInspectorTitleDescription& header() const { return *header_; }

Q_SIGNALS:
    void switched(bool on);

private:
    widgets::WorkspaceInspectorTitleDescription* header_;
    widgets::SwitchToggle* toggle_;
};

}  // namespace mirel::workspace
