/*
 * Reads and rewrites the document revision of whichever queued edit the variant holds, through
 * generic visitors that compile only while every alternative has an `expectedRevision` member.
 */
#include "Mirel/Timeline/Model/WorkspaceTimelineTypes.h"

#include "Mirel/Timeline/Model/WorkspaceTimelinePendingMutation.h"

namespace mirel::timeline {

std::int64_t expectedRevision(const WorkspaceTimelinePendingMutation& mutation) {
    return std::visit([](const auto& entry) { return entry.expectedRevision; }, mutation);
}

void setExpectedRevision(WorkspaceTimelinePendingMutation& mutation, std::int64_t revision) {
    std::visit([revision](auto& entry) { entry.expectedRevision = revision; }, mutation);
}

}  // namespace mirel::timeline
