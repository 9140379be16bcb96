/*
 * Turns the reason a media copy was given up into a localized sentence through a single switch.
 */
#include "Mirel/Workspace/Sync/WorkspaceGivenUpCopyText.h"

#include "Mirel/Widgets/Localization.h"

namespace mirel::workspace {

QString givenUpCopyText(repository::PendingImportCopies::Reason reason) {
    using Reason = repository::PendingImportCopies::Reason;
    switch (reason) {
        case Reason::sourceGone:
            return widgets::localized("workspace.media.givenUp.sourceGone");
        case Reason::sourceChanged:
            return widgets::localized("workspace.media.givenUp.sourceChanged");
        // Breaks to the return below the switch, so a value matching no case still gets a
        // sentence.
        case Reason::sourceUnreadable:
            break;
    }
    return widgets::localized("workspace.media.givenUp.sourceUnreadable");
}

}  // namespace mirel::workspace
