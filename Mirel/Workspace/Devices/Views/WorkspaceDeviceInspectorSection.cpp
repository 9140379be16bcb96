#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceInspectorSection.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "Mirel/Scene/Devices/SceneProjectCapacityPolicy.h"
#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/TabChain.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Widgets/WorkspaceKeyKeeper.h"
#include "Mirel/Workspace/Devices/Appearance/WorkspaceDeviceAppearanceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceFailurePresentation.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceActionRows.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceAppearanceControls.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLayoutControls.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLibraryPanel.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceScreenMediaControls.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceSelectedDeviceControls.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/Sync/WorkspaceGivenUpCopyText.h"

namespace mirel::workspace {

using widgets::Palette;
using widgets::withOpacity;

namespace {

void setLabelColour(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
    // Inside the row's style-sheeted select button the palette alone is overridden.
    label.setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
}

QLabel* styledLabel(const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    setLabelColour(*label, colour);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

// ---- Device row ----

WorkspaceDeviceRow::WorkspaceDeviceRow(WorkspaceDeviceComposition& composition,
                                       std::string instanceID, QWidget* parent)
    : QWidget(parent), composition_(composition), instanceID_(std::move(instanceID)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(14);
    select_ = new QPushButton(this);
    select_->setFlat(true);
    select_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto* label = new QHBoxLayout(select_);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(14);
    auto* symbol = new QLabel(select_);
    symbol->setObjectName(QStringLiteral("symbol"));
    symbol->setFixedWidth(24);
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    name_ = styledLabel(widgets::Typography::font(widgets::TextStyle::callout, QFont::Medium),
                        Palette::textPrimary(), select_);
    variant_ = styledLabel(widgets::Typography::font(widgets::TextStyle::caption),
                           Palette::textSecondary(), select_);
    failure_ = styledLabel(widgets::Typography::font(widgets::TextStyle::caption2),
                           Palette::warning(), select_);
    failure_->setWordWrap(true);
    texts->addWidget(name_);
    texts->addWidget(variant_);
    texts->addWidget(failure_);
    label->addWidget(symbol);
    label->addLayout(texts, 1);
    select_->setMinimumHeight(44);
    // As tall as its texts: a warning under the name wraps over the lines it needs (a push
    // button's own height is fixed to its label's).
    QSizePolicy policy = select_->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Preferred);
    select_->setSizePolicy(policy);
    layout->addWidget(select_, 1);
    media_ = new WorkspaceDeviceScreenMediaControls(composition_.model(), instanceID_, this);
    layout->addWidget(media_);
    indicator_ = new QLabel(this);
    indicator_->setFixedWidth(18);
    auto* indicatorLayout = new QHBoxLayout(indicator_);
    indicatorLayout->setContentsMargins(0, 0, 0, 0);
    spinner_ = new widgets::ActivitySpinner(16, indicator_);
    indicatorLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    layout->addWidget(indicator_);
    connect(select_, &QPushButton::clicked, this,
            [this] { composition_.model().select(instanceID_); });
    refresh();
}

QString WorkspaceDeviceRow::variantText() const {
    return variant_->text();
}

QString WorkspaceDeviceRow::failureText() const {
    return failure_->isVisibleTo(const_cast<WorkspaceDeviceRow*>(this)) ? failure_->text()
                                                                        : QString();
}

QString WorkspaceDeviceRow::indicatorState() const {
    return indicator_->property("state").toString();
}

void WorkspaceDeviceRow::refresh() {
    WorkspaceDeviceModel& model = composition_.model();
    std::optional<scene::SceneDeviceInstance> device;
    for (auto& candidate : model.devices())
        if (candidate.id == instanceID_)
            device = std::move(candidate);
    if (!device)
        return;
    const auto selected = model.selectedDevice();
    isSelected_ = selected && selected->id == instanceID_;
    const QString displayName = QString::fromStdString(model.displayName(*device));
    name_->setText(displayName);
    variant_->setText(!device->variantID || *device->variantID == "default"
                          ? widgets::localized("workspace.device.defaultVariant")
                          : QString::fromStdString(*device->variantID));
    if (auto* symbol = select_->findChild<QLabel*>(QStringLiteral("symbol")))
        symbol->setPixmap(widgets::Icons::icon("iphone", isSelected_ ? Palette::workspaceAccent()
                                                                     : Palette::textSecondary())
                              .pixmap(18, 18));
    const QString label =
        widgets::localized("workspace.device.selectAccessibilityFormat", {{"name", displayName}});
    select_->setToolTip(label);
    select_->setAccessibleName(label);
    select_->setAccessibleDescription(widgets::localized(
        isSelected_ ? "workspace.device.selected" : "workspace.device.notSelected"));
    std::optional<WorkspaceDeviceRenderStateView> state;
    if (auto* status = composition_.renderStatus())
        state = status->state(instanceID_);
    const bool failed = state && state->phase == WorkspaceDeviceRenderStateView::Phase::failed;
    // A screen whose media file is gone from the project says so; Add Media chooses it again.
    const bool mediaMissing = model.isScreenMediaMissing(instanceID_);
    // One still being copied into a new project says so until it lands.
    const bool mediaCopying = !mediaMissing && model.isScreenMediaBeingCopied(instanceID_);
    failure_->setVisible((failed && state->messageKey.has_value()) || mediaMissing || mediaCopying);
    if (failed && state->messageKey)
        failure_->setText(widgets::localized(*state->messageKey));
    else if (mediaMissing) {
        // A copy the import gave up is named missing with why.
        QString text = widgets::localized("workspace.device.screen.mediaMissing");
        if (const auto reason = model.screenMediaGivenUpReason(instanceID_))
            text += QLatin1Char('\n') + givenUpCopyText(*reason);
        failure_->setText(text);
    } else if (mediaCopying)
        failure_->setText(widgets::localized("workspace.device.screen.mediaCopying"));
    // A copy under way is no failure: its note is in the secondary text colour.
    const bool onlyCopying = mediaCopying && !(failed && state->messageKey);
    const QColor colour = onlyCopying ? Palette::textSecondary() : Palette::warning();
    if (failure_->palette().color(QPalette::WindowText) != colour)
        setLabelColour(*failure_, colour);
    media_->refresh();
    if (state)
        media_->setEnabled(false);
    if (!state) {
        indicator_->clear();
        indicator_->setProperty("state", QString());
        indicator_->setAccessibleName({});
    } else if (state->phase == WorkspaceDeviceRenderStateView::Phase::loading) {
        indicator_->clear();
        indicator_->setProperty("state", QStringLiteral("loading"));
        indicator_->setAccessibleName(widgets::localized("workspace.device.loadingModel"));
    } else {
        indicator_->setPixmap(
            widgets::Icons::icon("exclamationmark.triangle.fill", Palette::warning())
                .pixmap(14, 14));
        indicator_->setProperty("state", QStringLiteral("failed"));
        indicator_->setAccessibleName(
            widgets::localized("workspace.device.modelUnavailableAccessibility"));
    }
    spinner_->setVisible(indicatorState() == QStringLiteral("loading"));
    setEnabled(!model.isMutating());
    update();
}

void WorkspaceDeviceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal width = isSelected_ ? 1.5 : 1;
    shape.addRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 9,
                         9);
    if (isSelected_)
        painter.fillPath(shape, withOpacity(Palette::workspaceAccent(), 0.12));
    painter.setPen(QPen(isSelected_ ? withOpacity(Palette::workspaceAccent(), 0.65)
                                    : withOpacity(Palette::textSecondary(), 0.25),
                        width));
    painter.drawPath(shape);
}

