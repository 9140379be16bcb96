/*
 * Lays out projects as a table, draws the page shown when there are none, and describes the
 * table's rows to assistive technologies. The list makes a header and one row per project; a click
 * on a row opens the project, and a delete button sits at its end. The row decides from hover and
 * focus whether that button is visible and records it in the button's "shown" property, which the
 * button's painting and its accessible state both read. The accessible classes come from a factory
 * that the delete button's constructor installs. Actions are passed down as std::function copies
 * and are checked before each call, so they may be empty.
 */
#include "Mirel/Dashboard/Views/DashboardProjectList.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <mutex>

#include "Mirel/Dashboard/Content/DashboardProjectDesignPresentation.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Views/DashboardCreationPresentation.h"
#include "Mirel/Dashboard/Views/DashboardStates.h"
#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"
#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::dashboard {

namespace {

using widgets::localized;
using widgets::Palette;

// The header and the rows are separate layouts that line up just because they use the same widths,
// margins of 14 and spacing of 16. The actions width matches the delete button's fixed size of 36.
// Change these together.
constexpr int kDeviceColumn = 176;
constexpr int kEditedColumn = 168;
constexpr int kActionsColumn = 36;

QLabel* cell(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // Lets hover and clicks reach the row under the text; a label would otherwise be the widget
    // under the pointer.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The button is also the context of the connection, so the action is dropped with it. Whether
// there is an action is checked at the click, not here.
void connectButtonAction(QAbstractButton* button, std::function<void()> action) {
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
}

// One row: the whole row opens the project; the trash button sits at its trailing end.
class ProjectTableRow final : public QAbstractButton {
public:
    // Builds the cells from left to right and connects the actions last. The project is read here
    // and not kept, so a changed project needs a new row.
    ProjectTableRow(const DashboardProjectSummary& project, const DashboardCardContext& context,
                    std::function<void()> onOpen, std::function<void()> onDelete,
                    bool drawsBottomBorder, QWidget* parent)
        : QAbstractButton(parent), onDelete_(onDelete), drawsBottomBorder_(drawsBottomBorder) {
        const QString id = QString::fromStdString(project.id);
        setObjectName(QStringLiteral("dashboard.project.") + id + QStringLiteral(".open"));
        // Makes Qt send the hover events that event() relies on.
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(72);
        const auto design = designPresentation(project);
        // Stays empty without a catalog, or when the catalog does not give a device for this ID;
        // the device cell then keeps its fallback.
        const auto device = context.catalog != nullptr
                                ? context.catalog->device(project.primaryDeviceID)
                                : std::nullopt;
        // A design's title takes precedence over the project's own name, for the visible title and
        // the accessible name alike.
        const QString title = QString::fromStdString(design ? design->title : project.name);
        setAccessibleName(title);

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 14, 0);
        row->setSpacing(16);
        // Project cell.
        auto* thumbnail = new DashboardThumbnailView(
            context.loader, DashboardCards::kProjectPlaceholderSymbol, this);
        thumbnail->setFixedSize(82, 50);
        thumbnail->setCornerRadius(8);
        thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
        DashboardCards::showProjectPicture(*thumbnail, project, context);
        auto* projectCell = new QHBoxLayout();
        projectCell->setSpacing(12);
        projectCell->addWidget(thumbnail);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        texts->addStretch(1);
        texts->addWidget(cell(title, widgets::DashboardTypography::font(12, QFont::Medium),
                              Palette::dashboardTextPrimary(), this));
        // Three sources in order: the design's canvas, then the aspect ratio, and otherwise the
        // "local" text set here.
        QString subtitle = localized("dashboard.project.local");
        if (design) {
            subtitle = localized("dashboard.project.designSubtitle",
                                 {{"canvas", QString::fromStdString(design->canvas)}});
        } else if (const auto ratio = project.aspectRatioLabel()) {
            subtitle = QString::fromStdString(*ratio);
        }
        texts->addWidget(cell(subtitle, widgets::DashboardTypography::font(10),
                              Palette::dashboardTextSecondary(), this));
        texts->addStretch(1);
        projectCell->addLayout(texts, 1);
        row->addLayout(projectCell, 1);
        // Device cell.
        std::string symbol = "rectangle.dashed";
        QString deviceName = localized("dashboard.project.local");
        // The design's own device text and symbol win over the catalog's device, even if both are
        // known.
        if (design) {
            symbol = design->deviceSystemImage;
            deviceName = QString::fromStdString(design->device);
        } else if (device) {
            symbol = std::string(DashboardDeviceCreationPresentation::systemImage(device->family));
            deviceName = widgets::localizedDevice(device->id, device->model);
        }
        auto* deviceCell = new QWidget(this);
        deviceCell->setFixedWidth(kDeviceColumn);
        // Holds for the children as well, so the icon and the name let the pointer through to the
        // row.
        deviceCell->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* deviceRow = new QHBoxLayout(deviceCell);
        deviceRow->setContentsMargins(0, 0, 0, 0);
        deviceRow->setSpacing(8);
        auto* icon = new QLabel(deviceCell);
        icon->setPixmap(
            widgets::Icons::icon(symbol, Palette::dashboardTextSecondary()).pixmap(15, 15));
        deviceRow->addWidget(icon);
        deviceRow->addWidget(cell(deviceName, widgets::DashboardTypography::font(11),
                                  Palette::dashboardTextPrimary(), deviceCell),
                             1);
        row->addWidget(deviceCell);
        // Last-edit cell.
        auto* edited =
            cell(design ? QString::fromStdString(design->editedAt)
                        : DashboardCards::relativeDate(project.updatedAt),
                 widgets::DashboardTypography::font(11), Palette::dashboardTextSecondary(), this);
        edited->setFixedWidth(kEditedColumn);
        row->addWidget(edited);
        // Trash button.
        trash_ = new DashboardProjectDeleteButton(project, onDelete, this);
        row->addWidget(trash_);
        // Focus events go to the button, not to the row around it, so the row has to watch for
        // them.
        trash_->installEventFilter(this);
        // The button's constructor marks it as shown. This call brings it in line with a row that
        // is neither hovered nor focused, and it needs trash_ to be set.
        updateTrash();
        connectButtonAction(this, std::move(onOpen));
    }

    // The row's own way to the Trash, for the context menu and assistive technologies.
    void requestDelete() {
        if (onDelete_) {
            onDelete_();
        }
    }

    // Keeps the button visible while it has the keyboard focus itself; otherwise tabbing from the
    // row to the button would hide it. The event is passed on, so the button still handles it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == trash_ &&
            (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            trash_->setRowFocused(event->type() == QEvent::FocusIn);
            updateTrash();
        }
        return QAbstractButton::eventFilter(watched, event);
    }

protected:
    // The base class handles the event first and its result is returned unchanged. updateTrash()
    // refreshes the button, while update() repaints the row's own background and focus frame.
    bool event(QEvent* event) override {
        const bool handled = QAbstractButton::event(event);
        switch (event->type()) {
            case QEvent::HoverEnter:
            case QEvent::HoverLeave:
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                updateTrash();
                update();
                break;
            default:
                break;
        }
        return handled;
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        // Shown without a nested event loop, so a list rebuilt by a change on disk takes the
        // row's menu with the row.
        auto* menu = new QMenu(this);
        // popup() returns at once, so the menu has to live beyond this function. It deletes itself
        // when closed, or goes with the row that is its parent.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* remove = menu->addAction(widgets::Icons::icon("trash", Palette::dashboardDanger()),
                                          localized("dashboard.projects.moveToTrash"));
        connect(remove, &QAction::triggered, this, [this] { requestDelete(); });
        menu->popup(event->globalPos());
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (!drawsBottomBorder_) {
            // The last row follows the list's rounded bottom corners (radius 14 outside the
            // list's 1-pixel frame), so its fill does not paint over the frame there.
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            // The two shapes overlap. With the default odd-even rule the overlap would count as
            // outside and be cut out of the clip.
            shape.setFillRule(Qt::WindingFill);
            shape.addRoundedRect(QRectF(rect()), 13, 13);
            // Covers the upper half and so squares the top corners, leaving just the bottom ones
            // round. In a row 72 high it reaches down to 36, well clear of the bottom radius of
            // 13.
            shape.addRect(QRectF(0, 0, width(), height() / 2.0));
            painter.setClipPath(shape.simplified());
        }
        painter.fillRect(rect(), underMouse() ? Palette::dashboardHighlight() : QColor(Qt::white));
        if (drawsBottomBorder_) {
            // The separator is the row's last pixel line, drawn after the background so that the
            // fill does not cover it.
            painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::dashboardBorder());
        }
        if (hasFocus()) {
            painter.setPen(QPen(Palette::dashboardBlue(), 1.5));
            // The bottom is inset by 2 to stay off the separator. In a row 72 high, the 1.5-wide
            // line is centred at 70 and ends at 70.75, while the separator starts at 71.
            painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -2));
        }
    }

