#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>

class QBoxLayout;

namespace mirel::widgets {
class InteractionAnimation;
}

namespace mirel::conversation {

// One suggested request: its title on one line at 11.5 points, in the secondary text colour or,
// while hovered, the accent on a rounded highlight (radius 6); at least 28 points high. While
// pressed the title is drawn at 0.74 opacity and shrunk to 0.97 (not while motion is reduced).
// Hover eases over 0.16 s, the press over 0.1 s.
class WorkspaceConversationSuggestionButton final : public QPushButton {
    Q_OBJECT
public:
    explicit WorkspaceConversationSuggestionButton(QWidget* parent = nullptr);
    bool isHovering() const { return hovering_; }
    // How far the pressed look has come: 0 at rest, 1 fully pressed.
    qreal pressProgress() const;
    qreal labelScale() const;
    qreal labelOpacity() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static constexpr qreal kPressedScale = 0.97;
    static constexpr qreal kPressedOpacity = 0.74;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovering_ = false;
    widgets::InteractionAnimation* hover_;
    widgets::InteractionAnimation* press_;
};

// What an empty conversation shows: a title and three suggested first requests; choosing one
// hands its localized prompt text to `onSelectSuggestion`. The suggestions sit side by side when
// they fit and stack otherwise.
class WorkspaceConversationEmptyState final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceConversationEmptyState(std::function<void(const QString&)> onSelectSuggestion,
                                             QWidget* parent = nullptr);
    struct Suggestion {
        const char* id;
        const char* title;
        const char* promptKey;
    };
    static const std::vector<Suggestion>& suggestions();
    bool isStacked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateDirection();
    QBoxLayout* buttons_;
    std::function<void(const QString&)> onSelectSuggestion_;
};

}  // namespace mirel::conversation
