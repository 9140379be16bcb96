#pragma once

#include <cstddef>

namespace mirel::workspace {

// An inspector page whose content is built over several calls, each one turn's work, instead of
// all at once: the inspector host builds the rest with `buildNextContentPart` on later turns, and
// all that is left when the page is shown, focused or measured. Each part reads the state of its
// model as it is built, so an edit made before it exists shows in it.
class WorkspaceInspectorContentParts {
public:
    virtual std::size_t contentPartsLeft() const = 0;
    virtual void buildNextContentPart() = 0;

protected:
    ~WorkspaceInspectorContentParts() = default;
};

}  // namespace mirel::workspace
