/*
 * Builds the two rows of tools that style the text of one label slot, and opens the paragraph and
 * shadow popovers. The model holds the style; the tools read it through slotStyle and keep no
 * copy. Clicks change it in one step through editStyle, while the colour well and the size field
 * preview values as they move and commit at the end. The model's changed signal leads to refresh,
 * which sets the controls and any open popover from the model. Popovers are made on demand and end
 * either through their button or through the Hide event that eventFilter watches for, so the model
 * must outlive the tools.
 */
#include "Mirel/Workspace/Labels/WorkspaceLabelTextTools.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/OverlayModality.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorHoverSurface.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Workspace/Background/WorkspaceNativeColorWell.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceValueField.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelFontPicker.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelPopoverPlacement.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelTextPopovers.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"

namespace mirel::workspace {

using scene::SceneDirectionalLabelLineDecoration;
using scene::SceneDirectionalLabelStyle;
using scene::SceneDirectionalLabelTextAlignment;
using widgets::localized;
using widgets::Palette;
using widgets::WorkspaceInspectorIconButton;

// Gives nothing for an invalid colour, so that a caller can leave the present colour as it is.
// Alpha is carried along with the three components.
std::optional<scene::SceneDirectionalLabelColor> labelColor(const QColor& color) {
    if (!color.isValid())
        return std::nullopt;
    // QColor reads RGB components of any colour model itself, and keeps an extended-range
    // colour's components beyond 0...1 (converting to plain RGB first would clamp them).
    scene::SceneDirectionalLabelColor result;
    result.red = color.redF();
    result.green = color.greenF();
    result.blue = color.blueF();
    result.alpha = color.alphaF();
    return result;
}

namespace {

// Both the callback and the property are set from titleKey, and the callback keeps the bare
// pointer. The key must therefore live as long as the button, as the string literals passed here
// do.
WorkspaceInspectorIconButton* toolButton(const char* titleKey, const char* symbol,
                                         QWidget* parent) {
    auto* button = new WorkspaceInspectorIconButton(28, parent);
    button->setIcon(widgets::Icons::icon(symbol, Palette::textPrimary()));
    // Kept on the button because setToolEnabled is given only the button and needs the key to
    // restore the normal help text.
    button->setProperty("titleKey", titleKey);
    // The title and help follow a live language switch; a disabled tool says why.
    widgets::Localization::shared().track(button, [button, titleKey] {
        button->setAccessibleName(localized(titleKey));
        button->setToolTip(
            localized(button->isEnabled() ? titleKey : "workspace.labels.traitUnavailable"));
    });
    return button;
}

// Changes the enabled state and the help text together. The callback in toolButton makes the same
// choice on a language switch, so the two must agree on the keys.
void setToolEnabled(WorkspaceInspectorIconButton& button, bool enabled) {
    button.setEnabled(enabled);
    // A disabled tool says why.
    button.setToolTip(localized(enabled ? button.property("titleKey").toString().toStdString()
                                        : std::string("workspace.labels.traitUnavailable")));
}

// A decoration menu's button: its symbol on the kit's hover surface, selected while checked,
// with a small bold chevron in the bottom trailing corner that says a menu holds more styles.
// A click toggles; held down, the button shows its menu with popup(), never a nested event loop
// (a tool button's own menu runs one), so a rebuild of the tools while it shows closes it with
// the button that owns it.
class DecorationMenuButton final : public QToolButton {
public:
    explicit DecorationMenuButton(QWidget* parent)
        : QToolButton(parent), hover_(new widgets::WorkspaceInspectorHoverState(this)) {
        setFixedSize(28, 28);
        setIconSize(QSize(16, 16));
        chevron_ = widgets::Icons::icon("chevron.down", Palette::textPrimary());
        // One press gives at most one timeout, and so at most one menu.
        hold_.setSingleShot(true);
        // The button may no longer be down when the time is up, for example after the pointer was
        // dragged off it; the menu then stays closed.
        connect(&hold_, &QTimer::timeout, this, [this] {
            if (isDown())
                showStyles();
        });
    }

    // Stores the menu without taking ownership; decorationButton gives it to the tools.
    void setStyles(QMenu* menu) { styles_ = menu; }
    QMenu* styles() const { return styles_; }

