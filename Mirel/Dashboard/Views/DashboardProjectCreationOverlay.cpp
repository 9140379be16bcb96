/*
 * Draws a dimmed layer over its parent with a centred card on which the user names a new project
 * made from a device, a composition or a template. The chosen kind sits in a variant, and the
 * helpers branch on it for texts, picture and readiness. The constructor builds the card once;
 * afterwards `refresh()` recomputes the captions, the details and the create button from the
 * selection, the typed name and the creating flag. Results leave as signals: a trimmed name in
 * `createRequested`, or `cancelRequested`. The overlay neither creates the project nor closes
 * itself, so its owner must react to both.
 */
#include "Mirel/Dashboard/Views/DashboardProjectCreationOverlay.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "Mirel/Dashboard/Views/DashboardCreationPresentation.h"
#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/OverlayModality.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::dashboard {

namespace {

using widgets::localized;
using widgets::Palette;
using Device = DashboardProjectCreationSelection::Device;

// The numbers go in as plain digits (1600 and 900 become "1600" and "900"); their order and the
// sign between them belong to the localized text.
QString sizeText(std::int64_t width, std::int64_t height) {
    return localized("dashboard.creation.size",
                     {{"width", QString::number(width)}, {"height", QString::number(height)}});
}

// The colour is set through the palette's WindowText role, the one a QLabel draws plain text with.
// The parent owns the label.
QLabel* label(const QString& text, QFont font, const QColor& color, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setFont(font);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    result->setPalette(palette);
    return result;
}

// A label showing the text of `key`, following the interface language.
QLabel* translatedLabel(std::string key, QFont font, const QColor& color, QWidget* parent) {
    // The label starts empty and gets its text from the tracked closure, which looks the key up
    // again on each run. The key is moved into the closure because it must outlive this call.
    QLabel* result = label({}, std::move(font), color, parent);
    widgets::Localization::shared().track(
        result, [result, key = std::move(key)] { result->setText(localized(key)); });
    return result;
}

// Names `widget` for a reader with the text of `key`, following the interface language.
void nameForReader(QWidget& widget, std::string key) {
    // The closure keeps a bare reference to the widget, so it must not run once the widget is
    // destroyed; the widget is passed to `track` along with it.
    widgets::Localization::shared().track(
        &widget, [&widget, key = std::move(key)] { widget.setAccessibleName(localized(key)); });
}

// The result becomes the overlay's object name and the prefix of its controls' names: a device
// gives "dashboard.device-creation.close" for the close button. Whatever is neither a device nor a
// composition counts as a template.
const char* accessibleIdentifier(const DashboardProjectCreationSelection& selection) {
    if (std::holds_alternative<Device>(selection.value)) {
        return "dashboard.device-creation";
    }
    if (std::holds_alternative<catalog::DeviceSceneResourceSummary>(selection.value)) {
        return "dashboard.composition-creation";
    }
    return "dashboard.template-creation";
}

}  // namespace

