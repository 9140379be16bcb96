#pragma once

#include <QLineEdit>
#include <functional>
#include <string>

namespace mirel::timeline {

// Which text stands for a stored clip name: the names the application gives a clip it creates
// ("Camera Animation", "Original Camera Animation", "原始镜头动画") read as the localised
// initial-animation text; every other name as it is.
namespace WorkspaceTimelineClipNamePresentation {
QString displayedName(const std::string& storedName);
}  // namespace WorkspaceTimelineClipNamePresentation

// The first `limit` user-perceived characters (grapheme clusters) of `text`.
QString workspaceTimelineGraphemePrefix(const QString& text, int limit);

// The in-place editor of a clip's name: a plain centred field that opens on the displayed name,
// keeps at most 10 characters of what is typed, and commits the normalised name on Return, when it
// loses focus, when the user clicks anywhere outside it, or when it is hidden; Escape closes it
// without committing. A name the clip name rule refuses, or equal to the stored one, closes it
// without a call. Main thread only.
class WorkspaceTimelineClipNameEditor final : public QLineEdit {
public:
    explicit WorkspaceTimelineClipNameEditor(QWidget* parent = nullptr);
    ~WorkspaceTimelineClipNameEditor() override;

    static constexpr int kMaximumCharacters = 10;

    // Called with the normalised new name when a changed name is committed.
    std::function<void(const std::string&)> onCommit;
    // Called whenever editing ends (committed or cancelled).
    std::function<void()> onClosed;

    bool isEditing() const { return editing_; }
    // Opens the field on the displayed form of `storedName`; keyboard focus follows on the next
    // turn of the event loop if editing is still open then.
    void beginEditing(const std::string& storedName);
    void commit();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void limitDraft();
    void finish();

    std::string storedName_;
    bool editing_ = false;
    bool cancelling_ = false;
};

}  // namespace mirel::timeline