    // Reached from the hold timer and from the keyboard. Does nothing if no menu was set or the
    // menu is already gone.
    void showStyles() {
        if (styles_ == nullptr)
            return;
        // The menu takes the mouse from here: the press ends without a click.
        setDown(false);
        // Opens at the button's lower left corner and returns at once.
        styles_->popup(mapToGlobal(QPoint(0, height())));
    }

protected:
    // The base class goes first because it sets the down state that is tested next. The delay is
    // the style's own for tool button menus.
    void mousePressEvent(QMouseEvent* event) override {
        QToolButton::mousePressEvent(event);
        if (event->button() == Qt::LeftButton && isDown())
            hold_.start(style()->styleHint(QStyle::SH_ToolButton_PopupDelay, nullptr, this));
    }

    // Stopping the timer first makes a press shorter than the delay a plain click, which the base
    // class then reports.
    void mouseReleaseEvent(QMouseEvent* event) override {
        hold_.stop();
        QToolButton::mouseReleaseEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Alt+Down shows the styles, as a combo box shows its list.
        if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
            showStyles();
            return;
        }
        QToolButton::keyPressEvent(event);
    }

    // Draws the whole button without the base class, so the pressed, checked and hover states have
    // to be shown here. The opacity is set before anything is drawn and so dims surface, icon and
    // chevron alike. A disabled button gets a hover progress of 0.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            painter.setOpacity(WorkspaceInspectorIconButton::kPressedOpacity);
        const QRectF square(rect());
        widgets::WorkspaceInspectorHoverSurface::paint(painter, square, isChecked(),
                                                       isEnabled() ? hover_->progress() : 0);
        const QSize size = iconSize();
        // Centred: a 16-pixel icon in the 28-pixel button starts at (28 - 16) / 2 = 6 on both
        // axes.
        icon().paint(
            &painter,
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
        // The chevron's glyph is about half its square: a 10-point square shows it some 5 points
        // wide, about 3 points from the corner.
        constexpr int kChevron = 10;
        // In a 28-pixel button the square starts at x = 28 - 10 - 1 = 17 and y = 28 - 10 = 18, one
        // pixel from the right edge and flush with the bottom.
        chevron_.paint(&painter,
                       QRect(width() - kChevron - 1, height() - kChevron, kChevron, kChevron));
    }

private:
    widgets::WorkspaceInspectorHoverState* hover_;
    QIcon chevron_;
    QTimer hold_;
    // The menu belongs to the tools, not to this button; the guarded pointer turns null if the
    // menu is deleted first.
    QPointer<QMenu> styles_;
};

// The way back from labelColor. The components are narrowed from double to float, so a colour that
// goes through both functions keeps float precision only.
QColor colorOf(const scene::SceneDirectionalLabelColor& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

}  // namespace

// Creates every control before the closing refresh, which dereferences nearly all of them. The
// font picker gets the model and the slot and is not touched by refresh.
WorkspaceLabelTextTools::WorkspaceLabelTextTools(WorkspaceLabelsModel& model,
                                                 scene::SceneDirectionalLabelSlot slot,
                                                 std::vector<std::string> availableFonts,
                                                 QWidget* parent)
    : QWidget(parent), model_(model), slot_(slot) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(8);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    fontPicker_ = new WorkspaceLabelFontPicker(
        model, slot, WorkspaceLabelFontOption::options(availableFonts), this);
    first->addWidget(fontPicker_, 1, Qt::AlignTop);
    // The three callbacks make one interaction: begin, any number of previews, commit. An invalid
    // colour skips its preview, leaving the last one in place, and the commit still ends the
    // interaction.
    colorWell_ = new WorkspaceNativeColorWell(colorOf(slotStyle().color), true,
                                              WorkspaceNativeColorWellLayout::compactBackground,
                                              {[this] { model_.beginInteraction(); },
                                               [this](const QColor& colour) {
                                                   const auto converted = labelColor(colour);
                                                   if (!converted)
                                                       return;
                                                   // Taken from the model for each preview, so only the
                                                   // colour differs from the style held at that moment.
                                                   auto style = slotStyle();
                                                   style.color = *converted;
                                                   model_.previewStyle(style, slot_);
                                               },
                                               [this] { model_.commitInteraction(); }},
                                              this);
    widgets::Localization::shared().track(colorWell_, [well = colorWell_] {
        well->setAccessibleName(localized("workspace.labels.textColor"));
    });
    first->addWidget(colorWell_, 0, Qt::AlignTop);
    // Each new size is previewed on the slot's current style, and the end of the change commits
    // the interaction.
    sizeField_ = new WorkspaceDeviceValueField(
        {"workspace.labels.size", 1, 512, 0, 1, 0.5, true,
         std::string("workspace.camera.help.valueScrubber"),
         WorkspaceDeviceValueField::Layout::stacked},
        [this](double size) {
            auto style = slotStyle();
            style.fontSizePoints = size;
            model_.previewStyle(style, slot_);
        },
        [this](double) { model_.commitInteraction(); }, this);
    // A drag ended by Escape shows its start value again: the interaction ends, saving nothing.
    sizeField_->setOnCancel([this] { model_.commitInteraction(); });
    sizeField_->setFixedWidth(112);
    widgets::Localization::shared().track(sizeField_, [field = sizeField_] {
        field->setAccessibleDescription(localized("workspace.inspector.help.labelSize"));
    });
    first->addWidget(sizeField_, 0, Qt::AlignTop);
    root->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(4);
    bold_ = toolButton("workspace.labels.bold", "bold", this);
    italic_ = toolButton("workspace.labels.italic", "italic", this);
    connect(bold_, &QAbstractButton::clicked, this,
            [this] { toggle(WorkspaceLabelFontTrait::bold); });
    connect(italic_, &QAbstractButton::clicked, this,
            [this] { toggle(WorkspaceLabelFontTrait::italic); });
    underline_ = decorationButton(true);
    strikethrough_ = decorationButton(false);
    second->addWidget(bold_);
    second->addWidget(italic_);
    second->addWidget(underline_);
    second->addWidget(strikethrough_);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedSize(1, 20);
    widgets::markAccessibleHidden(divider);
    second->addSpacing(2);
    second->addWidget(divider);
    second->addSpacing(2);
    alignLeading_ = toolButton("workspace.labels.alignLeading", "text.alignleft", this);
    alignCenter_ = toolButton("workspace.labels.alignCenter", "text.aligncenter", this);
    alignTrailing_ = toolButton("workspace.labels.alignTrailing", "text.alignright", this);
    for (auto [button, alignment] :
         {std::pair{alignLeading_, SceneDirectionalLabelTextAlignment::leading},
          std::pair{alignCenter_, SceneDirectionalLabelTextAlignment::center},
          std::pair{alignTrailing_, SceneDirectionalLabelTextAlignment::trailing}}) {
        // A plain copy for the lambda: structured bindings cannot be captured before C++20, and
        // the loop's own variables end with each pass.
        const auto chosen = alignment;
        connect(button, &QAbstractButton::clicked, this, [this, chosen] { setAlignment(chosen); });
        second->addWidget(button);
    }
    // A flexible gap of at least 8 points before the popover buttons.
    second->addItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    paragraph_ = toolButton("workspace.labels.paragraph", "paragraphsign", this);
    shadow_ = toolButton("workspace.labels.shadow", "circle.lefthalf.filled", this);
    connect(paragraph_, &QAbstractButton::clicked, this,
            [this] { setPresentsParagraph(!presentsParagraph()); });
    connect(shadow_, &QAbstractButton::clicked, this,
            [this] { setPresentsShadow(!presentsShadow()); });
    second->addWidget(paragraph_);
    second->addWidget(shadow_);
    root->addLayout(second);