DashboardProjectCreationOverlay::DashboardProjectCreationOverlay(
    DashboardProjectCreationSelection selection, DashboardThumbnailLoader* loader, QWidget* parent)
    : QWidget(parent), selection_(std::move(selection)) {
    // Must come before the controls are built, since their object names are put together from
    // `objectName()`.
    setObjectName(QString::fromLatin1(accessibleIdentifier(selection_)));
    nameForReader(*this, "dashboard.creation.header");
    // The scrim takes no focus: Tab stays among the card's controls.
    setFocusPolicy(Qt::NoFocus);

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("dashboard.creation.card"));
    // The fixed size has to match the one `cardRect()` uses, because centring and the test for
    // clicks outside the card both rely on that rectangle.
    card_->setFixedSize(kCardWidth, kCardHeight);
    // The card and the groups a reader passes through in it are named.
    nameForReader(*card_, "dashboard.creation.header");
    // A plain child widget paints no background by default; without this the dimmed layer would
    // show through the card.
    card_->setAutoFillBackground(true);
    QPalette cardPalette = card_->palette();
    cardPalette.setColor(QPalette::Window, Qt::white);
    cardPalette.setColor(QPalette::Base, Qt::white);
    cardPalette.setColor(QPalette::Text, Palette::dashboardTextPrimary());
    card_->setPalette(cardPalette);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget(card_);
    header->setFixedHeight(86);
    nameForReader(*header, "dashboard.creation.header");
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 0, 24, 0);
    headerRow->addWidget(translatedLabel("dashboard.creation.header",
                                         widgets::DashboardTypography::font(20),
                                         Palette::dashboardTextPrimary(), header));
    headerRow->addStretch(1);
    closeButton_ = new QPushButton(header);
    closeButton_->setObjectName(objectName() + QStringLiteral(".close"));
    closeButton_->setFixedSize(34, 34);
    closeButton_->setFlat(true);
    closeButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: none; border-radius: 9px; }")
            .arg(Palette::dashboardHighlight().name()));
    widgets::applyDashboardPlainButtonStyle(*closeButton_, 9,
                                            widgets::DashboardButtonHoverTone::standard);
    closeButton_->setIcon(widgets::Icons::icon("xmark", Palette::dashboardTextSecondary()));
    widgets::Localization::shared().track(closeButton_, [this] {
        closeButton_->setAccessibleName(localized("dashboard.creation.close"));
        // Reuses the accessible name set just above, so the tooltip and the name a reader speaks
        // cannot differ.
        closeButton_->setToolTip(closeButton_->accessibleName());
    });
    connect(closeButton_, &QPushButton::clicked, this,
            &DashboardProjectCreationOverlay::cancelRequested);
    headerRow->addWidget(closeButton_);
    column->addWidget(header);

    // Body.
    auto* body = new QWidget(card_);
    nameForReader(*body, "dashboard.creation.nameTitle");
    auto* bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(24, 20, 24, 20);
    bodyRow->setSpacing(22);
    auto* preview = new QWidget(body);
    preview->setFixedSize(260, 262);
    nameForReader(*preview, "dashboard.creation.previewAccessibilityLabel");
    // The symbol handed to the thumbnail view depends on the kind of selection; a template keeps
    // this first value.
    std::string placeholder = "square.grid.2x2";
    if (std::holds_alternative<Device>(selection_.value)) {
        placeholder = "iphone.gen3";
    } else if (std::holds_alternative<catalog::DeviceSceneResourceSummary>(selection_.value)) {
        placeholder = "rectangle.3.group";
    }
    artwork_ = new DashboardThumbnailView(loader, placeholder, preview);
    artwork_->setGeometry(0, 0, 260, 230);
    artwork_->setCornerRadius(14);
    // The picture shows what the plate over it names: no element of its own.
    widgets::markAccessibleHidden(artwork_);
    auto* plate = new QWidget(preview);
    // The preview has no layout, so the coordinates are absolute. The plate leaves 12 at the left
    // and 260 - (12 + 236) = 12 at the right, and ends at 158 + 54 = 212, which is 18 above the
    // picture's lower edge at 230. It lies over the picture because it is created after it.
    plate->setGeometry(12, 158, 236, 54);
    nameForReader(*plate, "dashboard.creation.selectionAccessibilityLabel");
    plate->setAutoFillBackground(true);
    QPalette platePalette = plate->palette();
    // An alpha of 232 out of 255 is about 91 % opaque, so a trace of the picture remains visible
    // behind the caption.
    platePalette.setColor(QPalette::Window, QColor(255, 255, 255, 232));
    plate->setPalette(platePalette);
    auto* plateColumn = new QVBoxLayout(plate);
    plateColumn->setContentsMargins(11, 6, 11, 6);
    plateColumn->setSpacing(3);
    // Both caption labels start empty; `refresh()` fills them from the selection.
    captionName_ = label({}, widgets::DashboardTypography::font(13, QFont::DemiBold),
                         Palette::dashboardTextPrimary(), plate);
    caption_ =
        label({}, widgets::DashboardTypography::font(10), Palette::dashboardTextSecondary(), plate);
    plateColumn->addWidget(captionName_);
    plateColumn->addWidget(caption_);
    bodyRow->addWidget(preview, 0, Qt::AlignTop);

    auto* naming = new QVBoxLayout();
    naming->setSpacing(8);
    naming->setContentsMargins(0, 2, 0, 0);
    naming->addWidget(translatedLabel("dashboard.creation.nameTitle",
                                      widgets::DashboardTypography::font(18),
                                      Palette::dashboardTextPrimary(), body));
    nameField_ = new QLineEdit(body);
    nameField_->setObjectName(objectName() + QStringLiteral(".name"));
    widgets::Localization::shared().track(nameField_, [this] {
        nameField_->setPlaceholderText(localized("dashboard.creation.namePlaceholder"));
        nameField_->setAccessibleName(localized("dashboard.creation.nameTitle"));
    });
    nameField_->setFont(widgets::DashboardTypography::font(13));
    nameField_->setFixedHeight(46);
    // The default name is set before `textChanged` is connected: `refresh()` writes to the detail
    // labels and the create button, which are not built yet at this point.
    nameField_->setText(defaultName(selection_));
    // The arguments fill the markers by number, not by place in the text: border colour for %1,
    // focus colour for %2, text colour for %3, although %3 appears first.
    nameField_->setStyleSheet(
        QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: 10px;"
                       " padding: 0 13px; color: %3; } QLineEdit:focus { border: 2px solid %2; }")
            .arg(Palette::dashboardBorder().name(), Palette::dashboardBlue().name(),
                 Palette::dashboardTextPrimary().name()));
    // Lets `eventFilter()` see Escape before the field handles the key.
    nameField_->installEventFilter(this);
    connect(nameField_, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Return reaches `create()` without passing through the button, so a disabled button does not
    // stop it; `create()` has to check the conditions itself.
    connect(nameField_, &QLineEdit::returnPressed, this, &DashboardProjectCreationOverlay::create);
    (new widgets::OverlayModality(*this))->setInitialFocus(nameField_);
    naming->addWidget(nameField_);
    naming->addSpacing(8);
    // Adds one title and value row and hands the value label back through the reference, so that
    // `refresh()` can write to it later. The lambda captures locals by reference and is valid only
    // during construction.
    const auto detailRow = [&](const char* titleKey, QLabel*& value) {
        auto* row = new QHBoxLayout();
        row->addWidget(translatedLabel(titleKey, widgets::DashboardTypography::font(10),
                                       Palette::dashboardTextSecondary(), body));
        row->addStretch(1);
        value = label({}, widgets::DashboardTypography::font(10), Palette::dashboardTextPrimary(),
                      body);
        row->addWidget(value);
        naming->addLayout(row);
    };
    detailRow("dashboard.creation.canvas", canvasValue_);
    detailRow("dashboard.creation.initialScene", sceneValue_);
    naming->addStretch(1);
    bodyRow->addLayout(naming, 1);
    // The stretch gives the body what the fixed header and footer leave: the card's height less 86
    // + 76 = 162.
    column->addWidget(body, 1);

    // Footer.
    auto* footer = new QWidget(card_);
    footer->setFixedHeight(76);
    nameForReader(*footer, "dashboard.creation.actionsAccessibilityLabel");
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(24, 0, 24, 0);
    footerRow->addWidget(translatedLabel("dashboard.creation.hint",
                                         widgets::DashboardTypography::font(10),
                                         Palette::messageText(widgets::Appearance::light), footer));
    footerRow->addStretch(1);
    cancelButton_ = new QPushButton(footer);
    cancelButton_->setObjectName(objectName() + QStringLiteral(".cancel"));
    cancelButton_->setFixedHeight(40);
    cancelButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 9px;"
                       " padding: 0 16px; color: %2; } QPushButton:pressed { background: %3; }")
            .arg(Palette::dashboardBorder().name(), Palette::dashboardTextPrimary().name(),
                 Palette::dashboardSelected().name()));
    widgets::DashboardButtonHoverModifier::apply(*cancelButton_, 9,
                                                 widgets::DashboardButtonHoverTone::standard);
    widgets::dimWhilePressed(*cancelButton_, 0.92, 0);
    connect(cancelButton_, &QPushButton::clicked, this,
            &DashboardProjectCreationOverlay::cancelRequested);
    footerRow->addWidget(cancelButton_);
    createButton_ = new QPushButton(footer);
    createButton_->setObjectName(objectName() + QStringLiteral(".create"));
    createButton_->setFixedHeight(40);
    createButton_->setFont(widgets::DashboardTypography::font(11, QFont::DemiBold));
    createButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius:"
                       " 9px; padding: 0 17px; } QPushButton:disabled { background: %2; }")
            .arg(Palette::dashboardTextPrimary().name(), Palette::dashboardTextTertiary().name()));
    widgets::DashboardButtonHoverModifier::apply(*createButton_, 9,
                                                 widgets::DashboardButtonHoverTone::inverted);
    widgets::dimWhilePressed(*createButton_, 0.88, 0);
    connect(createButton_, &QPushButton::clicked, this, &DashboardProjectCreationOverlay::create);
    footerRow->addWidget(createButton_);
    column->addWidget(footer);

    // The picture is chosen here, once, and `refresh()` does not touch it. The last branch uses
    // `std::get`, which throws if the variant holds something other than a template, so a further
    // kind would need its own branch here and in `refresh()`.
    if (const auto* device = std::get_if<Device>(&selection_.value)) {
        artwork_->setDeviceURL(device->device.previewURL);
    } else if (const auto* composition =
                   std::get_if<catalog::DeviceSceneResourceSummary>(&selection_.value)) {
        DashboardCompositionPresentation::showArtwork(*artwork_, composition->id,
                                                      composition->previewURL);
    } else {
        artwork_->setPreview(std::get<DashboardTemplateSummary>(selection_.value).preview);
    }
    // Covers the whole parent and watches it, so that `eventFilter()` can follow its later
    // resizes. Without a parent the geometry is left to the caller.
    if (parent != nullptr) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    // The buttons' titles and the details follow a change of interface language.
    widgets::Localization::shared().track(this, [this] {
        cancelButton_->setText(localized("dashboard.creation.cancel"));
        createButton_->setText(localized("dashboard.creation.create"));
        // `refresh()` uses the captions, the detail values, the name field and the create button,
        // so this closure is registered after all of them exist.
        refresh();
    });
}

