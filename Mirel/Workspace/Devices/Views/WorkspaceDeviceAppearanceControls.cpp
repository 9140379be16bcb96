/*
 * Builds the inspector section for a device's look (custom colour, clay, shadow style and weight,
 * glass reflections, failure banner) and turns input into edits of the appearance model. Control
 * goes one way round: a handler edits the model, and refresh() copies the model's settings back
 * into the controls. Typing, slider drags and colour picking open an interaction, preview values
 * and commit at the end, while switches and resets apply one discrete change. Layout changes that
 * come from outside while the pointer rests where things would move are held back by placeBlock(),
 * settleBlock() and the status text methods. An OwnEdit counter tells those outside changes from
 * the person's own edits.
 */
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceAppearanceControls.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "Mirel/Scene/Devices/SceneDeviceShadowStyle.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/LineEditText.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorHeaderActionButton.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"
#include "Mirel/Workspace/Background/WorkspaceNativeColorWell.h"
#include "Mirel/Workspace/Devices/Appearance/WorkspaceDeviceAppearanceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceFailurePresentation.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

namespace mirel::workspace {

using scene::SceneDeviceAppearanceSettings;
using scene::SceneDeviceShadowStyle;
using widgets::Palette;

namespace {

constexpr double kDefaultWeight = 1.0;
// The order here is the order of the choices in the picker. setShadowStyle() looks ids up in the
// same array, so a style left out could be neither offered nor chosen.
const SceneDeviceShadowStyle kStyles[] = {
    SceneDeviceShadowStyle::none, SceneDeviceShadowStyle::flat, SceneDeviceShadowStyle::long_,
    SceneDeviceShadowStyle::longAndSmooth, SceneDeviceShadowStyle::standing};

// The id has two uses: it identifies a choice in the picker, and it ends the localization key of
// that choice's title. Changing what toString() gives therefore also changes which translations
// are looked up.
QString styleID(SceneDeviceShadowStyle style) {
    return QString::fromUtf8(scene::toString(style).data());
}

// Formats with two decimals in the current locale, then cuts what carries no information: 1.0 goes
// from "1.00" to "1", 0.5 from "0.50" to "0.5", and 1.25 stays. commitTypedWeight() parses the
// text with the default locale too, so a decimal comma written here is read back as one.
QString weightText(double weight) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(weight, 'f', 2);
    const QChar point = locale.decimalPoint().at(0);
    // Zeros are cut only behind a decimal point; without this check a text such as "10" would
    // shrink to "1".
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        // Once both decimals are gone the point is left at the end, as in "1.", and goes too.
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

// Sets whether a hidden widget still takes up its room in the layout. For a block the flag doubles
// as state: settleBlock() reads it to learn that the block was hidden with its gap left open.
void keepSpaceWhenHidden(QWidget& widget, bool keep) {
    QSizePolicy policy = widget.sizePolicy();
    if (policy.retainSizeWhenHidden() == keep)
        return;
    policy.setRetainSizeWhenHidden(keep);
    widget.setSizePolicy(policy);
}

}  // namespace

// Marks, for the length of a scope, that the person is editing through these controls, so that a
// refresh running inside it places blocks and banner text at once. It counts rather than sets a
// flag because scopes nest: setClayEnabled() may call commitTypedWeight(), taking the count from 1
// to 2 and back to 1, and the outer edit must still count as the person's own.
class WorkspaceDeviceAppearanceControls::OwnEdit {
public:
    explicit OwnEdit(WorkspaceDeviceAppearanceControls& controls) : controls_(controls) {
        ++controls_.ownEdits_;
    }
    ~OwnEdit() { --controls_.ownEdits_; }
    OwnEdit(const OwnEdit&) = delete;
    OwnEdit& operator=(const OwnEdit&) = delete;

private:
    WorkspaceDeviceAppearanceControls& controls_;
};

// Observes the platform's accessibility activation for as long as the controls exist.
// pointerHoldsBelow() asks isActive() before it holds anything back, and an activation lets go of
// what is already held.
class WorkspaceDeviceAppearanceControls::AccessibilityActivation final
    : public QAccessible::ActivationObserver {
public:
    explicit AccessibilityActivation(WorkspaceDeviceAppearanceControls& controls)
        : controls_(controls) {
        QAccessible::installActivationObserver(this);
    }
    ~AccessibilityActivation() override { QAccessible::removeActivationObserver(this); }
    AccessibilityActivation(const AccessibilityActivation&) = delete;
    AccessibilityActivation& operator=(const AccessibilityActivation&) = delete;

    // Whether an assistive technology is reading the application: the platform's word, or the
    // last activation it announced.
    bool isActive() const { return QAccessible::isActive() || announcedActive_; }

    // The release is queued with the controls as context object, so it runs from the event loop
    // after this callback has returned, and Qt drops it if the controls are destroyed first.
    // Passing false keeps the pointer from holding anything in that pass.
    void accessibilityActiveChanged(bool active) override {
        announcedActive_ = active;
        if (active)
            QMetaObject::invokeMethod(
                &controls_, [controls = &controls_] { controls->releaseHeldBlocks(false); },
                Qt::QueuedConnection);
    }

private:
    WorkspaceDeviceAppearanceControls& controls_;
    bool announcedActive_ = false;
};

// Brings a weight into 0 to 1.5: 2.0 gives 1.5 and -0.3 gives 0. The finite check comes first, so
// infinity gives the default 1.0 rather than the upper bound, and a NaN never reaches the
// comparisons.
double WorkspaceDeviceAppearanceControls::clampedWeight(double weight) {
    if (!std::isfinite(weight))
        return kDefaultWeight;
    return std::min(1.5, std::max(0.0, weight));
}

// Compares with a tolerance of 1e-6 instead of exactly, so rounding left by a drag does not keep
// the reset enabled: 1.0000005 counts as the default, 1.01 does not.
bool WorkspaceDeviceAppearanceControls::isWeightResetDisabled(double weight) {
    return std::abs(weight - kDefaultWeight) <= std::max(1e-6, std::abs(kDefaultWeight) * 1e-6);
}

// Builds the widgets from top to bottom, then registers the texts, then connects the signals. The
// blocks must be filled in before the localization callback is registered, because that callback
// ends in refresh(), which uses both blocks and the controls.
WorkspaceDeviceAppearanceControls::WorkspaceDeviceAppearanceControls(
    WorkspaceDeviceAppearanceModel& model, WorkspaceDeviceModel& deviceModel, QWidget* parent)
    : QWidget(parent),
      model_(model),
      deviceModel_(deviceModel),
      accessibilityActivation_(std::make_unique<AccessibilityActivation>(*this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    auto* title = new QLabel(this);
    widgets::markAccessibleHeading(title);
    title->setFont(widgets::Typography::inspectorGroupTitle());
    layout->addWidget(title);

    auto* colorBlock = new QVBoxLayout;
    colorBlock->setSpacing(8);
    auto* colorRow = new QHBoxLayout;
    auto* colorCaption = new QLabel(this);
    colorCaption->setFont(widgets::Typography::font(widgets::TextStyle::caption));
    {
        QPalette captionColours = colorCaption->palette();
        captionColours.setColor(QPalette::WindowText, Palette::textSecondary());
        colorCaption->setPalette(captionColours);
    }
    colorRow->addWidget(colorCaption);
    colorRow->addStretch(1);
    colorReset_ = new widgets::WorkspaceInspectorHeaderActionButton(QString(), this);
    colorReset_->setFont(widgets::Typography::font(11, QFont::Medium));
    {
        QPalette secondary = colorReset_->palette();
        secondary.setColor(QPalette::ButtonText, Palette::textSecondary());
        colorReset_->setPalette(secondary);
    }
    // Its place is kept while it is absent, so nothing below moves when it comes or goes.
    keepSpaceWhenHidden(*colorReset_, true);
    colorRow->addWidget(colorReset_);
    colorBlock->addLayout(colorRow);
    // The three callbacks frame one colour pick: begin opens an interaction, each preview changes
    // the settings within it, and end commits it.
    WorkspaceNativeColorWell::Callbacks wellCallbacks;
    wellCallbacks.onInteractionBegan = [this] { beginColorInteraction(); };
    wellCallbacks.onPreview = [this](const QColor& picked) { previewColor(picked); };
    wellCallbacks.onInteractionEnded = [this] { endColorInteraction(); };
    colorWell_ =
        new WorkspaceNativeColorWell(std::nullopt, false, WorkspaceNativeColorWellLayout::flexible,
                                     std::move(wellCallbacks), this);
    colorBlock->addWidget(colorWell_);
    layout->addLayout(colorBlock);

    // Builds a row of title, description and switch. The switch is handed out through a reference
    // to the member pointer, so clay_ and glass_ are set once their calls return.
    const auto switchRow = [this, layout](const std::string& titleKey, const std::string& helpKey,
                                          widgets::SwitchToggle*& toggle) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        row->setContentsMargins(0, 12, 0, 12);
        row->addWidget(
            new widgets::WorkspaceInspectorTitleDescription(
                titleKey, helpKey, {}, widgets::Typography::font(13), Palette::textPrimary(), this),
            1);
        toggle = new widgets::SwitchToggle(this);
        // The callback copies the pointer and the keys, because it outlives this call and runs
        // again with the parameters long gone.
        widgets::Localization::shared().track(toggle, [toggle, titleKey, helpKey] {
            toggle->setAccessibleName(widgets::localized(titleKey));
            toggle->setAccessibleDescription(widgets::localized(helpKey));
        });
        row->addWidget(toggle);
        layout->addLayout(row);
    };
    switchRow("workspace.device.appearance.clay", "workspace.inspector.help.clayMode", clay_);

    auto* shadows = new QVBoxLayout;
    shadows->setSpacing(18);
    shadows->addWidget(new widgets::WorkspaceInspectorTitleDescription(
        "workspace.device.appearance.shadows", "workspace.inspector.help.shadowStyle", {},
        widgets::Typography::inspectorGroupTitle(), Palette::textPrimary(), this));
    auto* group = new widgets::WorkspaceInspectorChildGroup(this);
    group->contentLayout()->setSpacing(18);
    style_ = new widgets::WorkspaceInspectorChoicePicker(group);
    group->addWidget(style_);
    weightControls_ = new QWidget(group);
    auto* weightLayout = new QVBoxLayout(weightControls_);
    weightLayout->setContentsMargins(0, 12, 0, 12);
    weightLayout->setSpacing(16);
    auto* weightRow = new QHBoxLayout;
    weightRow->addWidget(
        new widgets::WorkspaceInspectorTitleDescription(
            "workspace.device.appearance.weight", "workspace.inspector.help.shadowWeight", {},
            widgets::Typography::font(13), Palette::textPrimary(), weightControls_),
        1);
    weightField_ = new QLineEdit(weightControls_);
    weightField_->setFixedWidth(68);
    weightField_->setFixedHeight(28);
    weightField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    weightField_->setFont(widgets::Typography::font(13));
    weightField_->setTextMargins(4, 0, 4, 0);
    // The inspector's number field: rounded and bordered on the control fill, outlined in the
    // selection colour while focused (an unstyled field draws as a black box on the dark panel).
    {
        QColor fill = Palette::control();
        fill.setAlphaF(0.96F);
        QColor border = Palette::separator();
        border.setAlphaF(0.6F);
        QColor focusBorder = Palette::workspaceSelectionBorder();
        focusBorder.setAlphaF(0.52F);
        weightField_->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; border-radius: 6px; border: 1px solid %2; "
                           "color: %3; } QLineEdit:focus { border: 1px solid %4; }")
                .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb),
                     Palette::textPrimary().name(), focusBorder.name(QColor::HexArgb)));
    }
    weightRow->addWidget(weightField_);
    weightLayout->addLayout(weightRow);
    widgets::WorkspaceInspectorSlider::Options sliderOptions;
    // The range equals the one clampedWeight() enforces. If one changes, the other has to follow,
    // or the slider and the typed field would accept different weights.
    sliderOptions.lower = 0;
    sliderOptions.upper = 1.5;
    sliderOptions.labelKey = "workspace.device.appearance.shadowWeight";
    sliderOptions.hasReset = true;
    weightSlider_ = new widgets::WorkspaceInspectorSlider(sliderOptions, weightControls_);
    weightLayout->addWidget(weightSlider_);
    group->addWidget(weightControls_);
    shadows->addWidget(group);
    layout->addLayout(shadows);
    switchRow("workspace.device.appearance.glassReflections",
              "workspace.inspector.help.glassReflections", glass_);

    status_ = new QWidget(this);
    status_->setObjectName(QStringLiteral("deviceAppearanceStatus"));
    status_->setAttribute(Qt::WA_StyledBackground);
    // Scoped to the row itself, so the text and the button keep their own colours.
    status_->setStyleSheet(
        QStringLiteral("QWidget#deviceAppearanceStatus { background: %1; border-radius: 8px; }")
            .arg(widgets::withOpacity(Palette::warning(), 0.1).name(QColor::HexArgb)));
    auto* statusLayout = new QHBoxLayout(status_);
    statusLayout->setContentsMargins(8, 8, 8, 8);
    statusLayout->setSpacing(8);
    auto* warning = new QLabel(status_);
    warning->setPixmap(
        widgets::Icons::icon("exclamationmark.triangle.fill", Palette::warning()).pixmap(14, 14));
    statusText_ = new QLabel(status_);
    // Wrapping makes the banner's height depend on its width as well as its message, which is why
    // showStatusText() measures the height for the current width.
    statusText_->setWordWrap(true);
    // A banner that keeps its height for a shorter message leaves the room below the text.
    statusText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statusText_->setFont(widgets::Typography::font(widgets::TextStyle::caption));
    {
        QPalette textPalette = statusText_->palette();
        textPalette.setColor(QPalette::WindowText, Palette::textPrimary());
        statusText_->setPalette(textPalette);
    }
    dismiss_ = new widgets::WorkspaceInspectorIconButton(28, status_);
    dismiss_->setIcon(widgets::Icons::icon("xmark.circle.fill", Palette::textSecondary()));
    statusLayout->addWidget(warning, 0, Qt::AlignTop);
    statusLayout->addWidget(statusText_, 1);
    statusLayout->addWidget(dismiss_, 0, Qt::AlignTop);
    layout->addWidget(status_);
    // Each block pairs the widget that comes and goes with the widget directly above it. The lower
    // edge of that upper widget is the line below which content moves when the block changes.
    weightBlock_ = {weightControls_, style_};
    statusBlock_ = {status_, glass_};

    // Runs on language changes as well, so text set here must not depend on having been set
    // before. The closing refresh() also rewrites the weight in the number format of the locale.
    widgets::Localization::shared().track(this, [this, title, colorCaption] {
        title->setText(widgets::localized("workspace.device.appearance.title"));
        colorCaption->setText(widgets::localized("workspace.device.appearance.customColor"));
        colorWell_->setAccessibleName(
            widgets::localized("workspace.device.appearance.customColor"));
        colorReset_->setText(widgets::localized("workspace.inspector.reset"));
        colorReset_->setToolTip(
            widgets::localized("workspace.device.appearance.restoreOriginalColor"));
        dismiss_->setAccessibleName(widgets::localized("workspace.device.appearance.dismissError"));
        weightField_->setAccessibleName(
            widgets::localized("workspace.device.appearance.shadowWeight"));
        std::vector<widgets::WorkspaceInspectorChoicePicker::Choice> choices;
        for (auto style : kStyles)
            choices.push_back({styleID(style),
                               widgets::localized("workspace.device.appearance.shadow." +
                                                  styleID(style).toStdString()),
                               {}});
        // Replacing the choices may leave the picker without its selection; refresh() at the end
        // of this callback sets it again from the model.
        style_->setChoices(std::move(choices));
        style_->setAccessibleName(widgets::localized("workspace.device.appearance.shadows"));
        refresh();
    });

    // The switches are connected through clicked, which setChecked() does not emit. With toggled,
    // each refresh() that changes a switch would come back here as an edit by the person.
    connect(clay_, &QAbstractButton::clicked, this, [this](bool on) { setClayEnabled(on); });
    connect(glass_, &QAbstractButton::clicked, this, [this](bool on) { setGlassReflections(on); });
    connect(style_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            &WorkspaceDeviceAppearanceControls::setShadowStyle);
    weightField_->installEventFilter(this);
    status_->installEventFilter(this);
    // textEdited is emitted for the person's typing but not for setText(), so a weight written by
    // refresh() does not start a typing interaction.
    connect(weightField_, &QLineEdit::textEdited, this,
            &WorkspaceDeviceAppearanceControls::weightTextEdited);
    // Emitted on Return and again when the field loses focus, so commitTypedWeight() has to cope
    // with a second call that finds nothing left to commit.
    connect(weightField_, &QLineEdit::editingFinished, this,
            &WorkspaceDeviceAppearanceControls::commitTypedWeight);
    connect(weightSlider_, &widgets::WorkspaceInspectorSlider::editingChanged, this,
            &WorkspaceDeviceAppearanceControls::sliderEditingChanged);
    connect(weightSlider_, &widgets::WorkspaceInspectorSlider::valueEdited, this,
            &WorkspaceDeviceAppearanceControls::sliderMoved);
    connect(weightSlider_, &widgets::WorkspaceInspectorSlider::resetRequested, this,
            &WorkspaceDeviceAppearanceControls::resetShadowWeight);
    connect(colorReset_, &QAbstractButton::clicked, this,
            &WorkspaceDeviceAppearanceControls::resetCustomColor);
    connect(dismiss_, &QAbstractButton::clicked, this, [this] {
        // Dismissing counts as an own edit, so the banner closes at once although the pointer is
        // resting on it.
        const OwnEdit own(*this);
        model_.setFailure(std::nullopt);
    });
    // Both models lead to the same full refresh: the settings and the failure come from the first,
    // the selected device's colour, which decides whether the colour reset shows, from the second.
    connect(&model_, &WorkspaceDeviceAppearanceModel::changed, this,
            &WorkspaceDeviceAppearanceControls::refresh);
    connect(&deviceModel_, &WorkspaceDeviceModel::changed, this,
            &WorkspaceDeviceAppearanceControls::refresh);
}