    // Brings in changes from outside these tools as well, such as those made by the font picker or
    // by other views of the same model.
    connect(&model_, &WorkspaceLabelsModel::changed, this, &WorkspaceLabelTextTools::refresh);
    refresh();
}

// The popovers are child objects and would be deleted anyway, but only by the base class, after
// this class's own part is gone. Their bindings call back into these tools, so they are deleted
// here while the object is still whole.
WorkspaceLabelTextTools::~WorkspaceLabelTextTools() {
    for (QFrame* popover : {paragraphPopover_.data(), shadowPopover_.data()})
        if (popover != nullptr) {
            // A visible popover hides as it is deleted. Without the filter that Hide event does
            // not reach eventFilter, which would call refresh in the middle of destruction.
            popover->removeEventFilter(this);
            delete popover;
        }
}

SceneDirectionalLabelStyle WorkspaceLabelTextTools::slotStyle() const {
    return model_.settings().style(slot_);
}

// Looks the face up by the style's PostScript name each time, so it follows any font change. The
// result can be empty, and canToggle, toggle and refresh each allow for that.
std::optional<WorkspaceLabelFontFace> WorkspaceLabelTextTools::currentFont() const {
    return WorkspaceLabelFontFaces::face(slotStyle().fontPostScriptName);
}

