#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <optional>
#include <string>

#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"

namespace mirel::workspace {

// The paragraph layout of a label's text, as stored (points, or a factor for the multiple).
struct WorkspaceLabelParagraphStyle {
    Qt::Alignment alignment = Qt::AlignHCenter;
    double lineHeightMultiple = 1;
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    double lineSpacing = 0;
    double paragraphSpacingBefore = 0;
    double paragraphSpacingAfter = 0;
    friend bool operator==(const WorkspaceLabelParagraphStyle&,
                           const WorkspaceLabelParagraphStyle&) = default;
};

// A label's drop shadow: black at the shadow's opacity, blurred, displaced along its angle.
struct WorkspaceLabelTextShadow {
    QColor color;
    double blurRadius = 0;
    QPointF offset;
};

// One label's text with the attributes that cover all of it. A line decoration's value is the
// platform style number stored with styled text: 1 for a single line, 9 for a double line.
struct WorkspaceLabelAttributedString {
    QString text;
    QFont font;
    QColor foregroundColor;
    WorkspaceLabelParagraphStyle paragraphStyle;
    std::optional<int> underlineStyle;
    std::optional<int> strikethroughStyle;
    std::optional<WorkspaceLabelTextShadow> shadow;

    // Font, colour and paragraph always; one more for each decoration and the shadow.
    int attributeCount() const;
};

// Turns a label's text and effective style into the styled text the label shows, and keeps the
// styled runs a label entry may carry ("mirelAttributedRuns": objects with "location" and
// "length" in UTF-16 units that tile the text between user-perceived characters) in step with
// edits of the text.
namespace WorkspaceLabelAttributedText {

// A pure function: the style's font name and size are not read, the font arrives resolved.
WorkspaceLabelAttributedString attributedText(const std::string& text,
                                              const scene::SceneDirectionalLabelStyle& style,
                                              const QFont& font);
WorkspaceLabelTextShadow shadow(const scene::SceneDirectionalLabelShadow& shadow);

// The runs moved onto `newText`: runs before and after the changed characters keep their styles
// and lengths, the typed characters join the run before them (the first run at the start), and
// runs left empty are dropped. None when `newText` is empty. Runs that do not tile `oldText` are
// returned as they are (the label draws them in its single style either way).
std::optional<scene::JSONValue> remappedRuns(const scene::JSONValue& runs,
                                             const std::string& oldText,
                                             const std::string& newText);

// `settings.setText(text, slot)` that also carries the slot's styled runs over to the new text.
void setText(scene::SceneDirectionalLabelSettings& settings, const std::string& text,
             scene::SceneDirectionalLabelSlot slot);

inline constexpr const char* kRunsKey = "mirelAttributedRuns";

}  // namespace WorkspaceLabelAttributedText

}  // namespace mirel::workspace
