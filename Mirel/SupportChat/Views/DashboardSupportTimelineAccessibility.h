#pragma once

namespace mirel::supportchat {

// Makes the painted rows of support timelines visible to assistive technology: the timeline's
// viewport reports one static-text element per row (a message's text, a notice, a status line),
// and inside a message one element per attachment summary, read as its name and size. Installed
// once per process, on the main thread; the elements follow the rows as they change.
void installDashboardSupportTimelineAccessibility();

}  // namespace mirel::supportchat
