#pragma once

#include <QWidget>

class QVBoxLayout;

namespace mirel::widgets {

// The container of rows that only make sense while a parent switch is on: its rows take the full
// width, indented by 12 pixels on the leading edge, with nothing drawn around them. Every
// WorkspaceInspectorTitleDescription inside it is at the child level and draws its title in the
// child title font. Groups nest (12 more pixels per group); the level stays "child". Rows are
// added to `contentLayout()` (spacing 0 unless the caller sets one).
class WorkspaceInspectorChildGroup final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceInspectorChildGroup(QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return layout_; }
    void addWidget(QWidget* row);

    // Whether `widget` sits inside a child group.
    static bool isChildLevel(const QWidget* widget);

    static constexpr int kIndent = 12;

private:
    QVBoxLayout* layout_;
};

}  // namespace mirel::widgets
