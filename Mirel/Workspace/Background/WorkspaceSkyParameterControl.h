#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;

namespace mirel::widgets {
class WorkspaceInspectorSlider;
}

namespace mirel::workspace {

// One numeric parameter row: title and description, a number field (72 wide, 0 to 3 fraction
// digits) and a slider with a reset button. The value shown may lie outside the range; the
// slider and the field show it clamped, and every write is clamped into the range. A drag, a
// focused field and a reset are each one interaction (began, previews, ended); a keystroke in the
// field previews what its text reads as. The focused field keeps the person's text while the
// value changes, and shows the value until they type; leaving it writes only what they typed.
class WorkspaceSkyParameterControl final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::string label;
        std::string description;
        double resetValue = 0;
        double lower = 0;
        double upper = 1;
        double step = 0.01;
    };
    struct Callbacks {
        std::function<void()> onInteractionBegan;
        std::function<void(double)> onPreview;
        std::function<void()> onInteractionEnded;
    };

    WorkspaceSkyParameterControl(Options options, double value, Callbacks callbacks,
                                 QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return value_; }
    // The value in the current locale without grouping, 0 to 3 fraction digits.
    static QString formattedValue(double value);
    bool isResetDisabled() const;
    // Writes a value as the field or slider would (clamped, then previewed).
    void write(double value);
    void reset();

    widgets::WorkspaceInspectorSlider& slider() const { return *slider_; }
    QLineEdit& field() const { return *field_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double clamped(double value) const;
    void updateViews();
    // Shows a keystroke's text as the live value of the field's interaction.
    void previewTypedText(const QString& text);
    // Writes the field's text when the person changed it and it reads as a number.
    void commitTypedText();

    Options options_;
    Callbacks callbacks_;
    double value_;
    widgets::WorkspaceInspectorSlider* slider_ = nullptr;
    QLineEdit* field_ = nullptr;
    // The text the field last showed of the value; text that differs from it was typed.
    QString shownText_;
    // The value the current typing began on, from its first keystroke to its commit.
    std::optional<double> typingFrom_;
    // An input method is composing text in the focused field, which changes no text until it
    // commits: the composition goes on on the text the person saw.
    bool isComposing_ = false;
};

}  // namespace mirel::workspace
