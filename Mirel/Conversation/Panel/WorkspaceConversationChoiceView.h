#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Mirel/Agent/Runtime/RuntimeContract.h"

class QLabel;
class QPushButton;

namespace mirel::conversation {

// The look of the buttons of the approval and choice cards, on the dark workspace: a control
// coloured button, or the accent-filled one of the card's main action. Never a default button:
// Return, Enter or Space presses it only while it has the focus.
void applyConversationButtonLook(QPushButton& button, bool prominent);

// The answers to an approval's structured questions: per question a text field, a single-choice
// menu or checkboxes, optionally with an own answer. Submit is enabled only when every question
// has a valid answer; the answers go out in question order.
class WorkspaceConversationChoiceView final : public QWidget {
    Q_OBJECT
public:
    struct Custom {
        friend bool operator==(const Custom&, const Custom&) = default;
    };
    using SingleSelection = std::variant<std::string, Custom>;

    WorkspaceConversationChoiceView(
        std::vector<agent::ConversationChoiceRequest> requests, bool canCancel,
        std::function<void()> onCancel,
        std::function<void(std::vector<agent::ConversationChoiceResponse>)> onSubmit,
        QWidget* parent = nullptr);

    // The selection state, as the controls change it.
    void selectSingle(const std::string& requestID, std::optional<SingleSelection> selection);
    // Whether a tick was taken (refused at the request's maximum).
    bool setOptionTicked(const std::string& requestID, const std::string& optionID, bool ticked);
    bool setCustomTicked(const std::string& requestID, bool ticked);
    void setCustomResponse(const std::string& requestID, const QString& text);

    std::optional<agent::ConversationChoiceResponse> response(
        const agent::ConversationChoiceRequest& request) const;
    std::vector<agent::ConversationChoiceResponse> resolvedResponses() const;
    bool canSubmit() const;

private:
    void refresh();
    const agent::ConversationChoiceRequest* request(const std::string& id) const;

    std::vector<agent::ConversationChoiceRequest> requests_;
    std::function<void(std::vector<agent::ConversationChoiceResponse>)> onSubmit_;
    std::map<std::string, SingleSelection> singleSelections_;
    std::map<std::string, std::set<std::string>> multipleSelections_;
    std::set<std::string> customSelectionRequestIDs_;
    std::map<std::string, QString> customResponses_;
    QPushButton* submit_ = nullptr;
    std::map<std::string, QWidget*> customFields_;
    std::map<std::string, QLabel*> customNotes_;
    std::function<void()> refreshControls_;
};

}  // namespace mirel::conversation