// A template keeps its own name, while the other kinds have theirs placed into a localized phrase.
// The constructor puts the result in the field once; a later change of language leaves the field
// as it is.
QString DashboardProjectCreationOverlay::defaultName(
    const DashboardProjectCreationSelection& selection) {
    const QString name = QString::fromStdString(selection.name());
    if (std::holds_alternative<DashboardTemplateSummary>(selection.value)) {
        return name;
    }
    // A device or composition is suggested as its product presentation, in the interface
    // language.
    return widgets::localized("dashboard.creation.defaultName", {{"name", name}});
}

// Updates captions, details and readiness, but not the typed name, the picture or the object
// names, which the constructor set. This suits a newer state of the same item, such as a device
// whose description has arrived.
void DashboardProjectCreationOverlay::setSelection(DashboardProjectCreationSelection selection) {
    selection_ = std::move(selection);
    refresh();
}

// While true, the create button is disabled and `create()` returns early. Cancelling does not look
// at this flag and stays possible.
void DashboardProjectCreationOverlay::setCreating(bool creating) {
    creating_ = creating;
    refresh();
}

// Only a device can be unready: it needs its description, which also supplies the canvas size and
// the camera details shown on the card.
bool DashboardProjectCreationOverlay::isReady() const {
    if (const auto* device = std::get_if<Device>(&selection_.value)) {
        return device->description.has_value();
    }
    return true;
}

