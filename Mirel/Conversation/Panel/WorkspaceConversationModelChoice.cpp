/*
 * Keeps the chosen model and reasoning effort in step with the provider's catalogue. Lookups go
 * through the current catalogue, so a stored ID that has vanished from it counts as no selection.
 * Synchronizing repairs the choice by way of the two select methods, which announce a change only
 * when a stored value really differs.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"

#include <algorithm>

#include "Mirel/Agent/Providers/AgentProviderModel.h"

namespace mirel::conversation {

// ---- model choice ----

std::vector<agent::AgentRuntimeModel> WorkspaceConversationModel::catalog() const {
    const auto& result = providerModel_.result();
    return result ? result->models : std::vector<agent::AgentRuntimeModel>{};
}

// Returns a copy, since the catalogue it searches is itself a temporary copy. An ID that is not
// listed yields nothing but stays stored.
std::optional<agent::AgentRuntimeModel> WorkspaceConversationModel::selectedModel() const {
    if (!selectedModelID_) {
        return std::nullopt;
    }
    for (const auto& model : catalog()) {
        if (model.id == *selectedModelID_) {
            return model;
        }
    }
    return std::nullopt;
}

// Takes the first model flagged as default, otherwise the first one listed, and nothing for an
// empty catalogue.
std::optional<agent::AgentRuntimeModel> WorkspaceConversationModel::defaultModel() const {
    const auto models = catalog();
    for (const auto& model : models) {
        if (model.isDefault) {
            return model;
        }
    }
    return models.empty() ? std::nullopt : std::optional(models.front());
}

namespace {
// Prefers the model's own default effort, then the first it lists; a model with neither gets none.
std::optional<std::string> effortFallback(const agent::AgentRuntimeModel& model) {
    if (model.defaultReasoningEffort) {
        return model.defaultReasoningEffort;
    }
    if (!model.supportedReasoningEfforts.empty()) {
        return model.supportedReasoningEfforts.front().id;
    }
    return std::nullopt;
}
bool supports(const agent::AgentRuntimeModel& model, const std::string& effort) {
    return std::any_of(model.supportedReasoningEfforts.begin(),
                       model.supportedReasoningEfforts.end(),
                       [&](const auto& e) { return e.id == effort; });
}
}  // namespace

void WorkspaceConversationModel::selectModel(const std::optional<std::string>& modelID) {
    // Both values are compared as a pair, so a switch that alters model and effort announces
    // itself once.
    const auto before = std::pair(selectedModelID_, selectedReasoningEffort_);
    selectedModelID_ = modelID;
    // The old effort belonged to the previous model. For an ID missing from the catalogue it stays
    // empty, though the ID is stored.
    selectedReasoningEffort_.reset();
    if (modelID) {
        for (const auto& model : catalog()) {
            if (model.id == *modelID) {
                selectedReasoningEffort_ = effortFallback(model);
                break;
            }
        }
    }
    if (before != std::pair(selectedModelID_, selectedReasoningEffort_)) {
        emitChanged();
    }
}

// An effort the selected model does not list clears the choice instead of keeping the previous
// one: asking for "high" where only "low" and "medium" are listed leaves none.
void WorkspaceConversationModel::selectReasoningEffort(const std::optional<std::string>& effort) {
    std::optional<std::string> next;
    if (effort) {
        const auto model = selectedModel();
        if (model && supports(*model, *effort)) {
            next = effort;
        }
    }
    if (next != selectedReasoningEffort_) {
        selectedReasoningEffort_ = next;
        emitChanged();
    }
}

void WorkspaceConversationModel::synchronizeProviderCatalog() {
    const auto fallback = defaultModel();
    if (!fallback) {
        // With an empty catalogue nothing can be chosen, so a leftover selection is cleared.
        if (selectedModelID_) {
            selectModel(std::nullopt);
        }
        return;
    }
    const auto selected = selectedModel();
    if (!selected) {
        selectModel(fallback->id);
        return;
    }
    if (selectedReasoningEffort_ && supports(*selected, *selectedReasoningEffort_)) {
        return;
    }
    // An effort left over on a model that lists none ends up cleared, because
    // selectReasoningEffort accepts listed ones only. No effort on such a model is already right
    // and is left alone.
    if (selectedReasoningEffort_ || !selected->supportedReasoningEfforts.empty()) {
        selectReasoningEffort(effortFallback(*selected));
    }
}

}  // namespace mirel::conversation