private:
    // Brings the button's input, accessible state and drawing in line with the current hover and
    // focus. It can be called at any time once trash_ exists.
    void updateTrash() {
        const bool shown = underMouse() || hasFocus() || trash_->hasFocus();
        // Kept in the layout so the columns never move; only its drawing and input change.
        trash_->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
        // Assistive technologies are told just about real changes. The property is written before
        // the notice goes out, because the button's accessible state is read from it.
        if (trash_->property("shown").toBool() != shown) {
            trash_->setProperty("shown", shown);
            QAccessible::State changed;
            // In this event a set flag means that the state has changed, not that the button is
            // now invisible; the new value comes from state().
            changed.invisible = true;
            QAccessibleStateChangeEvent notice(trash_, changed);
            QAccessible::updateAccessibility(&notice);
        }
        trash_->update();
    }

    // The row's own copy, used by requestDelete(). The button holds another one for its clicks.
    std::function<void()> onDelete_;
    // False for the last row, which follows the rounded corners of the list instead.
    bool drawsBottomBorder_;
    DashboardProjectDeleteButton* trash_ = nullptr;
};

// A row as assistive technologies see it: one button named by the project, which opens it and
// also offers "Move to Trash" as an action of its own.
class ProjectTableRowAccessible final : public QAccessibleWidget {
public:
    explicit ProjectTableRowAccessible(ProjectTableRow* row)
        : QAccessibleWidget(row, QAccessible::Button) {}