// ---- Section ----

QWidget* WorkspaceDeviceInspectorSection::makeDeviceCount(WorkspaceDeviceModel& model) {
    auto* count = styledLabel(widgets::Typography::font(widgets::TextStyle::caption),
                              Palette::textSecondary(), nullptr);
    QPointer<QLabel> guard(count);
    const auto update = [guard, &model] {
        if (guard)
            guard->setText(QStringLiteral("%1/%2")
                               .arg(model.devices().size())
                               .arg(scene::SceneProjectCapacityPolicy::kMaximumDeviceInstances));
    };
    QObject::connect(&model, &WorkspaceDeviceModel::changed, count, update);
    update();
    return count;
}

WorkspaceDeviceInspectorSection::WorkspaceDeviceInspectorSection(
    WorkspaceDeviceComposition& composition, bool showsHeader, QWidget* parent)
    : QWidget(parent),
      composition_(composition),
      model_(composition.model()),
      showsHeader_(showsHeader),
      keeper_(std::make_unique<widgets::WorkspaceKeyKeeper>(*this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(24);
    if (showsHeader_) {
        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(
            widgets::Icons::icon("iphone.gen3", Palette::textPrimary()).pixmap(16, 16));
        auto* title =
            styledLabel(widgets::Typography::sectionTitle(), Palette::textPrimary(), this);
        widgets::Localization::shared().track(
            title, [title] { title->setText(widgets::localized("workspace.device.title")); });
        header->addWidget(symbol);
        header->addWidget(title);
        header->addStretch(1);
        header->addWidget(makeDeviceCount(model_));
        outer->addLayout(header);
    }

    auto* top = new QVBoxLayout;
    top->setSpacing(12);
    appearance_ = new WorkspaceDeviceAppearanceControls(composition.appearance(), model_, this);
    top->addWidget(appearance_);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    top->addWidget(divider);
    actionsLayout_ = new QVBoxLayout;
    actionsLayout_->setSpacing(8);
    primary_ = new WorkspaceDevicePrimaryActionRow(this);
    maintenance_ = new WorkspaceDeviceMaintenanceActionRow(this);
    actionsLayout_->addWidget(primary_);
    actionsLayout_->addWidget(maintenance_);
    top->addLayout(actionsLayout_);
    outer->addLayout(top);

    layout_ = new WorkspaceDeviceLayoutControls(model_, this);
    outer->addWidget(layout_);

    list_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(8);
    empty_ = new QWidget(list_);
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(0, 18, 0, 18);
    auto* emptySymbol = new QLabel(empty_);
    emptySymbol->setPixmap(
        widgets::Icons::icon("iphone.slash", Palette::textSecondary()).pixmap(24, 24));
    auto* emptyText = styledLabel(widgets::Typography::font(widgets::TextStyle::callout),
                                  Palette::textSecondary(), empty_);
    widgets::Localization::shared().track(emptyText, [emptyText] {
        emptyText->setText(widgets::localized("workspace.device.empty"));
    });
    emptyLayout->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    listLayout_->addWidget(empty_);
    outer->addWidget(list_);

    selected_ = new WorkspaceSelectedDeviceControls(model_, composition.timeline(), this);
    outer->addWidget(selected_);

    status_ = new QWidget(this);
    status_->setObjectName(QStringLiteral("deviceInspectorStatus"));
    status_->setAttribute(Qt::WA_StyledBackground);
    // Scoped to the row itself, so the text and the button keep their own colours.
    status_->setStyleSheet(
        QStringLiteral("QWidget#deviceInspectorStatus { background: %1; border-radius: 8px; }")
            .arg(withOpacity(Palette::warning(), 0.1).name(QColor::HexArgb)));
    // The row keeps its place while hidden, so nothing under the pointer moves when a message
    // comes or goes.
    {
        QSizePolicy policy = status_->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        status_->setSizePolicy(policy);
    }
    auto* statusLayout = new QHBoxLayout(status_);
    statusLayout->setContentsMargins(8, 8, 8, 8);
    statusLayout->setSpacing(8);
    auto* warning = new QLabel(status_);
    warning->setPixmap(
        widgets::Icons::icon("exclamationmark.triangle.fill", Palette::warning()).pixmap(14, 14));
    statusText_ = new QLabel(status_);
    statusText_->setWordWrap(true);
    statusText_->setFont(widgets::Typography::font(widgets::TextStyle::caption));
    {
        QPalette textPalette = statusText_->palette();
        textPalette.setColor(QPalette::WindowText, Palette::textPrimary());
        statusText_->setPalette(textPalette);
    }
    dismiss_ = new widgets::WorkspaceInspectorIconButton(28, status_);
    dismiss_->setIcon(widgets::Icons::icon("xmark.circle.fill", Palette::textSecondary()));
    widgets::Localization::shared().track(dismiss_, [this] {
        dismiss_->setAccessibleName(widgets::localized("workspace.device.dismissError"));
    });
    statusLayout->addWidget(warning, 0, Qt::AlignTop);
    statusLayout->addWidget(statusText_, 1);
    statusLayout->addWidget(dismiss_, 0, Qt::AlignTop);
    outer->addWidget(status_);
    outer->addStretch(1);

    // The keeper ends the hold on a focus move within the window and on the section hidden, and
    // leaves it for the person's return from another window.
    keeper_->setOnEnd([this] { focusReturn_ = nullptr; });
    // The person back from the other window: a save landed meanwhile gives the focus back.
    keeper_->setOnReturn([this] {
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    // A kept Tab goes on from the control as it would have from it.
    keeper_->setFocusStep([this](bool next) { QWidget::focusNextPrevChild(next); });
    // A kept key saved the control's value (a Return), which takes its turn later: the keys after
    // it wait for that save, as they would have while it ran.
    keeper_->setStartsSave([this](QWidget& target) {
        if (!isAncestorOf(&target) || !model_.hasQueuedSaves())
            return false;
        focusReturn_ = &target;
        return true;
    });
    // A control of the section that is disabled or hidden while a change saves (a field the
    // change was typed into, a library card chosen by key, Add itself) would hand the focus on out
    // of the inspector, or to a control far from it: the section keeps it, and gives it back to
    // that control once the change has saved (to Add when the control is gone).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (closing_)
            return;
        if (old == nullptr || old == this || !isAncestorOf(old) || now == this || !isVisible())
            return;
        if (old->isEnabled() && old->isVisible())
            return;  // the person moved the focus on
        const bool onlyDisabled = old->isVisible();
        if (!onlyDisabled && now != nullptr && isAncestorOf(now))
            return;  // a hidden control's focus went on to the next one in the section
        if (onlyDisabled && !focusReturn_)
            focusReturn_ = old;
        holdFocus();
    });
    connect(primary_, &WorkspaceDevicePrimaryActionRow::addClicked, this,
            [this] { toggleLibrary(WorkspaceDeviceLibraryIntent::add); });
    connect(primary_, &WorkspaceDevicePrimaryActionRow::replaceClicked, this,
            [this] { toggleLibrary(WorkspaceDeviceLibraryIntent::replace); });
    connect(maintenance_, &WorkspaceDeviceMaintenanceActionRow::duplicateClicked, this,
            [this] { model_.duplicateSelected(); });
    connect(maintenance_, &WorkspaceDeviceMaintenanceActionRow::removeClicked, this,
            [this] { model_.removeSelected(); });
    connect(dismiss_, &QAbstractButton::clicked, this, [this] { model_.setFailure(std::nullopt); });
    connect(&model_, &WorkspaceDeviceModel::changed, this,
            &WorkspaceDeviceInspectorSection::refresh);
    // The status line sits below the selected device's controls, often out of view: a new
    // failure scrolls it in once the layout has placed it.
    connect(&model_, &WorkspaceDeviceModel::failureChanged, this, [this] {
        if (model_.failure())
            keepStatusInView();
        else
            stopKeepingStatusInView();
    });
    status_->installEventFilter(this);
    connect(&composition_, &WorkspaceDeviceComposition::renderStatusChanged, this, [this] {
        if (auto* status = composition_.renderStatus())
            status->observe(this, [this] { refresh(); });
        refresh();
    });
    if (auto* status = composition_.renderStatus())
        status->observe(this, [this] { refresh(); });
    if (auto* timeline = composition_.timeline())
        timeline->observe(this, [this] { updateInputGate(); });
    widgets::Localization::shared().track(this, [this] { refresh(); });
}

WorkspaceDeviceInspectorSection::~WorkspaceDeviceInspectorSection() {
    // A field still dragged or typed in saves or drops its edit as it goes, and the model tells
    // that at once: its controls go while the section is still whole (not under QWidget's
    // teardown, where its slots would run on a half-destroyed section), and it refreshes nothing
    // more.
    closing_ = true;
    endHold();
    while (auto* child = findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
}

QString WorkspaceDeviceInspectorSection::selectAccessibilityLabel(
    const std::string& instanceID) const {
    for (const auto& device : model_.devices())
        if (device.id == instanceID)
            return widgets::localized("workspace.device.selectAccessibilityFormat",
                                      {{"name", model_.displayName(device)}});
    return {};
}

std::vector<WorkspaceDeviceRow*> WorkspaceDeviceInspectorSection::rows() const {
    return rows_;
}

void WorkspaceDeviceInspectorSection::toggleLibrary(WorkspaceDeviceLibraryIntent intent) {
    setLibraryIntent(libraryIntent_ == intent
                         ? std::nullopt
                         : std::optional<WorkspaceDeviceLibraryIntent>(intent));
}

// The library panel enters and leaves with a fade of 0.22 s (ease-in-out); at once while motion
// is reduced. A panel that leaves is deleted once faded.
void WorkspaceDeviceInspectorSection::fadeLibraryPanel(QWidget& panel, bool entering) {
    if (widgets::Motion::isReduced()) {
        if (!entering)
            delete &panel;
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(&panel);
    effect->setOpacity(entering ? 0 : 1);
    panel.setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", &panel);
    fade->setDuration(220);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(entering ? 0.0 : 1.0);
    fade->setEndValue(entering ? 1.0 : 0.0);
    connect(fade, &QPropertyAnimation::finished, &panel, [&panel, entering] {
        if (entering)
            panel.setGraphicsEffect(nullptr);  // drawn directly again once shown
        else
            panel.deleteLater();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void WorkspaceDeviceInspectorSection::setLibraryIntent(
    std::optional<WorkspaceDeviceLibraryIntent> intent) {
    if (libraryIntent_ == intent)
        return;
    libraryIntent_ = intent;
    if (!intent) {
        QWidget* focused = QApplication::focusWidget();
        if (library_ != nullptr && focused != nullptr && library_->isAncestorOf(focused)) {
            // Closing would drop the focus out of the inspector: the section holds it meanwhile.
            focusReturn_ = nullptr;  // the closed library's cards go: Add takes it
            holdFocus();
        }
        // A card chosen by key and disabled while its change saves goes with the library too.
        if (library_ != nullptr && focusReturn_ && library_->isAncestorOf(focusReturn_)) {
            focusReturn_ = nullptr;
            if (keeper_->holds())
                keeper_->holdFor(*heldControl());
        }
        // The closed panel no longer answers, and fades out before it goes.
        WorkspaceDeviceLibraryPanel* closing = library_;
        library_ = nullptr;
        if (closing != nullptr) {
            closing->disconnect(this);
            closing->setEnabled(false);
            fadeLibraryPanel(*closing, false);
        }
    } else if (library_ != nullptr) {
        library_->setIntent(*intent);
    } else {
        library_ = new WorkspaceDeviceLibraryPanel(model_, *intent, this);
        connect(library_, &WorkspaceDeviceLibraryPanel::selectionMade, this,
                [this] { setLibraryIntent(std::nullopt); });
        connect(library_, &WorkspaceDeviceLibraryPanel::exitRequested, this,
                [this] { setLibraryIntent(std::nullopt); });
        actionsLayout_->insertWidget(1, library_);
        fadeLibraryPanel(*library_, true);
    }
    refresh();
}

void WorkspaceDeviceInspectorSection::holdFocus() {
    // A focus given by the program scrolls the scroll areas holding it to it (to this whole
    // section's middle): the keeper's is the section's own, and moves nothing.
    keeper_->hold(*heldControl());
}

QWidget* WorkspaceDeviceInspectorSection::heldControl() const {
    if (focusReturn_ && isAncestorOf(focusReturn_))
        return focusReturn_.data();
    return &primary_->addButton();
}

void WorkspaceDeviceInspectorSection::endHold() {
    keeper_->end();
    focusReturn_ = nullptr;
}

void WorkspaceDeviceInspectorSection::rebuildRows() {
    std::vector<std::string> ids;
    for (const auto& device : model_.devices())
        ids.push_back(device.id);
    if (ids == rowIDs_)
        return;
    rowIDs_ = ids;
    for (auto* row : rows_)
        delete row;
    rows_.clear();
    for (const auto& id : ids) {
        auto* row = new WorkspaceDeviceRow(composition_, id, list_);
        rows_.push_back(row);
        listLayout_->addWidget(row);
    }
}

void WorkspaceDeviceInspectorSection::refreshSummaries() {
    if (!isShown_)
        return;
    const std::vector<std::string> ids = model_.currentDeviceResourceIDs();
    if (ids == summaryIDs_)
        return;
    summaryIDs_ = ids;
    model_.refreshCurrentResourceSummaries(ids);
}

void WorkspaceDeviceInspectorSection::updateInputGate() {
    if (closing_)
        return;
    auto* timeline = composition_.timeline();
    setAttribute(Qt::WA_TransparentForMouseEvents,
                 timeline != nullptr && timeline->hasPendingTimelineMutation());
}

void WorkspaceDeviceInspectorSection::refresh() {
    if (closing_)
        return;
    rebuildRows();
    for (auto* row : rows_)
        row->refresh();
    empty_->setVisible(rows_.empty());
    const bool idle = !model_.isMutating();
    const bool hasSelection = model_.validSelectedInstanceID().has_value();
    const int count = static_cast<int>(model_.canonicalDevices().size());
    primary_->update(idle, idle && hasSelection, libraryIntent_);
    maintenance_->update(model_.canDuplicate(), idle && count >= 2 && hasSelection, count);
    layout_->refresh();
    selected_->refresh();
    status_->setVisible(model_.failure().has_value());
    if (model_.failure())
        statusText_->setText(WorkspaceDeviceFailurePresentation::message(*model_.failure()));
    updateInputGate();
    refreshSummaries();
    // Rows and the library are built after the rest, which would put them last for Tab: the
    // controls follow one another as they show instead (the library right after Add).
    widgets::orderTabChain(*this);
    if (keeper_->holds()) {
        // The window's focus: another window active meanwhile leaves it on the section.
        QWidget* focused = window()->focusWidget();
        const bool backToControl =
            focusReturn_ && isAncestorOf(focusReturn_) && focusReturn_->isVisibleTo(this);
        QWidget* control = nullptr;
        if (focused != this && focused != nullptr) {
            endHold();  // the person moved on meanwhile
        } else if (!window()->isActiveWindow()) {
            // Another window is active: a field takes typing only with the focus, which it gets
            // back when the person comes back.
        } else if (keeper_->hasKeys() && model_.hasQueuedSaves()) {
            // Keys kept after a Return wait for the save it queued: given to the field before it
            // runs, they would be an edit the field's disabling commits.
        } else if (backToControl && focusReturn_->isEnabled()) {
            control = focusReturn_;
        } else if (!backToControl && primary_->addButton().isEnabled() &&
                   primary_->addButton().isVisible()) {
            control = &primary_->addButton();
        }
        // Else the control cannot take the keys yet: the hold goes on, the keys kept still meant
        // for it (also once it has gone, so that none works another control).
        if (control != nullptr) {
            // A key meant for a control that went meanwhile (the field went with its device)
            // works no other control; Tab and Backtab go on from the one the focus goes back to.
            keeper_->giveTo(*control);
        }
    }
}

void WorkspaceDeviceInspectorSection::keepStatusInView() {
    if (closing_)
        return;
    if (!keepsStatusInView_) {
        keepsStatusInView_ = true;
        // The user's own scrolling, clicking or typing ends the following.
        QCoreApplication::instance()->installEventFilter(this);
    }
    queueReveal();
}

void WorkspaceDeviceInspectorSection::stopKeepingStatusInView() {
    if (!keepsStatusInView_)
        return;
    keepsStatusInView_ = false;
    QCoreApplication::instance()->removeEventFilter(this);
}

void WorkspaceDeviceInspectorSection::queueReveal() {
    if (revealQueued_)
        return;
    revealQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            revealQueued_ = false;
            revealStatus();
        },
        Qt::QueuedConnection);
}

bool WorkspaceDeviceInspectorSection::eventFilter(QObject* watched, QEvent* event) {
    if (keepsStatusInView_) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::KeyPress:
            case QEvent::Wheel:
                stopKeepingStatusInView();
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
                if (watched == status_)
                    queueReveal();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceDeviceInspectorSection::revealStatus() {
    if (!model_.failure() || !status_->isVisibleTo(this))
        return;
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(ancestor);
        if (scroll == nullptr || scroll->widget() == nullptr)
            continue;
        if (QLayout* layout = scroll->widget()->layout())
            layout->activate();
        scroll->ensureWidgetVisible(status_, 0, 12);
        return;
    }
}

void WorkspaceDeviceInspectorSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    isShown_ = true;
    summaryIDs_.clear();
    refreshSummaries();
}

void WorkspaceDeviceInspectorSection::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    isShown_ = false;
}

}  // namespace mirel::workspace
