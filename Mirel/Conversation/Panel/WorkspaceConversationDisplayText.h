#pragma once

#include <QString>
#include <string_view>

namespace mirel::conversation {

// Text from the agent shown as written, except that the characters which draw as nothing or
// reorder text on screen (controls other than the line feed and the tab, format characters such as
// U+200B, U+200F and U+061C, bidirectional embeddings, overrides and isolates, line and paragraph
// separators, blank fillers) are shown as their code, "[U+202E]", so that they cannot make one word
// look like another. The joiners and variation selectors of emoji draw as they are.
QString visibleTextControls(const QString& text);

// A command as it will run, every character visible: besides what `visibleTextControls` shows as
// its code, the tab, every joiner and variation selector and every space but the plain one. A run
// of two or more empty lines is one line, `emptyLinesPattern` with its count for %1 (a run of
// lines that are empty or plain spaces only, `blankLinesPattern`), and a run of 16 or more spaces
// is `spacesPattern` with its count, so no filler hides what follows.
QString visibleCommandText(const QString& command, const QString& emptyLinesPattern,
                           const QString& blankLinesPattern, const QString& spacesPattern);

// Whether a stored answer is as long as an answer may be kept, which means it was cut there.
bool isCutAnswer(std::string_view text);

// A cut answer's Markdown without the inline syntax the cut left open in its last line, so the
// end shows as text: a link cut in its address shows its text, one cut in its text shows that
// text, and an unpaired code-span mark goes. A last line inside an open code fence stays as is.
QString closedCutAnswer(const QString& markdown);

}  // namespace mirel::conversation
