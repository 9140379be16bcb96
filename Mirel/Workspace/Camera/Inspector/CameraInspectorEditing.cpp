#include "Mirel/Workspace/Camera/Inspector/CameraInspectorEditing.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <utility>

#include "Mirel/Widgets/WorkspaceInspectorValueField.h"

namespace mirel::workspace::CameraInspectorEditing {

namespace {

// Watches a value field's box for Escape. Installed after the field's own watch, it sees the key
// first, while the field still knows that the person typed.
class CameraTypingEscapeFilter final : public QObject {
public:
    CameraTypingEscapeFilter(widgets::WorkspaceInspectorValueField& field,
                             std::function<void()> cancel)
        : QObject(&field), field_(field), cancel_(std::move(cancel)) {}

    bool eventFilter(QObject*, QEvent* event) override {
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

const Session* session(const std::any* any) {
    return any != nullptr ? std::any_cast<Session>(any) : nullptr;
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
    return callbacks;
}

void applyOneShot(WorkspaceCameraModel& model, const WorkspaceCameraModel::Mutation& mutation) {
    model.preview(mutation);
    model.commit(nullptr);
}

}  // namespace mirel::workspace::CameraInspectorEditing
