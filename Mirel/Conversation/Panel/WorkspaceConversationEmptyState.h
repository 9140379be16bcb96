#pragma once

#include <QWidget>
#include <functional>

class QBoxLayout;

namespace mirel::conversation {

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