// Tries the conversion and compares names: if the face comes back under its own name, the toggle
// would change nothing and refresh disables the button.
bool WorkspaceLabelTextTools::canToggle(WorkspaceLabelFontTrait trait) const {
    const auto font = currentFont();
    if (!font)
        return false;
    return WorkspaceLabelFontFaces::converted(*font, trait).postScriptName != font->postScriptName;
}

// Applies the same test as canToggle before writing, so a call that cannot change the face makes
// no edit. Only the font name is replaced; size, colour and typography stay.
void WorkspaceLabelTextTools::toggle(WorkspaceLabelFontTrait trait) {
    const auto font = currentFont();
    if (!font)
        return;
    const auto candidate = WorkspaceLabelFontFaces::converted(*font, trait);
    if (candidate.postScriptName == font->postScriptName)
        return;
    editStyle([&](SceneDirectionalLabelStyle& style) {
        style.fontPostScriptName = candidate.postScriptName;
    });
}

// The common path for changes made in one step. The style is taken from the settings the model
// passes in, not from slotStyle, so the change lands on the very state being edited. It is a copy
// and has to be put back with setStyle. The lambda refers to change by reference, which is valid
// only until this method returns.
void WorkspaceLabelTextTools::editStyle(
    const std::function<void(SceneDirectionalLabelStyle&)>& change) {
    const auto slot = slot_;
    model_.applyEdit([slot, &change](scene::SceneDirectionalLabelSettings& settings) {
        auto style = settings.style(slot);
        change(style);
        settings.setStyle(style, slot);
    });
}

// Any style other than none is switched off, and none becomes single. A double line is thus not
// remembered: two clicks lead from double to none and then to single.
void WorkspaceLabelTextTools::toggleDecoration(bool underline) {
    // Binding a reference to a member of the returned temporary keeps the whole style alive until
    // the end of the method.
    const auto& typography = slotStyle().typography;
    const auto current = underline ? typography.underline : typography.strikethrough;
    setDecoration(underline, current == SceneDirectionalLabelLineDecoration::none
                                 ? SceneDirectionalLabelLineDecoration::single
                                 : SceneDirectionalLabelLineDecoration::none);
}

// The flag picks which of the two decorations is assigned; the other keeps its style, so text can
// be underlined and struck through at once.
void WorkspaceLabelTextTools::setDecoration(bool underline,
                                            SceneDirectionalLabelLineDecoration decoration) {
    editStyle([&](SceneDirectionalLabelStyle& style) {
        (underline ? style.typography.underline : style.typography.strikethrough) = decoration;
    });
}

void WorkspaceLabelTextTools::setAlignment(SceneDirectionalLabelTextAlignment alignment) {
    editStyle([&](SceneDirectionalLabelStyle& style) { style.typography.alignment = alignment; });
}

// Replaces the typography as a whole, including alignment and decorations. A caller must start
// from a freshly read copy, as the popover rows do, or it would undo changes made by the other
// tools.
void WorkspaceLabelTextTools::setTypography(
    const scene::SceneDirectionalLabelTypography& typography) {
    editStyle([&](SceneDirectionalLabelStyle& style) { style.typography = typography; });
}

