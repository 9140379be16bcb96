#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace mirel::widgets {

class WorkspaceInspectorHoverState;

// One choice pill of the inspectors: an optional symbol (12, medium) and a one-line title that
// is cut with an ellipsis when narrowed, padding 12, at least 38 high, on a rounded fill
// (radius 12) of the control colour at 96 % while selected, 86 % while hovered, 52 % otherwise,
// outlined in the selection colour while selected. Disabled it is drawn at 42 %. Used on its own
// or in a WorkspaceInspectorChoicePicker.
class WorkspaceInspectorChoiceButton : public QAbstractButton {
    Q_OBJECT
public:
    WorkspaceInspectorChoiceButton(const QString& title, std::string symbolName,
                                   QWidget* parent = nullptr);

    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    bool isHovering() const;
    const std::string& symbolName() const { return symbolName_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The title as drawn at the current width: whole at the size hint's width, elided narrower.
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    // Where the symbol starts and the title's box, at the current width.
    qreal contentStart() const;
    QRectF titleRect() const;

    bool isSelected_ = false;
    std::string symbolName_;
    WorkspaceInspectorHoverState* hover_;
};

// Choice pills, one per value, of which the selected one is highlighted. The pills keep their
// natural widths, 8 apart, from the leading edge, and wrap onto further rows (38 high, 8 apart)
// when they do not fit the width: every choice stays in view and nothing moves under the pointer
// when one is chosen. A pill wider than the whole row is narrowed and its title elided. A click
// selects (`selectionChanged`). Told not to wrap, the pills stay on one 38-high row at their
// natural widths, and the picker is as wide as they are (for a row that scrolls sideways).
class WorkspaceInspectorChoicePicker : public QWidget {
    Q_OBJECT
public:
    struct Choice {
        QString id;
        QString title;
        std::string symbolName;  // empty: no symbol
        friend bool operator==(const Choice&, const Choice&) = default;
    };

    explicit WorkspaceInspectorChoicePicker(QWidget* parent = nullptr);

    void setChoices(std::vector<Choice> choices);
    const std::vector<Choice>& choices() const { return choices_; }
    // Selects without emitting; an id that is not a choice highlights nothing.
    void setSelection(const QString& id);
    const QString& selection() const { return selection_; }

    const std::vector<WorkspaceInspectorChoiceButton*>& buttons() const { return buttons_; }
    // The number of rows the pills take at `width`.
    int rowCount(int width) const;
    void setWrapsRows(bool wraps);
    bool wrapsRows() const { return wrapsRows_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr int kHeight = 38;
    static constexpr int kSpacing = 8;

Q_SIGNALS:
    void selectionChanged(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    void updateSelectedLooks();
    // Places the pills at `width` (only measures when `apply` is false); returns the height.
    int layoutPills(int width, bool apply) const;

    std::vector<Choice> choices_;
    QString selection_;
    std::vector<WorkspaceInspectorChoiceButton*> buttons_;
    bool wrapsRows_ = true;
};

}  // namespace mirel::widgets
