#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QAbstractButton;
class QFrame;
class QLabel;
class QGridLayout;

namespace mirel::workspace {

class WorkspaceSystemColorPaletteView;

enum class WorkspaceNativeColorWellLayout { flexible, compactBackground };

// The compact colour control of the inspectors: a swatch that opens the named-colour palette in
// a popup, beside a field that shows the colour as "#RRGGBB" (and "AA" below full opacity when the
// owner keeps alpha) and accepts a typed one. It never stores the colour: it shows what the owner
// passes and reports each change as one bracket — began, one or more previews, ended. A colour
// of none stands for a colour without an sRGB form (a device without a colour of its own): the
// swatch shows a checkerboard and the field reads "Custom", read-only. Main thread only.
class WorkspaceNativeColorWell final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onInteractionBegan;
        std::function<void(const QColor&)> onPreview;
        std::function<void()> onInteractionEnded;
    };

    WorkspaceNativeColorWell(std::optional<QColor> color, bool supportsAlpha,
                             WorkspaceNativeColorWellLayout layout, Callbacks callbacks,
                             QWidget* parent = nullptr);
    ~WorkspaceNativeColorWell() override;

    void setColor(std::optional<QColor> color);
    const std::optional<QColor>& color() const { return color_; }
    bool supportsAlpha() const { return supportsAlpha_; }

    // The text the field shows when the user is not typing.
    QString displayedHexValue() const;
    static QString hexValue(const QColor& color, bool supportsAlpha);
    // Reads typed text: six hex digits (eight with alpha), "#" anywhere ignored, white space at
    // the ends trimmed; six digits keep the current alpha when the owner keeps one.
    static std::optional<QColor> parsedColor(const QString& text,
                                             const std::optional<QColor>& current,
                                             bool supportsAlpha);
    // Applies the typed text: a valid value is sent as one complete interaction (also when
    // unchanged); anything else puts the displayed value back and sends nothing. Leaving the
    // field applies it only when the person typed.
    void commitHexValue();

    QLineEdit& hexField() const { return *field_; }
    QAbstractButton& swatch() const { return *swatch_; }
    bool isPalettePresented() const;
    void setPalettePresented(bool presented);
    WorkspaceSystemColorPaletteView* paletteView() const { return palette_; }
    // Called by the palette for each pick while it is open.
    void paletteDidPick(const QColor& color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateField();
    void endPaletteInteraction();

    std::optional<QColor> color_;
    bool supportsAlpha_;
    WorkspaceNativeColorWellLayout layout_;
    Callbacks callbacks_;
    QAbstractButton* swatch_ = nullptr;
    QLineEdit* field_ = nullptr;
    // The text the field last showed of the colour; text that differs from it was typed.
    QString shownHexValue_;
    QLabel* readOnlyField_ = nullptr;
    QFrame* popup_ = nullptr;
    WorkspaceSystemColorPaletteView* palette_ = nullptr;
    bool paletteInteractionStarted_ = false;
};

}  // namespace mirel::workspace