QString DashboardProjectCreationOverlay::canvasSummary() const {
    if (const auto* device = std::get_if<Device>(&selection_.value)) {
        // A description wins over the loading flag: once there is one, its size is shown even if
        // `isLoading` is still true. Without one, the flag decides between the loading and the
        // unavailable text.
        if (device->description) {
            return sizeText(device->description->canvas.width, device->description->canvas.height);
        }
        return localized(device->isLoading ? "dashboard.creation.loading"
                                           : "dashboard.creation.unavailable");
    }
    if (const auto* composition =
            std::get_if<catalog::DeviceSceneResourceSummary>(&selection_.value)) {
        // A composition that states no canvas is shown as 1600 by 900.
        return composition->creationCanvas ? sizeText(composition->creationCanvas->width,
                                                      composition->creationCanvas->height)
                                           : sizeText(1600, 900);
    }
    return localized("dashboard.creation.templateCanvas");
}

// Goes through the same device states as `canvasSummary()`, so both rows show loading or
// unavailable together. A count of 0 camera animations reads as a fixed camera, 1 or more as an
// animated one.
QString DashboardProjectCreationOverlay::sceneSummary() const {
    if (const auto* device = std::get_if<Device>(&selection_.value)) {
        if (device->description) {
            return localized(device->description->scene.cameraAnimationCount < 1
                                 ? "dashboard.creation.fixedCamera"
                                 : "dashboard.creation.cameraAnimation");
        }
        return localized(device->isLoading ? "dashboard.creation.loading"
                                           : "dashboard.creation.unavailable");
    }
    if (const auto* composition =
            std::get_if<catalog::DeviceSceneResourceSummary>(&selection_.value)) {
        return DashboardCompositionPresentation::scene(*composition);
    }
    return localized("dashboard.creation.templateScene");
}