    // Offscreen while the list has it scrolled out of view.
    QAccessible::State state() const override {
        return widgets::withWidgetAccessibilityRules(widget(), QAccessibleWidget::state());
    }
    // The translated text serves as the action's identifier as well, so doAction() has to compare
    // with the same key.
    QStringList actionNames() const override {
        if (!widget()->isEnabled()) {
            return {};
        }
        return {pressAction(), localized("dashboard.projects.moveToTrash")};
    }
    void doAction(const QString& action) override {
        if (!widget()->isEnabled()) {
            return;
        }
        // Holds because the factory makes this interface just for a ProjectTableRow.
        auto* row = static_cast<ProjectTableRow*>(widget());
        if (action == pressAction()) {
            // Goes through the clicked signal, so it takes the same path as a mouse click.
            row->click();
        } else if (action == localized("dashboard.projects.moveToTrash")) {
            row->requestDelete();
        }
    }
};

// The trash button leaves the accessibility tree while it is faded out (a row neither hovered
// nor focused): the row's own action reaches the Trash then.
class ProjectDeleteButtonAccessible final : public QAccessibleWidget {
public:
    explicit ProjectDeleteButtonAccessible(QWidget* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state =
            widgets::withWidgetAccessibilityRules(widget(), QAccessibleWidget::state());
        // The property is read at each query, so there is no second copy of the state to keep in
        // step.
        if (!widget()->property("shown").toBool()) {
            state.invisible = true;
        }
        return state;
    }
};

// Rows need dynamic_cast because ProjectTableRow does not declare Q_OBJECT, without which
// qobject_cast cannot tell it apart. Returning null for other objects leaves them to Qt's other
// factories.
QAccessibleInterface* projectListAccessibleFactory(const QString&, QObject* object) {
    if (auto* row = dynamic_cast<ProjectTableRow*>(object)) {
        return new ProjectTableRowAccessible(row);
    }
    if (auto* button = qobject_cast<DashboardProjectDeleteButton*>(object)) {
        return new ProjectDeleteButtonAccessible(button);
    }
    return nullptr;
}

