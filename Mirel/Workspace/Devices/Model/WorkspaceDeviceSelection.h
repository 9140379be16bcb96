#pragma once

#include <QObject>
#include <optional>
#include <string>

namespace mirel::scene {
struct SceneDocument;
class ProjectOperationFailure;
}  // namespace mirel::scene

namespace mirel::workspace {

// The one selected device instance of an open workspace, never saved. It accepts an identifier
// only when the document holds that instance and forgets one the document no longer holds.
// Main thread only; `changed` is emitted only when the identifier differs.
class WorkspaceDeviceSelection final : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceDeviceSelection(QObject* parent = nullptr);

    const std::optional<std::string>& selectedInstanceID() const { return selectedInstanceID_; }
    void setSelectedInstanceID(std::optional<std::string> instanceID);

    // Keeps the selection only when `document` still holds the instance; a document whose
    // device list cannot be read clears it. Never throws.
    void synchronize(const scene::SceneDocument& document);
    // Selects the instance or throws ProjectOperationFailure ("target_device_required" for an
    // absent or blank identifier, "device_not_found" when the document lacks it, or the device
    // list's own failure); a failure leaves the selection as it was.
    void select(const std::optional<std::string>& instanceID, const scene::SceneDocument& document);
    void clear();

    // "target_device_required", "Choose a device before editing it."
    static scene::ProjectOperationFailure selectionRequiredFailure();
    // "device_not_found", "The selected device no longer exists."
    static scene::ProjectOperationFailure deviceNotFoundFailure();

Q_SIGNALS:
    void changed();

private:
    std::optional<std::string> selectedInstanceID_;
};

}  // namespace mirel::workspace