// Safe to repeat, and bound to `textChanged`: it reads the name field but must not write to it, or
// it would set itself off again.
void DashboardProjectCreationOverlay::refresh() {
    captionName_->setText(QString::fromStdString(selection_.name()));
    if (const auto* device = std::get_if<Device>(&selection_.value)) {
        caption_->setText(DashboardDeviceCreationPresentation::summary(device->device));
    } else if (const auto* composition =
                   std::get_if<catalog::DeviceSceneResourceSummary>(&selection_.value)) {
        caption_->setText(localized("dashboard.composition.devices",
                                    {{"count", QString::number(composition->instanceCount)}}));
    } else {
        caption_->setText(
            QString::fromStdString(std::get<DashboardTemplateSummary>(selection_.value).source));
    }
    canvasValue_->setText(canvasSummary());
    sceneValue_->setText(sceneSummary());
    // The same three conditions that `create()` checks; keep them in step. A name of spaces alone
    // trims to nothing and leaves the button disabled.
    createButton_->setEnabled(!creating_ && isReady() && !nameField_->text().trimmed().isEmpty());
}

// Serves both the button and the Return key. The name is sent trimmed, so "  Demo " goes out as
// "Demo". The creating flag is not changed here; further requests are held back once
// `setCreating(true)` has been called.
void DashboardProjectCreationOverlay::create() {
    if (creating_) {
        return;
    }
    const QString name = nameField_->text().trimmed();
    if (name.isEmpty() || !isReady()) {
        return;
    }
    Q_EMIT createRequested(name);
}

// The centred place of the card in overlay coordinates. If the overlay is 100 narrower than the
// card, the left edge becomes -50 and the card overhangs by 50 on both sides.
QRect DashboardProjectCreationOverlay::cardRect() const {
    return QRect((width() - kCardWidth) / 2, (height() - kCardHeight) / 2, kCardWidth, kCardHeight);
}

void DashboardProjectCreationOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Black at an alpha of 56 out of 255 darkens what lies below by about 22 %. The card is a
    // child widget and so is painted after this, on top.
    painter.fillRect(rect(), QColor(0, 0, 0, 56));
    card_->move(cardRect().topLeft());
}

// Presses that the card's labels and plain areas ignore travel up to the overlay too, so the
// rectangle test is what keeps them from cancelling. The base class is not called and the event
// stays accepted, so a press does not pass on to the parent.
void DashboardProjectCreationOverlay::mousePressEvent(QMouseEvent* event) {
    // A click on the scrim (outside the card) cancels.
    if (!cardRect().contains(event->position().toPoint())) {
        Q_EMIT cancelRequested();
    }
}

// Catches Escape when a control such as a button has the focus and leaves the key unhandled, as it
// then moves up the parent chain. The name field's Escape is taken earlier, in `eventFilter()`.
void DashboardProjectCreationOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT cancelRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DashboardProjectCreationOverlay::eventFilter(QObject* watched, QEvent* event) {
    // The resize is observed and not consumed, so the parent still handles it. The geometry is set
    // first because `cardRect()` computes from the new size.
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        card_->move(cardRect().topLeft());
    }
    if (watched == nameField_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Q_EMIT cancelRequested();
        // Consuming the key keeps it from also reaching `keyPressEvent()`, which would emit
        // `cancelRequested` a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardProjectCreationOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    card_->move(cardRect().topLeft());
    // Only the first show moves the focus and selects the suggested name, so that typing replaces
    // it. Showing the overlay again leaves the cursor and the selection as they were.
    if (!focusedOnce_) {
        focusedOnce_ = true;
        nameField_->setFocus(Qt::OtherFocusReason);
        nameField_->selectAll();
    }
}

}  // namespace mirel::dashboard
