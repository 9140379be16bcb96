#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Workspace/Background/NamedSystemColorCatalog.h"

class QLabel;
class QGridLayout;
class QScrollArea;
class QStackedLayout;

namespace mirel::workspace {

struct WorkspaceSystemColorChoice {
    std::string id;
    QString name;
    QColor color;
};

struct WorkspaceSystemColorPalette {
    std::string id;
    QString title;
    std::vector<WorkspaceSystemColorChoice> choices;
};

// Loads the named colours of an appearance, page by page, and groups them into palettes (one per
// group that has colours, in group order); any failure gives no palettes.
namespace WorkspaceSystemColorCatalog {
std::vector<WorkspaceSystemColorPalette> palettes(NamedSystemColorAppearance appearance,
                                                  std::stop_token stop = {});
}

// The colour well's popup content: a grid of the named colours, seven columns per palette under
// the palette's title, the card matching the well's colour marked, the hovered colour's name in
// the header. A pick goes to `onSelect`; the popup stays open. The palettes load off the main
// thread every time the view is made; until they arrive the content is blank.
class WorkspaceSystemColorPaletteView final : public QWidget {
    Q_OBJECT
public:
    WorkspaceSystemColorPaletteView(std::optional<QColor> color, bool supportsAlpha,
                                    std::function<void(const QColor&)> onSelect,
                                    QWidget* parent = nullptr);

    void setColor(std::optional<QColor> color);
    // Shows `palettes` as if they had just loaded (also used by the load itself).
    void showPalettes(std::vector<WorkspaceSystemColorPalette> palettes);
    bool hasLoadedCatalog() const { return hasLoadedCatalog_; }
    const std::vector<WorkspaceSystemColorPalette>& palettes() const { return palettes_; }

    // The colour a pick of `choice` sends, and the colour its card shows.
    QColor pickColor(const QColor& choice) const;
    QColor displayColor(const QColor& choice) const;
    static QColor compositedOpaqueColor(const QColor& color);
    static bool colorsMatch(const std::optional<QColor>& a, const std::optional<QColor>& b);
    std::optional<std::string> selectedChoiceID() const;
    QString hoveredChoiceName() const { return hoveredName_; }
    void pick(const std::string& choiceID);
    void setHoveredChoice(const QString& name);
    // Gives the keyboard focus to the chosen colour (else the first) once the colours show.
    void focusChosenColor();

    static constexpr int kWidth = 348;
    static constexpr int kHeight = 480;

private:
    void rebuild();
    void load();

    std::optional<QColor> color_;
    bool supportsAlpha_;
    std::function<void(const QColor&)> onSelect_;
    std::vector<WorkspaceSystemColorPalette> palettes_;
    bool hasLoadedCatalog_ = false;
    QString hoveredName_;
    QLabel* hoveredLabel_ = nullptr;
    QStackedLayout* content_ = nullptr;
    QWidget* grid_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* blank_ = nullptr;
};

}  // namespace mirel::workspace
