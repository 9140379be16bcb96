#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace mirel::widgets {

class WorkspaceImmediateHelp;

// Wraps a block of an inspector whose input depends on the state of another model (for example
// the camera controls while the timeline saves). While the gate is closed a transparent shield
// over the block swallows clicks and drags, the wheel scrolls what holds the block without
// reaching it, and keyboard focus leaves the block, but
// the block keeps its enabled look; `setContentEnabled(false)` draws it disabled as well. An
// optional hint is shown as immediate help while the pointer is over the block, whatever the
// gate's state (set none to attach no help).
class WorkspaceInspectorInputGate final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceInspectorInputGate(QWidget* content, QWidget* parent = nullptr);
    ~WorkspaceInspectorInputGate() override;

    QWidget* content() const { return content_; }
    bool acceptsInput() const { return acceptsInput_; }
    void setAcceptsInput(bool accepts);
    void setContentEnabled(bool enabled);
    void setHint(std::optional<QString> hint);
    const std::optional<QString>& hint() const { return hint_; }
    // The help while a hint is set.
    WorkspaceImmediateHelp* help() const { return help_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
    QWidget* shield_;
    WorkspaceImmediateHelp* help_ = nullptr;  // a child of the gate
    std::optional<QString> hint_;
    bool acceptsInput_ = true;
};

}  // namespace mirel::widgets
