#pragma once

namespace mirel::render {

struct RenderOutputJobRecord;

// The gate every job record passes when read, registered and replaced. Each check throws the
// record-unreadable failure ("project_unreadable") without saying which rule failed.
namespace RenderOutputJobRecordValidator {
// Internal consistency: identities, times, worker lease, receipts, the status of each state and
// the committed artifact.
void validate(const RenderOutputJobRecord& record);
// A record about to be registered: generation 0, queued, no receipts, then `validate`.
void validateNew(const RenderOutputJobRecord& record);
// A legal step from the stored record: frozen identity, generation + 1, monotonic times and
// progress, the state machine and append-only receipts.
void validateTransition(const RenderOutputJobRecord& current, const RenderOutputJobRecord& next);
}  // namespace RenderOutputJobRecordValidator

}  // namespace mirel::render