// Installs the factory once per process, however many buttons are made. Each row contains such a
// button, so the rows are covered by the same call.
void installProjectListAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(projectListAccessibleFactory); });
}

}  // namespace

DashboardProjectDeleteButton::DashboardProjectDeleteButton(const DashboardProjectSummary& project,
                                                           std::function<void()> onDelete,
                                                           QWidget* parent)
    : QAbstractButton(parent),
      hover_(new widgets::InteractionAnimation(0, 120, widgets::Motion::easeOut(), this)) {
    installProjectListAccessibility();
    setObjectName(QStringLiteral("dashboard.project.") + QString::fromStdString(project.id) +
                  QStringLiteral(".delete"));
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(localized("dashboard.projects.moveToTrash"));
    setAccessibleName(localized("dashboard.projects.deleteNamed",
                                {{"name", QString::fromStdString(project.name)}}));
    // A button outside a table row thus stays visible, since nothing else sets the property. In a
    // row, updateTrash() takes over.
    setProperty("shown", true);
    connectButtonAction(this, std::move(onDelete));
    // QWidget::update() has several overloads, so the one without arguments is picked explicitly.
    // Each step of the animation then repaints the button.
    connect(hover_, &widgets::InteractionAnimation::valueChanged, this,
            qOverload<>(&QWidget::update));
}

// Just starts the animation towards the new level; the base class still gets every event.
bool DashboardProjectDeleteButton::event(QEvent* event) {
    if (event->type() == QEvent::HoverEnter) {
        hover_->animateTo(1);
    } else if (event->type() == QEvent::HoverLeave) {
        hover_->animateTo(0);
    }
    return QAbstractButton::event(event);
}

// How far the colour has moved from resting (0) to danger (1). Focus gives 1 at once, without the
// animation; otherwise the hover animation's current value counts.
qreal DashboardProjectDeleteButton::activeLevel() const {
    return rowFocused_ || hasFocus() ? 1.0 : hover_->value();
}

// ProjectTableRow calls this from its event filter, with the focus changes of the button itself.
void DashboardProjectDeleteButton::setRowFocused(bool focused) {
    rowFocused_ = focused;
    update();
}

void DashboardProjectDeleteButton::paintEvent(QPaintEvent*) {
    // A hidden button draws nothing but keeps its place in the layout.
    if (!property("shown").toBool()) {
        return;
    }
    QPainter painter(this);
    const qreal level = activeLevel();
    const QColor rest = Palette::dashboardTextSecondary();
    const QColor danger = Palette::dashboardDanger();
    // Linear blend for each channel: from 0.2 to 0.8 at level 0.5 gives 0.5.
    const auto mix = [level](float from, float to) { return from + (to - from) * level; };
    const QColor color =
        QColor::fromRgbF(mix(rest.redF(), danger.redF()), mix(rest.greenF(), danger.greenF()),
                         mix(rest.blueF(), danger.blueF()), mix(rest.alphaF(), danger.alphaF()));
    // The inset of 10 on each side leaves 16 of the button's 36 pixels for the icon.
    widgets::Icons::icon("trash", color).paint(&painter, rect().adjusted(10, 10, -10, -10));
}

