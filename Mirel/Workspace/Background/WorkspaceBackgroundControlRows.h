#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QLabel;

namespace mirel::widgets {
class SwitchToggle;
}

namespace mirel::workspace {

// The small building blocks the background and environment inspectors share.
namespace WorkspaceBackgroundControlRows {

// A group heading: the key's text in the group title font and the primary text colour, marked
// as a heading for assistive technologies.
QLabel* sectionTitle(const std::string& key, QWidget* parent);

// A switch row: title and description on the leading side, the switch (label hidden) on the
// trailing side, 12 above and below. `onToggle` runs with the new value on a click.
struct DescribedToggle {
    QWidget* row = nullptr;
    widgets::SwitchToggle* toggle = nullptr;
};
DescribedToggle describedToggle(const std::string& titleKey, const std::string& descriptionKey,
                                bool isParent, std::function<void(bool)> onToggle, QWidget* parent,
                                int spacing = 14);

// A warning row: a filled warning triangle and the text (set through `text`), both in red, in
// the caption font; the text wraps.
QWidget* warningRow(QLabel** text, QWidget* parent);

// A vertical stack with the given spacing and no margins.
QWidget* stack(int spacing, QWidget* parent);

}  // namespace WorkspaceBackgroundControlRows

}  // namespace mirel::workspace
