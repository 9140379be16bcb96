#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Mirel/Scene/Background/SceneGradientPresetBackgroundSettings.h"

class QGridLayout;
class QLabel;

namespace mirel::widgets {
class SwitchToggle;
}

namespace mirel::workspace {

class WorkspaceGradientPresetCatalog;
class WorkspaceSearchField;

// The searchable grid of the built-in gradient presets. Resting the pointer on a card previews
// it (began, preview; the interaction stays open); moving to another card previews that one;
// leaving the grid cancels the preview (the host shows the preset chosen before); a click makes
// the previewed preset the choice (began, preview, ended). The noise switch is a one-shot edit
// of the preset chosen before any open preview. Thumbnails come from the catalog's shared cache,
// rendered off the main thread when a card is first drawn. The cards stay while the settings
// change (a hover preview changes them on every card entered); only the search rebuilds them.
class WorkspaceGradientPresetControls final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onInteractionBegan;
        std::function<void(const scene::SceneGradientPresetBackgroundSettings&)> onPreview;
        std::function<void()> onInteractionEnded;
        std::function<void()> onInteractionCancelled;
    };
    WorkspaceGradientPresetControls(const scene::SceneGradientPresetBackgroundSettings& settings,
                                    const WorkspaceGradientPresetCatalog& catalog,
                                    Callbacks callbacks, QWidget* parent = nullptr);
    ~WorkspaceGradientPresetControls() override;

    void setSettings(const scene::SceneGradientPresetBackgroundSettings& settings);
    void setQuery(const QString& query);
    // The presets the grid shows, in catalog order.
    std::vector<scene::SceneGradientPresetID> filteredPresetIDs() const;
    void hoverChanged(bool hovering, const scene::SceneGradientPresetID& id);
    void select(const scene::SceneGradientPresetID& id);
    void setNoise(bool on);
    const std::optional<scene::SceneGradientPresetID>& hoveredPresetID() const {
        return hoveredPresetID_;
    }
    bool isPreviewOpen() const { return selectionBaselineID_.has_value(); }
    static QString displayName(const scene::SceneGradientPresetID& id, const std::string& stored);
    // The text of the line above the grid that names the hovered preset (a space when none).
    QString hoveredNameText() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildGrid();
    // Brings every card's selected and previewed looks up to date.
    void refreshCards();
    void cancelPreview();
    void updateHoveredName();

    scene::SceneGradientPresetBackgroundSettings settings_;
    const WorkspaceGradientPresetCatalog& catalog_;
    Callbacks callbacks_;
    QString query_;
    std::optional<scene::SceneGradientPresetID> hoveredPresetID_;
    std::optional<scene::SceneGradientPresetID> selectionBaselineID_;
    int hoverExitGeneration_ = 0;
    QLabel* hoveredName_ = nullptr;
    WorkspaceSearchField* search_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    widgets::SwitchToggle* noise_ = nullptr;
};

}  // namespace mirel::workspace