// An empty list of projects gives a table with just its header.
DashboardProjectList::DashboardProjectList(
    const std::vector<DashboardProjectSummary>& projects, const DashboardCardContext& context,
    std::function<void(const DashboardProjectSummary&)> onOpen,
    std::function<void(const DashboardProjectSummary&)> onDelete, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard.projects.list"));
    auto* column = new QVBoxLayout(this);
    // Leaves one pixel on each side for the frame that paintEvent() draws, which the child widgets
    // would otherwise cover.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("dashboard.projects.list.header"));
    header->setFixedHeight(42);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 0, 14, 0);
    headerRow->setSpacing(16);
    const QFont headerFont = widgets::DashboardTypography::font(10, QFont::DemiBold);
    headerRow->addWidget(cell(localized("dashboard.projects.column.project"), headerFont,
                              Palette::dashboardTextSecondary(), header),
                         1);
    auto* deviceTitle = cell(localized("dashboard.projects.column.device"), headerFont,
                             Palette::dashboardTextSecondary(), header);
    deviceTitle->setFixedWidth(kDeviceColumn);
    headerRow->addWidget(deviceTitle);
    auto* editedTitle = cell(localized("dashboard.projects.column.edited"), headerFont,
                             Palette::dashboardTextSecondary(), header);
    editedTitle->setFixedWidth(kEditedColumn);
    headerRow->addWidget(editedTitle);
    // Stands in for the delete button that each row has in this place.
    headerRow->addSpacing(kActionsColumn);
    column->addWidget(header);
    for (std::size_t index = 0; index < projects.size(); ++index) {
        const DashboardProjectSummary& project = projects[index];
        // The handlers own copies of the project and the action, since the rows outlive this
        // constructor and possibly the caller's vector. The border flag is false for the last row:
        // with 3 projects, index 2 gives 3 < 3.
        column->addWidget(new ProjectTableRow(
            project, context, [onOpen, project] { onOpen ? onOpen(project) : void(); },
            [onDelete, project] { onDelete ? onDelete(project) : void(); },
            index + 1 < projects.size(), this));
    }
}

void DashboardProjectList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    clip.addRoundedRect(shape, 14, 14);
    painter.fillPath(clip, Qt::white);
    // Cuts the square header fill to the rounded top corners.
    painter.setClipPath(clip);
    // 43 is the top margin of 1 plus the header's height of 42.
    painter.fillRect(QRect(0, 0, width(), 43), Palette::dashboardHighlight());
    painter.fillRect(QRect(0, 43, width(), 1), Palette::dashboardBorder());
    // The frame's line is centred on the edge of the clip, so clipping would cut away its outer
    // half.
    painter.setClipping(false);
    painter.setPen(QPen(Palette::dashboardBorder(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape, 14, 14);
}

// The stretches at both ends of the column centre its content vertically. Both actions are moved
// into their buttons and may be empty.
DashboardProjectsEmptyState::DashboardProjectsEmptyState(std::function<void()> createProject,
                                                         std::function<void()> importProject,
                                                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard.projects.empty"));
    setMinimumHeight(520);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 0, 40, 0);
    column->setSpacing(16);
    column->addStretch(1);
    auto* tile = new QLabel(this);
    tile->setFixedSize(68, 68);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;")
                            .arg(Palette::dashboardHighlight().name()));
    tile->setPixmap(widgets::Icons::icon("folder.badge.plus", Palette::dashboardTextSecondary())
                        .pixmap(29, 29));
    // The picture only marks the state, which is named by its title: no element of its own.
    widgets::markAccessibleHidden(tile);
    column->addWidget(tile, 0, Qt::AlignHCenter);
    auto* title =
        cell(localized("dashboard.projects.empty.title"), widgets::DashboardTypography::font(20),
             Palette::dashboardTextPrimary(), this);
    // Taken from the label, so the accessible name and the visible title cannot differ.
    setAccessibleName(title->text());
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    create_ = new QPushButton(widgets::Icons::icon("plus", Qt::white),
                              localized("dashboard.projects.empty.create"), this);
    create_->setObjectName(QStringLiteral("dashboard.projects.empty.create"));
    applyBlackButtonStyle(*create_);
    connectButtonAction(create_, std::move(createProject));
    buttons->addWidget(create_);
    open_ = new QPushButton(widgets::Icons::icon("folder", Palette::dashboardTextPrimary()),
                            localized("dashboard.projects.empty.open"), this);
    open_->setObjectName(QStringLiteral("dashboard.projects.empty.open"));
    applyBorderedButtonStyle(*open_);
    // Font and height are set after the shared style so that these values are the last ones
    // applied.
    open_->setFont(widgets::DashboardTypography::font(12));
    open_->setFixedHeight(42);
    connectButtonAction(open_, std::move(importProject));
    buttons->addWidget(open_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
}

}  // namespace mirel::dashboard
