#pragma once

#include <QString>
#include <string_view>

namespace mirel::conversation {

// Text from the agent shown as written, except that the controls which reorder text on screen
// (bidirectional embeddings, overrides and isolates) are shown as their code, "[U+202E]", so that
// they cannot make one word look like another.
QString visibleTextControls(const QString& text);

// Whether a stored answer is as long as an answer may be kept, which means it was cut there.
bool isCutAnswer(std::string_view text);

// A cut answer's Markdown without the inline syntax the cut left open in its last line, so the
// end shows as text: a link cut in its address shows its text, one cut in its text shows that
// text, and an unpaired code-span mark goes. A last line inside an open code fence stays as is.
QString closedCutAnswer(const QString& markdown);

}  // namespace mirel::conversation
