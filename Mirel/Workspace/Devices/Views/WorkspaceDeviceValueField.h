#pragma once

#include <QWidget>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QLabel;

namespace mirel::widgets {
class WorkspaceInspectorValueField;
}

namespace mirel::workspace {

// The compact numeric field of the device inspectors: the kit's value box (typed entry clamped
// into the range, the relative drag strip under it) with a caption that can itself be dragged
// sideways (one `dragSensitivity` per pixel; the strip moves 0.88 of that; an accessibility step
// is one `dragSensitivity`). The field owns no value: the caller passes the shown value and gets
// live previews and the final value of each edit; every commit follows a preview of the same
// value. Escape during a drag previews the start value again and commits nothing.
class WorkspaceDeviceValueField final : public QWidget {
    Q_OBJECT
public:
    enum class Layout { stacked, horizontal };

    struct Options {
        std::string labelKey;
        double lower = 0;
        double upper = 1;
        int minimumFractionDigits = 0;
        int maximumFractionDigits = 2;
        double dragSensitivity = 0.1;
        bool showsScrubber = true;
        std::optional<std::string> scrubberHelpKey;
        Layout layout = Layout::stacked;
    };

    WorkspaceDeviceValueField(Options options, std::function<void(double)> onPreview,
                              std::function<void(double)> onCommit, QWidget* parent = nullptr);
    ~WorkspaceDeviceValueField() override;

    void setValue(double value);
    // Called when Escape cancels a drag: nothing is committed, and a caller that keeps a preview
    // drops it here.
    void setOnCancel(std::function<void()> onCancel) { onCancel_ = std::move(onCancel); }
    // An edit of the field as one interaction: `onBegin` at its start (a drag's first move, the
    // first key typed), then its previews and at most one commit; `onAbandon` when it ends with no
    // commit (Escape, text that is no number, the focus taken back before any key).
    void setOnInteraction(std::function<void()> onBegin, std::function<void()> onAbandon);
    // The text typed and not yet confirmed, if any.
    std::optional<QString> typedDraft() const;
    // The field is about to go under the person's hands (its controls rebuilt): the typed text
    // goes with it unsaved, never committed as the field's going otherwise commits it.
    void dropDraftWhenGone() { dropsDraft_ = true; }
    // Shows `text` as the draft of a field built again in place of one that held it.
    void takeOverDraft(const QString& text);
    double value() const { return value_; }
    const Options& options() const { return options_; }
    widgets::WorkspaceInspectorValueField& box() const { return *box_; }
    QLabel& caption() const { return *caption_; }
    double clamped(double value) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void captionDragged(double translation);
    void captionDragEnded(double translation);
    void finishCurrentEdit();
    // The kit box's edit session: the value it began at and the interaction it opened, which
    // is abandoned if the session goes without a commit.
    struct Session;
    std::any beginSession();
    void markCommitted(const std::any* session);
    void abandonCaptionInteraction();

    Options options_;
    std::function<void(double)> onPreview_;
    std::function<void(double)> onCommit_;
    std::function<void()> onCancel_;
    std::function<void()> onBegin_;
    std::function<void()> onAbandon_;
    // The interaction a caption drag opened, until it ends.
    bool captionInteractionOpen_ = false;
    // The interaction the box's latest session opened, while a copy of the session is kept.
    std::weak_ptr<void> boxInteraction_;
    double value_ = 0;
    bool dropsDraft_ = false;
    std::optional<double> lastPreview_;
    std::optional<double> captionBaseline_;
    std::optional<double> captionCandidate_;
    std::optional<double> captionPressX_;
    std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
    widgets::WorkspaceInspectorValueField* box_ = nullptr;
    QLabel* caption_ = nullptr;
};

}  // namespace mirel::workspace
