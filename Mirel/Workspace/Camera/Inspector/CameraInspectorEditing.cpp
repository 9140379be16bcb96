#include "Mirel/Workspace/Camera/Inspector/CameraInspectorEditing.h"

namespace mirel::workspace::CameraInspectorEditing {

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