WorkspaceDeviceAppearanceControls::~WorkspaceDeviceAppearanceControls() {
    // Typing cut short by the section going is saved; nothing is refreshed when nothing was typed.
    if (isTypingShadowWeight_)
        commitTypedWeight();
    // Does nothing unless a slider interaction is open, so it needs no check here.
    commitShadowWeightDrag();
    // The focused field loses its focus as it goes; its end of editing reaches no half-gone view.
    weightField_->removeEventFilter(this);
    // Goes after the commits and before the child widgets are destroyed, since losing focus would
    // otherwise emit editingFinished into commitTypedWeight().
    weightField_->disconnect(this);
    // Checked last, because the commits above can refresh the blocks and so start the watching.
    if (watchesPointer_)
        qApp->removeEventFilter(this);
}

// The commits come before the release, so a block or message their refresh still holds back is
// settled in the same pass.
void WorkspaceDeviceAppearanceControls::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A drag or typing cut short by hiding the section (the inspector closing, another page)
    // still saves.
    commitTypedWeight();
    commitShadowWeightDrag();
    // Hidden, nothing is under the pointer: the held blocks take their places.
    releaseHeldBlocks();
}

// Installed on the weight field and the banner, and on the whole application while something is
// held. In that time an event for either of the two widgets arrives here twice, so each step is
// guarded by a flag that makes the second pass harmless. Events are passed on, except for the
// Escape that cancels typing.
bool WorkspaceDeviceAppearanceControls::eventFilter(QObject* watched, QEvent* event) {
    // The banner re-wrapped shorter by a wider column (the window resized) keeps its height while
    // the pointer holds it, as for a shorter message; a narrower one needs the room it takes.
    if (watched == status_ && event->type() == QEvent::Resize && !statusHeightPinned_) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // A banner that is not in view, or whose block is still waiting, has no height worth
        // keeping.
        const bool shown = statusBlock_.wanted && !statusBlock_.held && status_->isVisibleTo(this);
        // Take a banner going from 300 by 60 to 360 by 44: the width changed and the height fell,
        // so if the pointer is below glass_ the minimum height becomes 60 and the content below
        // stays put. A first resize has no valid old size and is left alone.
        if (shown && ownEdits_ == 0 && resize->oldSize().isValid() &&
            resize->size().width() != resize->oldSize().width() &&
            resize->size().height() < resize->oldSize().height() &&
            pointerHoldsBelow(*statusBlock_.above, resize->oldSize().height(), true)) {
            statusHeightPinned_ = true;
            status_->setMinimumHeight(resize->oldSize().height());
            watchPointer();
        }
    }
    // While a block waits, every move of the pointer, scroll or leaving of the window may free
    // it; the check runs once the event has been handled.
    if (watchesPointer_ && !releaseQueued_) {
        switch (event->type()) {
            case QEvent::MouseMove:
            case QEvent::MouseButtonRelease:
            case QEvent::Enter:
            case QEvent::Leave:
            case QEvent::Wheel:
            case QEvent::WindowDeactivate:
                releaseQueued_ = true;
                QMetaObject::invokeMethod(
                    this, [this] { releaseHeldBlocks(); }, Qt::QueuedConnection);
                break;
            default:
                break;
        }
    }
    // A key pressed in this window means the person works by keyboard, not aiming the pointer:
    // the held blocks take their places before the key is handled, so Tab reaches what shows.
    if (watchesPointer_ && event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window())
        releaseHeldBlocks(false);
    // An input method composing changes no text until it commits: its beginning is the first
    // key, so an adopted write neither replaces the text composed on nor becomes the typing's base.
    if (watched == weightField_ && event->type() == QEvent::InputMethod &&
        !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty())
        weightTextEdited();
    // Escape is consumed only while typing is in progress. Otherwise it goes on, so whatever else
    // handles Escape still gets it.
    if (watched == weightField_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isTypingShadowWeight_) {
        cancelTypedWeight();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Opens the typing interaction at the first change; later keystrokes return early because the flag
// is set. Without focus nothing is opened, as there would be no loss of focus to end it.
void WorkspaceDeviceAppearanceControls::weightTextEdited() {
    const OwnEdit own(*this);
    if (isTypingShadowWeight_ || !weightField_->hasFocus())
        return;
    // Marked first: opening the interaction refreshes the controls, which must leave the typed
    // text alone. From here an adopted write of the weight meets the weight the person saw.
    isTypingShadowWeight_ = true;
    model_.beginInteraction();
}

// Ends typing and saves the number if there is one. A typed "2" is stored as 1.5 through
// clampedWeight(); an empty field or "abc" does not parse, nothing is previewed, and the field
// goes back to the stored weight.
void WorkspaceDeviceAppearanceControls::commitTypedWeight() {
    const OwnEdit own(*this);
    // Once committed, the field follows what the project holds, also while it keeps focus.
    weightField_->setModified(false);
    // The flag is cleared before the model is touched, so refreshes during the commit may write
    // the field again. A repeated call finds it cleared and only refreshes, without committing an
    // interaction that belongs to another control.
    if (!std::exchange(isTypingShadowWeight_, false)) {
        refresh();
        return;
    }
    bool ok = false;
    const double typed = QLocale().toDouble(weightField_->text(), &ok);
    if (ok) {
        SceneDeviceAppearanceSettings settings = model_.settings();
        settings.shadowWeight = clampedWeight(typed);
        model_.preview(settings);
    }
    // Nothing previewed (no number, or the weight shown): the commit saves nothing.
    model_.commitInteraction();
    // Needed even when the commit changes nothing: it replaces rejected or clamped text with the
    // weight the model holds.
    refresh();
}

void WorkspaceDeviceAppearanceControls::commitTypedWeightBeforeAnotherEdit() {
    // Another edit can begin while the field keeps the focus (a switch pressed through
    // accessibility takes none), and it commits the model's interaction: the typing ends first,
    // saving the typed weight, so that no typed text outlives the interaction that holds its base.
    if (isTypingShadowWeight_)
        commitTypedWeight();
}

// Both marks are cleared before the interaction is cancelled, so that refresh() no longer treats
// the text as typing and puts the restored weight back over it.
void WorkspaceDeviceAppearanceControls::cancelTypedWeight() {
    const OwnEdit own(*this);
    isTypingShadowWeight_ = false;
    weightField_->setModified(false);
    model_.cancelLiveInteraction();
    refresh();
}

// Closes an open slider interaction and does nothing otherwise, so hiding and destruction can call
// it in any state. The flag falls first, so a nested call during the commit cannot commit twice.
void WorkspaceDeviceAppearanceControls::commitShadowWeightDrag() {
    if (isEditingShadowWeight_) {
        isEditingShadowWeight_ = false;
        model_.commitInteraction();
    }
}

// The weight has no effect to adjust without a shadow, so its controls go when the style is none.
bool WorkspaceDeviceAppearanceControls::showsWeightControls() const {
    return model_.settings().shadowStyle != SceneDeviceShadowStyle::none;
}

// The reset is offered for either of two colours: the override in the appearance settings or a
// colour id on the selected device. resetCustomColor() clears both, so the two conditions have to
// stay in step.
bool WorkspaceDeviceAppearanceControls::showsColorReset() const {
    const auto selected = deviceModel_.selectedDevice();
    return model_.settings().colorOverrideEnabled || (selected && selected->colorID);
}

bool WorkspaceDeviceAppearanceControls::showsFailure() const {
    return model_.failure().has_value();
}

// Copies the whole state of the models into the controls and can be repeated freely. It is called
// from the model signals, from language changes and from within edits, so anything added here must
// not start an edit itself.
void WorkspaceDeviceAppearanceControls::refresh() {
    const SceneDeviceAppearanceSettings& settings = model_.settings();
    clay_->setChecked(settings.clayEnabled);
    glass_->setChecked(settings.glassReflectionsEnabled);
    style_->setSelection(styleID(settings.shadowStyle));
    placeBlock(weightBlock_, showsWeightControls());
    // Typing is never overwritten; a committed value shows what the project holds.
    if (!isTypingShadowWeight_ && (!weightField_->hasFocus() || !weightField_->isModified()))
        widgets::showTextKeepingSelection(*weightField_, weightText(settings.shadowWeight));
    weightSlider_->setValue(settings.shadowWeight);
    weightSlider_->setFormattedValue(weightText(settings.shadowWeight));
    weightSlider_->setResetDisabled(isWeightResetDisabled(settings.shadowWeight));
    // Can be switched directly, without a block, because its space is kept for good and nothing
    // moves.
    colorReset_->setVisible(showsColorReset());
    // Without an override the well shows the no-override pattern.
    colorWell_->setColor(
        settings.colorOverrideEnabled
            ? std::optional<QColor>(QColor::fromRgbF(static_cast<float>(settings.clayColor.red),
                                                     static_cast<float>(settings.clayColor.green),
                                                     static_cast<float>(settings.clayColor.blue),
                                                     static_cast<float>(settings.clayColor.alpha)))
            : std::nullopt);
    // The text goes in before the banner is placed, so a banner that appears does so with its
    // message and the right height. When the failure is gone the old text stays, as the banner is
    // about to go.
    if (model_.failure())
        showStatusText(WorkspaceDeviceFailurePresentation::message(*model_.failure()));
    placeBlock(statusBlock_, showsFailure());
    // Once the banner is gone and its gap closed, a waiting message or a kept height has no
    // purpose and is dropped here, before the next failure.
    if (!statusBlock_.wanted && !statusBlock_.held)
        settleStatusText(false);
}

// Changes the message without moving what the pointer is aiming at. A banner not in view, or an
// own edit, takes the text at once. Otherwise the new height decides: equal is shown, shorter is
// shown in the old height, and longer waits in heldStatusText_.
void WorkspaceDeviceAppearanceControls::showStatusText(const QString& text) {
    const bool shown = statusBlock_.wanted && !statusBlock_.held && status_->isVisibleTo(this);
    if (!shown || ownEdits_ > 0) {
        // The newest message replaces one held back: the banner never shows an older one.
        heldStatusText_.reset();
        statusText_->setText(text);
        settleStatusText(false);
        return;
    }
    // Compares with the waiting message if there is one, else with the shown one, so repeated
    // refreshes with the same failure do no measuring.
    if (text == heldStatusText_.value_or(statusText_->text()))
        return;
    const int height = status_->height();
    const QString before = statusText_->text();
    // The new text is set only to measure it. The layout caches its size hints, so it is
    // invalidated first; a text that has to wait is taken out again below.
    statusText_->setText(text);
    status_->layout()->invalidate();
    int needed = status_->layout()->totalHeightForWidth(status_->width());
    // A negative result means the layout has no height that depends on width, so the plain size
    // hint is used.
    if (needed < 0)
        needed = status_->sizeHint().height();
    // With a height of 60, a message needing 44 would give space back and one needing 76 would
    // push content down. The last argument is true in the first case, since giving space back can
    // also scroll the view.
    if (needed == height || !pointerHoldsBelow(*statusBlock_.above, height, needed < height)) {
        heldStatusText_.reset();
        settleStatusText(false);
        return;
    }
    if (needed < height) {
        // Shorter: shown at once, the banner keeping its height.
        heldStatusText_.reset();
        // A height already kept stays as it is: after messages of 60, 44 and 30 the banner is
        // still 60 high.
        if (!statusHeightPinned_) {
            statusHeightPinned_ = true;
            status_->setMinimumHeight(height);
        }
    } else {
        // Longer: it would push what is below, and is never clipped, so it waits.
        statusText_->setText(before);
        heldStatusText_ = text;
    }
    watchPointer();
}

// Lets go of a waiting message and a kept height, unless the pointer still holds them. With
// pointerMayHold false the pointer has no say.
void WorkspaceDeviceAppearanceControls::settleStatusText(bool pointerMayHold) {
    if (!holdsStatusText())
        return;
    const bool shown = statusBlock_.wanted && !statusBlock_.held && status_->isVisibleTo(this);
    // A hidden banner holding its space keeps its height until that space is given back.
    if (!shown && statusBlock_.held)
        return;
    // A kept height would give space back when released; a waiting longer message would take more.
    // The flag tells the pointer check which of the two is at stake.
    if (shown && pointerMayHold &&
        pointerHoldsBelow(*statusBlock_.above, status_->height(), statusHeightPinned_))
        return;
    // The text is changed before the minimum height is lifted, so the layout settles for the final
    // message.
    if (heldStatusText_)
        statusText_->setText(*std::exchange(heldStatusText_, std::nullopt));
    if (statusHeightPinned_) {
        statusHeightPinned_ = false;
        status_->setMinimumHeight(0);
    }
}

// Records whether a block should show and brings it there, at once for an own edit and through
// settleBlock() otherwise. One edit can refresh several times: the first pass sees the change and
// applies it, the later ones find the block in place.
void WorkspaceDeviceAppearanceControls::placeBlock(ShownBlock& block, bool wanted) {
    const bool changed = wanted != block.wanted;
    block.wanted = wanted;
    // The person's own edit shows its outcome at once, so the keyboard reaches what it showed;
    // a block an earlier outside change holds goes on waiting.
    if (ownEdits_ > 0 && changed) {
        // The space flag is cleared before hiding; otherwise the hidden block would leave its gap
        // behind.
        keepSpaceWhenHidden(*block.widget, false);
        block.widget->setVisible(wanted);
        block.held = false;
        return;
    }
    settleBlock(block);
}

// Moves a block towards its wanted state or marks it held. Suppose an outside change sets the
// style to none while the pointer is on the glass switch: the weight controls vanish but their gap
// stays. If the style returns to flat, they reappear in the gap; if the pointer no longer holds
// them, a later call closes it.
void WorkspaceDeviceAppearanceControls::settleBlock(ShownBlock& block, bool pointerMayHold) {
    QWidget& widget = *block.widget;
    const bool keepsSpace = widget.sizePolicy().retainSizeWhenHidden();
    // Cleared first and set again only at the end, so each early return leaves the block settled.
    block.held = false;
    // Visibility alone is not enough: a block that is hidden as wanted but still keeps its gap has
    // work left.
    if (widget.isVisibleTo(this) == block.wanted && !keepsSpace)
        return;
    // Shown again into the space it left: nothing moves.
    if (block.wanted && keepsSpace) {
        widget.setVisible(true);
        keepSpaceWhenHidden(widget, false);
        return;
    }
    if (!pointerMayHold || !pointerHolds(block)) {
        keepSpaceWhenHidden(widget, false);
        widget.setVisible(block.wanted);
        return;
    }
    // Held: a block to hide goes from view, focus and click at once, its space left empty; a
    // block to show waits.
    if (!block.wanted) {
        keepSpaceWhenHidden(widget, true);
        widget.setVisible(false);
    }
    block.held = true;
    watchPointer();
}

// Watches the whole application, because the pointer may be over any widget when the hold ends.
// Since this sees every event in the program, it is installed only while something waits, and
// once.
void WorkspaceDeviceAppearanceControls::watchPointer() {
    if (!watchesPointer_) {
        watchesPointer_ = true;
        qApp->installEventFilter(this);
    }
}

// Closing the block gives space back both when it is still visible and when it is hidden with its
// gap open; a block waiting to appear takes space instead.
bool WorkspaceDeviceAppearanceControls::pointerHolds(const ShownBlock& block) const {
    const bool givesSpaceBack =
        !block.wanted &&
        (block.widget->isVisibleTo(this) || block.widget->sizePolicy().retainSizeWhenHidden());
    return pointerHoldsBelow(*block.above, block.widget->height(), givesSpaceBack);
}

// Tells whether a change of height just below the given widget would move what is under the
// pointer. That takes a pointer inside the visible part of the section, within its width and below
// that widget, or a view so near its end that it would scroll.
bool WorkspaceDeviceAppearanceControls::pointerHoldsBelow(const QWidget& above, int blockHeight,
                                                          bool givesSpaceBack) const {
    // An assistive technology reads the section without the pointer: nothing waits for it.
    if (!isVisible() || accessibilityActivation_->isActive())
        return false;
    const QPoint pointer = QCursor::pos();
    // What is in view: the enclosing scroll area's viewport, else the window.
    QScrollArea* scroll = nullptr;
    // Stops at the nearest scroll area. Its viewport is used rather than the section's own
    // rectangle, as parts of the section may be scrolled out of view.
    for (QWidget* ancestor = parentWidget(); ancestor && !scroll;
         ancestor = ancestor->parentWidget())
        scroll = qobject_cast<QScrollArea*>(ancestor);
    const QWidget& frame = scroll ? *scroll->viewport() : *window();
    if (!QRect(frame.mapToGlobal(QPoint(0, 0)), frame.size()).contains(pointer))
        return false;
    // Giving space back in a view scrolled near its end scrolls everything it shows.
    if (scroll && givesSpaceBack) {
        const QScrollBar& bar = *scroll->verticalScrollBar();
        // Losing the block lowers the maximum by its height. With a maximum of 500 and a block of
        // 120 the new end is 380: a view at 400 would be pulled back and shift everything,
        // wherever the pointer is, while one at 300 stays.
        if (bar.value() > bar.maximum() - blockHeight)
            return true;
    }
    const int left = mapToGlobal(QPoint(0, 0)).x();
    if (pointer.x() < left || pointer.x() >= left + width())
        return false;
    // The first pixel row beneath the widget already counts, since that is where the content
    // begins to move. A pointer on the widget or higher is not affected.
    return pointer.y() >= above.mapToGlobal(QPoint(0, above.height())).y();
}

void WorkspaceDeviceAppearanceControls::releaseHeldBlocks(bool pointerMayHold) {
    releaseQueued_ = releaseQueued_ && pointerMayHold;
    // Blocks go before the text, because settleStatusText() leaves a hidden banner alone for as
    // long as its block is held.
    for (ShownBlock* block : {&weightBlock_, &statusBlock_})
        if (block->held)
            settleBlock(*block, pointerMayHold);
    settleStatusText(pointerMayHold);
    // The application filter is removed only when neither block nor the banner text waits; taken
    // off sooner, the rest would have no event to free it.
    if (watchesPointer_ && !weightBlock_.held && !statusBlock_.held && !holdsStatusText()) {
        watchesPointer_ = false;
        qApp->removeEventFilter(this);
    }
}

// Uses the same three conditions that keep the application filter installed.
bool WorkspaceDeviceAppearanceControls::holdsLayoutChange() const {
    return weightBlock_.held || statusBlock_.held || holdsStatusText();
}

// The pattern of the discrete edits: mark the edit as the person's own, finish typing, then apply
// the change. Finishing first keeps the typed weight from being lost or mixed into this change.
void WorkspaceDeviceAppearanceControls::setClayEnabled(bool enabled) {
    const OwnEdit own(*this);
    commitTypedWeightBeforeAnotherEdit();
    model_.applyDiscreteChange(WorkspaceDeviceAppearanceModel::clayEdit(enabled));
}

// A slider drag still open is committed first, so the weight and the style do not end up in one
// interaction. An id that matches no style changes nothing.
void WorkspaceDeviceAppearanceControls::setShadowStyle(const QString& id) {
    const OwnEdit own(*this);
    commitTypedWeightBeforeAnotherEdit();
    if (isEditingShadowWeight_) {
        isEditingShadowWeight_ = false;
        model_.commitInteraction();
    }
    for (auto style : kStyles)
        if (styleID(style) == id)
            model_.applyDiscreteChange([style](auto& settings) { settings.shadowStyle = style; });
}

void WorkspaceDeviceAppearanceControls::setGlassReflections(bool enabled) {
    const OwnEdit own(*this);
    commitTypedWeightBeforeAnotherEdit();
    model_.applyDiscreteChange(
        [enabled](auto& settings) { settings.glassReflectionsEnabled = enabled; });
}

// The flag pairs each begin with one commit, so a repeated start or an end without a start does
// nothing to the model.
void WorkspaceDeviceAppearanceControls::sliderEditingChanged(bool editing) {
    const OwnEdit own(*this);
    commitTypedWeightBeforeAnotherEdit();
    if (editing && !isEditingShadowWeight_) {
        isEditingShadowWeight_ = true;
        model_.beginInteraction();
    } else if (!editing && isEditingShadowWeight_) {
        isEditingShadowWeight_ = false;
        model_.commitInteraction();
    }
}

void WorkspaceDeviceAppearanceControls::sliderMoved(double weight) {
    const OwnEdit own(*this);
    commitTypedWeightBeforeAnotherEdit();
    // A move can arrive without an announced start. It then opens the interaction itself, which
    // stays open until editing ends, a style is chosen, or the section is hidden or destroyed.
    if (!isEditingShadowWeight_) {
        isEditingShadowWeight_ = true;
        model_.beginInteraction();
    }
    // Works on a copy of the current settings, so the preview changes the weight and carries the
    // other values along.
    SceneDeviceAppearanceSettings settings = model_.settings();
    settings.shadowWeight = clampedWeight(weight);
    model_.preview(settings);
}

void WorkspaceDeviceAppearanceControls::resetShadowWeight() {
    const OwnEdit own(*this);
    commitTypedWeightBeforeAnotherEdit();
    model_.applyDiscreteChange([](auto& settings) { settings.shadowWeight = kDefaultWeight; });
}

// Typing has to be committed before the new interaction begins, or its commit would close the
// colour interaction instead.
void WorkspaceDeviceAppearanceControls::beginColorInteraction() {
    const OwnEdit own(*this);
    commitTypedWeightBeforeAnotherEdit();
    model_.beginInteraction();
}

void WorkspaceDeviceAppearanceControls::previewColor(const QColor& colour) {
    const OwnEdit own(*this);
    commitTypedWeightBeforeAnotherEdit();
    // The channels read below are RGB, so a colour picked in another model such as HSV is
    // converted first. An invalid colour is dropped before it can switch the override on.
    const QColor srgb = colour.convertTo(QColor::Rgb);
    if (!srgb.isValid())
        return;
    SceneDeviceAppearanceSettings settings = model_.settings();
    // Picking a colour is what turns the override on; refresh() then shows the colour in the well
    // and offers the reset.
    settings.colorOverrideEnabled = true;
    settings.clayColor = {srgb.redF(), srgb.greenF(), srgb.blueF(), srgb.alphaF()};
    model_.preview(settings);
}

void WorkspaceDeviceAppearanceControls::endColorInteraction() {
    const OwnEdit own(*this);
    model_.commitInteraction();
}

// Clears the override in the appearance settings, then the colour id on the device itself. The
// device is written only if it has a colour id, which spares the model an edit without effect. One
// OwnEdit covers both steps.
void WorkspaceDeviceAppearanceControls::resetCustomColor() {
    const OwnEdit own(*this);
    commitTypedWeightBeforeAnotherEdit();
    model_.applyDiscreteChange(WorkspaceDeviceAppearanceModel::resetCustomColorEdit());
    const auto selected = deviceModel_.selectedDevice();
    if (selected && selected->colorID)
        deviceModel_.updateSelectedColor(std::nullopt);
}

}  // namespace mirel::workspace
