/*
 * Connects generic inspector controls to the camera model's edit sessions. A control calls begin
 * and keeps the returned session in a std::any, passes it back with each preview and finally with
 * commit; session turns the std::any back into a typed pointer. Switches skip the session and go
 * through applyOneShot. The callbacks hold the model weakly and check it before use, since a
 * control may outlive it.
 */
#include "Mirel/Workspace/Camera/Inspector/CameraInspectorEditing.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <utility>
#include <variant>

#include "Mirel/Widgets/WorkspaceInspectorValueField.h"

namespace mirel::workspace::CameraInspectorEditing {

namespace {

// Watches a value field's box for Escape. Installed after the field's own watch, it sees the key
// first, while the field still knows that the person typed.
class CameraTypingEscapeFilter final : public QObject {
public:
    // The field is the filter's parent, so the filter is deleted along with the field and its
    // reference stays valid for as long as it can receive events.
    CameraTypingEscapeFilter(widgets::WorkspaceInspectorValueField& field,
                             std::function<void()> cancel)
        : QObject(&field), field_(field), cancel_(std::move(cancel)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        // Escape in a box where nothing was typed does not run cancel, so a session that typing
        // did not start is left alone.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && field_.hasEdited() &&
            cancel_)
            cancel_();
        // The field then reverts its text to the value it now holds.
        return false;
    }

private:
    widgets::WorkspaceInspectorValueField& field_;
    std::function<void()> cancel_;
};

}  // namespace

void cancelTypingOnEscape(widgets::WorkspaceInspectorValueField& field,
                          std::function<void()> cancel) {
    field.textBox().installEventFilter(new CameraTypingEscapeFilter(field, std::move(cancel)));
}

using Session = WorkspaceCameraModel::InspectorEditSession;

// The pointer form of any_cast gives null for an empty or differently typed std::any instead of
// throwing. The result points into the std::any and is valid only while that keeps its session.
const Session* session(const std::any* any) {
    return any != nullptr ? std::any_cast<Session>(any) : nullptr;
}

bool sameTarget(const std::any& earlier, const std::any& now) {
    const Session* before = session(&earlier);
    const Session* after = session(&now);
    if (before == nullptr || after == nullptr)
        return true;
    if (before->editTarget.has_value() != after->editTarget.has_value())
        return false;
    if (!before->editTarget)
        return true;
    const auto& was = before->editTarget->value;
    const auto& is = after->editTarget->value;
    // With equal indexes both variants hold the same alternative, so isEndpoints is non-null below
    // whenever wasEndpoints is. Two endpoint targets with the same primary but different targets
    // count as different cameras.
    if (was.index() != is.index())
        return false;
    const auto* wasEndpoints = std::get_if<WorkspaceCameraEditTarget::AnimationEndpoints>(&was);
    const auto* isEndpoints = std::get_if<WorkspaceCameraEditTarget::AnimationEndpoints>(&is);
    return wasEndpoints == nullptr || (wasEndpoints->primary == isEndpoints->primary &&
                                       wasEndpoints->targets == isEndpoints->targets);
}

widgets::WorkspaceInspectorEditSessionCallbacks numberCallbacks(
    QPointer<WorkspaceCameraModel> model, Read read, Write write) {
    widgets::WorkspaceInspectorEditSessionCallbacks callbacks;
    callbacks.begin = [model]() -> std::any {
        if (!model)
            return {};
        return model->beginInspectorEdit();
    };
    callbacks.valueAtStart = [model, read](const std::any& any) {
        // The baseline keeps the start value fixed during a drag: if it began at 0.4 and previews
        // have reached 0.7, this still gives 0.4. Without a session the current settings are read.
        if (const Session* edit = session(&any))
            return read(edit->baseline);
        return model ? read(model->settings()) : 0.0;
    };
    callbacks.preview = [model, write](double value, const std::any* any) {
        if (!model)
            return;
        model->preview(session(any),
                       [&write, value](scene::SceneCameraSettings& s) { write(s, value); });
    };
    callbacks.commit = [model](const std::any* any) {
        if (model)
            model->commit(session(any));
    };
    callbacks.sameTarget = sameTarget;
    return callbacks;
}

void applyOneShot(WorkspaceCameraModel& model, const WorkspaceCameraModel::Mutation& mutation) {
    // The preview has to come first, because commit is given no value of its own. The null pointer
    // tells it that there is no session.
    model.preview(mutation);
    model.commit(nullptr);
}

}  // namespace mirel::workspace::CameraInspectorEditing
