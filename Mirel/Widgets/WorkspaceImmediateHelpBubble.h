#pragma once

#include <QString>
#include <QWidget>
#include <memory>

namespace mirel::widgets {

class InteractionAnimation;

// How a help bubble lays its text out.
class WorkspaceImmediateHelpTextLayout {
public:
    // One line at the text's natural width, never cut.
    static WorkspaceImmediateHelpTextLayout singleLine() { return {}; }
    // Lines wrapped inside exactly `maximumWidth` pixels, at most three (the third elided).
    static WorkspaceImmediateHelpTextLayout wrapped(qreal maximumWidth) {
        WorkspaceImmediateHelpTextLayout layout;
        layout.maximumWidth_ = maximumWidth;
        return layout;
    }

    bool isWrapped() const { return maximumWidth_ > 0; }
    qreal maximumWidth() const { return maximumWidth_; }
    friend bool operator==(const WorkspaceImmediateHelpTextLayout&,
                           const WorkspaceImmediateHelpTextLayout&) = default;

private:
    qreal maximumWidth_ = 0;
};

// Where a bubble sits relative to its owner.
enum class WorkspaceImmediateHelpPlacement { above, aboveTrailing, below };

// The kit's tooltip: the help text (14 pixels, regular, the dark appearance's primary text
// colour) padded 12 × 8, at least 32 pixels high, on a plain rounded panel (radius 6) of the
// elevated panel colour at 98 % with a 0.5-pixel white outline at 22 % and a soft shadow (black
// at 42 %, blur 8, 3 pixels down). It has no tail. The widget is the panel plus room for the
// shadow; it takes no pointer input and is hidden from assistive technologies (its owner
// carries its own label and help).
//
// `setPresented` shows and hides it: it fades in while growing from 96 % about `anchor` (the
// edge nearest its owner) over 0.16 s, or at once while motion is reduced. Views that place the
// bubble themselves (the inspector rail) use it directly; others use WorkspaceImmediateHelp.
class WorkspaceImmediateHelpBubble : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceImmediateHelpBubble(QWidget* parent = nullptr);
    WorkspaceImmediateHelpBubble(const QString& helpText, WorkspaceImmediateHelpTextLayout layout,
                                 QWidget* parent = nullptr);
    ~WorkspaceImmediateHelpBubble() override;

    QString helpText() const { return helpText_; }
    void setHelpText(const QString& helpText);
    WorkspaceImmediateHelpTextLayout textLayout() const { return textLayout_; }
    void setTextLayout(WorkspaceImmediateHelpTextLayout layout);

    // The panel's size, without the shadow's room.
    QSize panelSize() const;
    // The panel's height when its text fits on one line.
    int oneLinePanelHeight() const;
    // Room around the panel for its shadow; the widget is the panel grown by these margins.
    QMargins shadowMargins() const;
    // The laid-out lines of text (1 for single-line, 1 … 3 when wrapped).
    int lineCount() const;
    QSize sizeHint() const override;

    // The point of the panel (in panel coordinates) the presentation grows from.
    void setAnchor(QPointF anchorInPanel) { anchor_ = anchorInPanel; }
    void setPresented(bool presented);
    bool isPresented() const { return isPresented_; }
    // 0 … 1: how far the bubble is shown now (its opacity).
    qreal presentation() const;

    static constexpr int kHorizontalPadding = 12;
    static constexpr int kVerticalPadding = 8;
    static constexpr int kMinimumHeight = 32;
    static constexpr int kMaximumWrappedLines = 3;
    static constexpr qreal kCornerRadius = 6;
    static constexpr qreal kEntranceScale = 0.96;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Layout;
    const Layout& layout() const;
    void invalidate();

    QString helpText_;
    WorkspaceImmediateHelpTextLayout textLayout_;
    mutable std::unique_ptr<Layout> layout_;
    InteractionAnimation* presentation_;
    QPointF anchor_;
    bool isPresented_ = false;
};

}  // namespace mirel::widgets