// Makes the button together with its menu, for underline or strikethrough. refresh relies on what
// is set up here: it casts the button to DecorationMenuButton and expects a menu with a decoration
// in each action's data.
QToolButton* WorkspaceLabelTextTools::decorationButton(bool underline) {
    const char* title = underline ? "workspace.labels.underline" : "workspace.labels.strikethrough";
    const char* menuTitle = underline ? "workspace.labels.moreUnderlineStyles"
                                      : "workspace.labels.moreStrikethroughStyles";
    auto* button = new DecorationMenuButton(this);
    button->setIcon(
        widgets::Icons::icon(underline ? "underline" : "strikethrough", Palette::textPrimary()));
    button->setCheckable(true);
    // A click toggles; the menu (held down, or Alt+Down) picks a style. The menu is the tools'
    // (a tool button parenting a menu takes it for its own, shown in a nested loop).
    auto* menu = new QMenu(this);
    // The heading is itself an action and counts as a separator, which is how refresh tells it
    // from the choices.
    QAction* section = menu->addSection(QString());
    std::vector<std::pair<QAction*, const char*>> choices;
    for (auto [decoration, key] :
         {std::pair{SceneDirectionalLabelLineDecoration::none, "workspace.labels.decorationNone"},
          std::pair{SceneDirectionalLabelLineDecoration::single,
                    "workspace.labels.decorationSingle"},
          std::pair{SceneDirectionalLabelLineDecoration::doubleLine,
                    "workspace.labels.decorationDouble"}}) {
        QAction* action = menu->addAction(QString());
        action->setCheckable(true);
        // Stored as an integer so that refresh can check the action matching the slot's
        // decoration. No action group does this for the menu.
        action->setData(static_cast<int>(decoration));
        choices.emplace_back(action, key);
        const auto chosen = decoration;
        connect(action, &QAction::triggered, this,
                [this, underline, chosen] { setDecoration(underline, chosen); });
    }
    button->setStyles(menu);
    // The button's and the menu's texts follow a live language switch.
    widgets::Localization::shared().track(button, [button, section, choices, title, menuTitle] {
        button->setToolTip(localized(title));
        button->setAccessibleName(localized(title));
        section->setText(localized(menuTitle));
        for (const auto& [action, key] : choices)
            action->setText(localized(key));
    });
    // A checkable button has already flipped its own state when clicked arrives. The explicit
    // refresh sets it to what the model holds, even if the edit left the model unchanged.
    connect(button, &QToolButton::clicked, this, [this, underline] {
        toggleDecoration(underline);
        refresh();
    });
    return button;
}

// Centre leaves the switch and shares the final return, so a value outside the listed cases also
// yields a valid button.
WorkspaceInspectorIconButton& WorkspaceLabelTextTools::alignmentButton(
    SceneDirectionalLabelTextAlignment alignment) const {
    switch (alignment) {
        case SceneDirectionalLabelTextAlignment::leading:
            return *alignLeading_;
        case SceneDirectionalLabelTextAlignment::trailing:
            return *alignTrailing_;
        case SceneDirectionalLabelTextAlignment::center:
            break;
    }
    return *alignCenter_;
}

// Carries state from the model to the controls. setChecked emits neither clicked on a button nor
// triggered on an action, so setting them here does not start another edit. With no known font,
// bold and italic are both unselected and disabled.
void WorkspaceLabelTextTools::refresh() {
    const auto style = slotStyle();
    const auto font = currentFont();
    bold_->setSelected(font && font->isBold());
    italic_->setSelected(font && font->isItalic());
    setToolEnabled(*bold_, canToggle(WorkspaceLabelFontTrait::bold));
    setToolEnabled(*italic_, canToggle(WorkspaceLabelFontTrait::italic));
    for (auto [button, decoration] : {std::pair{underline_, style.typography.underline},
                                      std::pair{strikethrough_, style.typography.strikethrough}}) {
        button->setChecked(decoration != SceneDirectionalLabelLineDecoration::none);
        // The cast holds because both buttons come from decorationButton, which also sets the menu
        // before returning.
        for (QAction* action : static_cast<DecorationMenuButton*>(button)->styles()->actions())
            if (!action->isSeparator())
                action->setChecked(action->data().toInt() == static_cast<int>(decoration));
    }
    for (auto alignment :
         {SceneDirectionalLabelTextAlignment::leading, SceneDirectionalLabelTextAlignment::center,
          SceneDirectionalLabelTextAlignment::trailing})
        alignmentButton(alignment).setSelected(style.typography.alignment == alignment);
    paragraph_->setSelected(presentsParagraph());
    // Selected for either of two reasons, so the button stays lit after its popover closes if the
    // shadow is on. The paragraph button is lit only while its popover shows.
    shadow_->setSelected(style.typography.shadow.isEnabled || presentsShadow());
    colorWell_->setColor(colorOf(style.color));
    sizeField_->setValue(style.fontSizePoints);
    if (auto* popover = paragraphPopover())
        popover->refresh();
    if (auto* popover = shadowPopover())
        popover->refresh();
}

