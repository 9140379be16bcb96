#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"

namespace mirel::workspace {

// What an editor model shows for a failure: nothing for a cancellation, a project failure as it
// is, a scene domain failure as its project failure, `fallback` for anything else.
std::optional<scene::ProjectOperationFailure> presentedProjectFailure(
    const std::exception_ptr& failure, const scene::ProjectOperationFailure& fallback);

// As presentedProjectFailure, for a person's edit: a commit refused because the project moved on
// meanwhile (only a write from outside the workspace moves it between two turns) says, in the
// interface language, that `writer` changed the project and the edit was not kept.
std::optional<scene::ProjectOperationFailure> presentedEditFailure(
    const std::exception_ptr& failure, const scene::ProjectOperationFailure& fallback,
    WorkspaceOutsideWriter writer);

// The sentence of an edit not kept because `writer` changed the project meanwhile (the agent,
// Mirel in another window, another program), in the interface language.
std::string changedByMessage(WorkspaceOutsideWriter writer);

// A commit refused because the project on disk moved on past the document the workspace holds (a
// write from outside that the workspace has not adopted yet).
bool isOvertakenByOutsideWrite(const std::exception_ptr& failure);

// What a person is told when a field they changed was changed by `writer` too: their value was
// not saved and the control shows the project's. In the interface language.
scene::ProjectOperationFailure changedAlsoByFailure(WorkspaceOutsideWriter writer);

// What a person is told when the controls they were typing in were built again for something
// else (another device, a field gone): the text they had not confirmed was dropped, not saved. In
// the interface language.
scene::ProjectOperationFailure draftDroppedFailure();

// What a person is told when a change from outside rebuilt the controls whose dialog they had
// open: the dialog closed and nothing was chosen. In the interface language.
scene::ProjectOperationFailure dialogClosedFailure();

// A bare cancellation becomes the shared cancelled project failure; anything else is unchanged.
std::exception_ptr cancellationAsFailure(std::exception_ptr failure);

// Wraps work run inside the mutation turn so that a bare cancellation leaves it as the shared
// cancelled project failure.
template <typename Work>
auto cancellationAsFailure(Work work) {
    return [work = std::move(work)]() mutable {
        try {
            return work();
        } catch (...) {
            std::rethrow_exception(cancellationAsFailure(std::current_exception()));
        }
    };
}

}  // namespace mirel::workspace
