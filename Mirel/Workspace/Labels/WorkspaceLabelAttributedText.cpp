/*
 * Builds the Qt values for showing a label (text, font, colour, paragraph metrics, line styles,
 * shadow) and keeps a label's stored style runs in step when its text is edited. The two jobs are
 * separate: `attributedText` only reads the style, while `setText` changes the settings, remapping
 * the runs against the old text before the new text replaces it. Run offsets count UTF-16 units,
 * as QString does, but the edit is located by whole user-perceived characters.
 */
#include "Mirel/Workspace/Labels/WorkspaceLabelAttributedText.h"

#include "Mirel/Canvas/Labels/WorkspaceSceneLabelShadow.h"

#include <QTextBoundaryFinder>
#include <cmath>
#include <numbers>
#include <vector>

namespace mirel::workspace {

int WorkspaceLabelAttributedString::attributeCount() const {
    // Font, foreground colour and paragraph style are always present, which gives the 3. Each
    // optional attribute that is set adds one, so an underlined label with a shadow has 5.
    return 3 + (underlineStyle ? 1 : 0) + (strikethroughStyle ? 1 : 0) + (shadow ? 1 : 0);
}

namespace WorkspaceLabelAttributedText {

namespace {

constexpr int kSingleLineStyle = 1;
constexpr int kDoubleLineStyle = 9;

std::optional<int> lineStyle(scene::SceneDirectionalLabelLineDecoration decoration) {
    switch (decoration) {
        case scene::SceneDirectionalLabelLineDecoration::single:
            return kSingleLineStyle;
        case scene::SceneDirectionalLabelLineDecoration::doubleLine:
            return kDoubleLineStyle;
        case scene::SceneDirectionalLabelLineDecoration::none:
            break;
    }
    // An empty result, not a zero style, means no line; `attributeCount` depends on that to leave
    // it out.
    return std::nullopt;
}

Qt::Alignment alignment(scene::SceneDirectionalLabelTextAlignment alignment) {
    switch (alignment) {
        case scene::SceneDirectionalLabelTextAlignment::leading:
            return Qt::AlignLeft;
        case scene::SceneDirectionalLabelTextAlignment::trailing:
            return Qt::AlignRight;
        case scene::SceneDirectionalLabelTextAlignment::center:
            break;
    }
    return Qt::AlignHCenter;
}

// The offsets (UTF-16 units) that start each user-perceived character, and the length at the end.
std::vector<qsizetype> characterStarts(const QString& text) {
    // Character i spans starts[i] to starts[i + 1], so the character count is the size minus one.
    // For an "e" with a separate combining accent followed by "a", the result is 0, 2, 3.
    std::vector<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toStart();
    for (qsizetype at = finder.position(); at >= 0; at = finder.toNextBoundary())
        starts.push_back(at);
    // Guarantees the closing entry, even for empty text. Callers subtract one from the size and
    // read one entry past a character, so they need it.
    if (starts.empty() || starts.back() != text.size())
        starts.push_back(text.size());
    return starts;
}

std::optional<std::int64_t> offset(const scene::JSONValue* value) {
    if (value == nullptr)
        return std::nullopt;
    const auto number = value->doubleValue();
    // Accepts whole, non-negative numbers only: 2.0 passes, 2.5 and -1 do not. Infinity equals its
    // own floor, so it needs the separate finite test before the cast.
    if (!number || !std::isfinite(*number) || *number < 0 || std::floor(*number) != *number)
        return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

}  // namespace

WorkspaceLabelTextShadow shadow(const scene::SceneDirectionalLabelShadow& shadow) {
    // The same shadow the canvas and exported frames draw.
    const auto drawn = canvas::WorkspaceSceneLabelShadowStyle::of(shadow);
    WorkspaceLabelTextShadow result;
    // The shadow is always black; its strength is carried by the alpha channel.
    result.color = QColor::fromRgbF(0, 0, 0, static_cast<float>(drawn.opacity));
    result.blurRadius = drawn.blurRadius;
    result.offset = QPointF(drawn.offsetX, drawn.offsetY);
    return result;
}

WorkspaceLabelAttributedString attributedText(const std::string& text,
                                              const scene::SceneDirectionalLabelStyle& style,
                                              const QFont& font) {
    const auto& typography = style.typography;
    WorkspaceLabelAttributedString result;
    result.text = QString::fromStdString(text);
    result.font = font;
    result.foregroundColor = QColor::fromRgbF(
        static_cast<float>(style.color.red), static_cast<float>(style.color.green),
        static_cast<float>(style.color.blue), static_cast<float>(style.color.alpha));
    // Filled by position, so the order must follow the member declarations. Swapping two values of
    // the same type would still compile.
    result.paragraphStyle = {alignment(typography.alignment), typography.lineHeightMultiple,
                             typography.minimumLineHeight,    typography.maximumLineHeight,
                             typography.lineSpacing,          typography.paragraphSpacingBefore,
                             typography.paragraphSpacingAfter};
    result.underlineStyle = lineStyle(typography.underline);
    result.strikethroughStyle = lineStyle(typography.strikethrough);
    if (typography.shadow.isEnabled)
        result.shadow = WorkspaceLabelAttributedText::shadow(typography.shadow);
    return result;
}

// Has three outcomes: runs moved to fit the new text, the input returned unchanged when its runs
// cannot be interpreted, or no value when the new text is empty and nothing is left to style.
std::optional<scene::JSONValue> remappedRuns(const scene::JSONValue& runs,
                                             const std::string& oldText,
                                             const std::string& newText) {
    const QString before = QString::fromStdString(oldText);
    const QString after = QString::fromStdString(newText);
    if (after.isEmpty())
        return std::nullopt;
    const auto* elements = runs.array();
    if (elements == nullptr || elements->empty())
        return runs;
    // The runs must tile the old text; anything else is carried as it is.
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    // The end of the previous run, where the next one must begin. This rejects gaps, overlaps,
    // empty runs and wrong order: (0, 3) then (3, 2) tiles five units, while (0, 3) then (4, 1)
    // does not.
    std::int64_t running = 0;
    for (const auto& element : *elements) {
        const auto* object = element.object();
        if (object == nullptr)
            return runs;
        const auto location = offset(object->find("location"));
        const auto length = offset(object->find("length"));
        if (!location || !length || *location != running || *length < 1)
            return runs;
        spans.emplace_back(*location, *location + *length);
        running += *length;
    }
    if (running != before.size())
        return runs;

    // The changed characters: whole user-perceived characters between a common start and end.
    const auto oldStarts = characterStarts(before);
    const auto newStarts = characterStarts(after);
    std::size_t prefix = 0;  // characters in common at the start
    // Stepping by whole characters keeps the edit from starting inside a surrogate pair or a
    // combining sequence.
    while (
        prefix + 1 < oldStarts.size() && prefix + 1 < newStarts.size() &&
        oldStarts[prefix + 1] == newStarts[prefix + 1] &&
        QStringView(before).sliced(oldStarts[prefix], oldStarts[prefix + 1] - oldStarts[prefix]) ==
            QStringView(after).sliced(newStarts[prefix], newStarts[prefix + 1] - newStarts[prefix]))
        ++prefix;
    std::size_t suffix = 0;  // characters in common at the end, not overlapping the start
    const std::size_t oldCount = oldStarts.size() - 1;
    const std::size_t newCount = newStarts.size() - 1;
    // Subtracting the prefix stops one character from being counted at both ends. From "aaa" to
    // "aa" the prefix is 2, which leaves no room for a suffix, so the edit is the removal of the
    // last "a".
    while (suffix < oldCount - prefix && suffix < newCount - prefix) {
        const std::size_t o = oldCount - 1 - suffix;
        const std::size_t n = newCount - 1 - suffix;
        if (QStringView(before).sliced(oldStarts[o], oldStarts[o + 1] - oldStarts[o]) !=
            QStringView(after).sliced(newStarts[n], newStarts[n + 1] - newStarts[n]))
            break;
        ++suffix;
    }
    // The text before this offset is identical in both versions, so one start serves both. The two
    // ends differ by `delta`, which is negative when the text gets shorter.
    const std::int64_t editStart = oldStarts[prefix];
    const std::int64_t oldEditEnd = oldStarts[oldCount - suffix];
    const std::int64_t newEditEnd = newStarts[newCount - suffix];
    const std::int64_t delta = newEditEnd - oldEditEnd;
    // Offsets before the edit stay, those after it move by the change in length, and those inside
    // it move to the end of the new text: typed text joins the run before it.
    // A replacement keeps the style of the first character it replaces.
    const bool replaces = oldEditEnd > editStart;
    // Take "abcd" with runs 0-2 and 2-4. Inserting "X" in the middle moves the boundary at 2 to 3,
    // so "X" joins the first run. Replacing "bc" with "XYZ" puts the boundary inside the edit, so
    // it moves to 4 and the first run covers "aXYZ".
    auto moved = [&](std::int64_t at) -> std::int64_t {
        // Offset 0 must stay put: with text typed at the very start it would otherwise move behind
        // that text and leave it without a run.
        if (at < editStart || at == 0 || (at == editStart && replaces))
            return at;
        if (at >= oldEditEnd)
            return at + delta;
        return newEditEnd;
    };

    scene::JSONArray result;
    for (std::size_t index = 0; index < spans.size(); ++index) {
        // A run's end and the next run's start are the same old offset and go through the same
        // mapping, so the new runs tile the new text without gaps.
        const std::int64_t start = moved(spans[index].first);
        const std::int64_t end = moved(spans[index].second);
        // A run whose characters were all replaced or deleted can collapse to nothing. Dropping it
        // keeps the rule that each length is at least 1.
        if (end <= start)
            continue;
        // Works on a copy, so fields other than location and length are carried over untouched.
        // The dereference relies on the first loop having found every element to be an object.
        scene::JSONObject object = *(*elements)[index].object();
        object.set("location", scene::JSONValue::integer(start));
        object.set("length", scene::JSONValue::integer(end - start));
        result.push_back(scene::JSONValue(std::move(object)));
    }
    if (result.empty())
        return std::nullopt;
    return scene::JSONValue(std::move(result));
}

void setText(scene::SceneDirectionalLabelSettings& settings, const std::string& text,
             scene::SceneDirectionalLabelSlot slot) {
    for (auto& entry : settings.slots) {
        if (entry.slot != slot)
            continue;
        // Must come before the text is stored, because `entry.text` is still the old text that the
        // runs describe.
        if (const auto* runs = entry.extensionFields.find(kRunsKey)) {
            if (auto remapped = remappedRuns(*runs, entry.text, text))
                entry.extensionFields.set(kRunsKey, std::move(*remapped));
            else
                entry.extensionFields.erase(kRunsKey);
        }
        break;  // only the first entry of a slot is read
    }
    // Outside the loop, so it also runs when the slot has no entry or its entry has no runs.
    settings.setText(text, slot);
}

}  // namespace WorkspaceLabelAttributedText

}  // namespace mirel::workspace