// Takes a content widget without a parent and makes the new popup own it. The caller must store
// the returned frame, since eventFilter recognises a popover by comparing it with the stored
// pointers.
QFrame* WorkspaceLabelTextTools::makePopover(QWidget* anchor, QWidget* content) {
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setAutoFillBackground(true);
    widgets::applyWorkspacePopupLook(*popover);
    // A panel the person works in: a reader lists it as a dialog named as its content is.
    widgets::markAccessiblePopupWindow(popover);
    widgets::Localization::shared().track(
        popover, [popover, content] { popover->setAccessibleName(content->accessibleName()); });
    new widgets::OverlayModality(*popover);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(16, 16, 16, 16);
    content->setParent(popover);
    layout->addWidget(content);
    // The width is fixed before adjustSize, so the height is worked out for it, and the placement
    // below needs the final size. With margins of 16 the content gets at most 360 - 2 * 16 = 328.
    popover->setFixedWidth(360);
    popover->adjustSize();
    popover->move(WorkspaceLabelPopoverPlacement::below(
        *anchor, popover->size(), WorkspaceLabelPopoverPlacement::bounds(*anchor, true)));
    // Installed before the popover is shown, so no dismissal can be missed.
    popover->installEventFilter(this);
    popover->show();
    return popover;
}

// Reads through slotStyle at each call, so a popover sees the present typography. The lambdas hold
// a plain reference to the tools and must not outlive them, which the tools ensure by owning the
// popovers.
static WorkspaceLabelTypographyBinding typographyBinding(WorkspaceLabelTextTools& tools) {
    return {[&tools] { return tools.slotStyle().typography; },
            [&tools](const scene::SceneDirectionalLabelTypography& typography) {
                tools.setTypography(typography);
            }};
}

// Opens or closes the popover; asking for the state it is already in does nothing.
void WorkspaceLabelTextTools::setPresentsParagraph(bool presents) {
    if (presents == presentsParagraph())
        return;
    if (presents) {
        paragraphPopover_ =
            makePopover(paragraph_, new WorkspaceLabelParagraphPopover(typographyBinding(*this)));
    } else {
        QFrame* popover = paragraphPopover_;
        // Pointer and filter are dropped before close(), because the Hide event it causes would
        // otherwise run the dismissal branch of eventFilter and do the same clean-up twice.
        paragraphPopover_ = nullptr;
        popover->removeEventFilter(this);
        popover->close();
        // Deferred, so that a handler of the popover still running further up the call stack can
        // finish.
        popover->deleteLater();
    }
    refresh();
}

// Follows the same order as setPresentsParagraph. After closing, refresh decides from the shadow's
// own state whether the button stays selected.
void WorkspaceLabelTextTools::setPresentsShadow(bool presents) {
    if (presents == presentsShadow())
        return;
    if (presents) {
        shadowPopover_ =
            makePopover(shadow_, new WorkspaceLabelShadowPopover(typographyBinding(*this)));
    } else {
        QFrame* popover = shadowPopover_;
        shadowPopover_ = nullptr;
        popover->removeEventFilter(this);
        popover->close();
        popover->deleteLater();
    }
    refresh();
}

// The stored pointer is the outer frame from makePopover, so the panel inside is found by its
// type. Null while no popover is open.
WorkspaceLabelParagraphPopover* WorkspaceLabelTextTools::paragraphPopover() const {
    return paragraphPopover_ ? paragraphPopover_->findChild<WorkspaceLabelParagraphPopover*>()
                             : nullptr;
}

WorkspaceLabelShadowPopover* WorkspaceLabelTextTools::shadowPopover() const {
    return shadowPopover_ ? shadowPopover_->findChild<WorkspaceLabelShadowPopover*>() : nullptr;
}

// Handles a popover that was hidden without setPresentsParagraph or setPresentsShadow, as those
// remove the filter first. The event is only observed: the base class result is returned and the
// popover still gets its Hide.
bool WorkspaceLabelTextTools::eventFilter(QObject* watched, QEvent* event) {
    // A popover dismissed by a click elsewhere clears its state.
    if (event->type() == QEvent::Hide) {
        if (watched == paragraphPopover_) {
            paragraphPopover_->removeEventFilter(this);
            // Not deleted directly, as the popover is still in the middle of delivering this very
            // event.
            paragraphPopover_->deleteLater();
            // Cleared before refresh, which then no longer updates the closed popover and shows
            // its button as closed.
            paragraphPopover_ = nullptr;
            refresh();
        } else if (watched == shadowPopover_) {
            shadowPopover_->removeEventFilter(this);
            shadowPopover_->deleteLater();
            shadowPopover_ = nullptr;
            refresh();
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirel::workspace
