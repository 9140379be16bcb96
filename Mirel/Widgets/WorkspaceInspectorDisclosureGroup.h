#pragma once

#include <QAbstractButton>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace mirel::widgets {

class WorkspaceInspectorHoverState;

// The header row of a collapsible inspector section: the caller's label, a flexible gap and a
// 40-pixel chevron cell (a 32-pixel rounded tile of the control colour, 94 % hovered, 58 %
// otherwise, with "chevron.up" while expanded and "chevron.down" while collapsed). At least 40
// high, full width, wholly clickable. Its accessible name is "workspace.inspector.collapse"
// while expanded and "workspace.inspector.expand" while collapsed.
class WorkspaceInspectorDisclosureHeader : public QAbstractButton {
    Q_OBJECT
public:
    explicit WorkspaceInspectorDisclosureHeader(QWidget* label, QWidget* parent = nullptr);

    bool isExpanded() const { return isExpanded_; }
    void setExpanded(bool expanded);
    bool isHovering() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTexts();

    QWidget* label_;
    QHBoxLayout* row_;
    bool isExpanded_ = true;
    WorkspaceInspectorHoverState* hover_;
};

// A collapsible section of an inspector: the disclosure header above, and, only while expanded,
// the content 12 pixels below it. The expansion belongs to the caller, who may keep it; a click
// on the header reports the wanted state through `expansionToggled` and applies it.
class WorkspaceInspectorDisclosureGroup : public QWidget {
    Q_OBJECT
public:
    WorkspaceInspectorDisclosureGroup(QWidget* label, QWidget* content, bool expanded = true,
                                      QWidget* parent = nullptr);

    bool isExpanded() const { return header_->isExpanded(); }
    void setExpanded(bool expanded);
    WorkspaceInspectorDisclosureHeader& header() const { return *header_; }
    QWidget& content() const { return *content_; }

Q_SIGNALS:
    void expansionToggled(bool expanded);

private:
    WorkspaceInspectorDisclosureHeader* header_;
    QWidget* content_;
    QWidget* contentHolder_;
};

}  // namespace mirel::widgets
