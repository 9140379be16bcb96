/*
 * Lays out the export panel's bottom bar, paints its buttons by hand and connects them to the
 * model. The export and cancel buttons call the model, while the switch button runs the navigation
 * callback it was given. In the other direction, refresh() reads the model and sets the export
 * button's enabled state and the summary text. Buttons keep localization keys rather than finished
 * texts, so updateTexts() can resolve them again at any time.
 */
#include "Mirel/Workspace/Export/WorkspaceRenderFooter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Workspace/Export/WorkspaceExportControls.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

namespace mirel::workspace {

using widgets::Palette;
using widgets::Typography;
using widgets::withOpacity;

namespace {

QFont headlineFont() {
    return Typography::font(widgets::TextStyle::body, QFont::DemiBold);
}

}  // namespace

WorkspaceExportFooterActionButton::WorkspaceExportFooterActionButton(
    std::string titleKey, std::optional<std::string> symbol, bool isPrimary, std::string helpKey,
    std::function<void()> action, QWidget* parent)
    : WorkspaceExportActionButton(std::move(action), parent),
      titleKey_(std::move(titleKey)),
      symbol_(std::move(symbol)),
      isPrimary_(isPrimary),
      helpKey_(std::move(helpKey)) {
    setCursor(Qt::PointingHandCursor);
    // With Tab focus only, a mouse click on the button does not take the keyboard focus from the
    // control that has it.
    setFocusPolicy(Qt::TabFocus);
    // The font is set before the texts because sizeHint() measures the title with it.
    setFont(isPrimary_ ? headlineFont() : Typography::controlLabel());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The constructor sets no title itself: it leaves that to updateTexts(), which it hands to the
    // localization tracker here.
    widgets::Localization::shared().track(this, [this] { updateTexts(); });
}

void WorkspaceExportFooterActionButton::setTitleKey(std::string titleKey) {
    titleKey_ = std::move(titleKey);
    updateTexts();
}

// A symbol adds 24 to the width in sizeHint(), so the layout is told about the new size as well as
// the button being repainted.
void WorkspaceExportFooterActionButton::setSymbol(std::optional<std::string> symbol) {
    symbol_ = std::move(symbol);
    updateGeometry();
    update();
}

void WorkspaceExportFooterActionButton::setHelpKey(std::string helpKey) {
    helpKey_ = std::move(helpKey);
    updateTexts();
}

// Resolves both keys again. The title must be set first because the accessible name is read back
// from text(), and the geometry is updated because the width follows the title.
void WorkspaceExportFooterActionButton::updateTexts() {
    setText(widgets::localized(titleKey_));
    setAccessibleName(text());
    // The help serves as the accessibility hint only; the footer shows no tooltips.
    setAccessibleDescription(widgets::localized(helpKey_));
    updateGeometry();
    update();
}

// Width is the title plus an inset on both sides, plus 16 for the symbol and 8 for its gap, but at
// least 160 or 70. A primary button with a symbol and a title 100 wide needs 32 + 100 + 24 = 156
// and so gets 160; a quiet one without a symbol and a title 60 wide gets 24 + 60 = 84.
QSize WorkspaceExportFooterActionButton::sizeHint() const {
    const int inset = isPrimary_ ? 16 : 12;
    int width = 2 * inset + QFontMetrics(font()).horizontalAdvance(text());
    if (symbol_) {
        width += 16 + 8;
    }
    return {std::max(width, isPrimary_ ? 160 : 70), 38};
}

void WorkspaceExportFooterActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to everything drawn below, so fill, border, symbol and title fade
    // together when the button is disabled.
    painter.setOpacity(isEnabled() ? 1 : 0.42);
    // The hover value is used as a switch: the colours change in one step when it passes 0.5, and
    // a disabled button never shows them.
    const bool hovered = isEnabled() && hoverValue() > 0.5;
    QColor fill;
    QColor border;
    if (isPrimary_) {
        fill = hovered ? Palette::workspaceAccentEmphasis() : Palette::workspaceAccent();
        border = hovered ? withOpacity(Palette::workspaceSelectionBorder(), 0.88)
                         : withOpacity(Palette::workspaceAccent(), 0.9);
    } else {
        fill = withOpacity(Palette::control(), hovered ? 0.82 : 0.58);
        border = withOpacity(Palette::separator(), hovered ? 0.58 : 0.32);
    }
    // The inset is half of the 1.5 wide border pen, so the stroke stays inside the widget and is
    // not clipped at its edges.
    const QRectF shape = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(shape, 8, 8);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, 1.5));
    painter.drawPath(path);
    // The keyboard focus is a ring inside the edge, light on the accent fill too.
    if (hasFocus()) {
        painter.setPen(
            QPen(isPrimary_ ? Palette::onWorkspaceAccent() : Palette::textPrimary(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 5, 5);
    }

    const QColor foreground =
        isPrimary_ ? Palette::onWorkspaceAccent() : Palette::workspaceAccentEmphasis();
    const QFontMetrics metrics(font());
    const int iconSize = symbol_ ? 16 : 0;
    const int spacing = symbol_ ? 8 : 0;
    const int contentWidth = iconSize + spacing + metrics.horizontalAdvance(text());
    // Symbol, gap and title are centred as one block. In a button 160 wide with a title 100 wide
    // the block takes 124, so the symbol starts at 18 and the title at 18 + 24 = 42.
    int x = (width() - contentWidth) / 2;
    if (symbol_) {
        widgets::Icons::icon(*symbol_, foreground)
            .paint(&painter, QRect(x, (height() - iconSize) / 2, iconSize, iconSize));
        x += iconSize + spacing;
    }
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// Builds the bar for one level, which stays fixed for the footer's life; the level decides the
// texts, whether there is a summary and which model check enables the export button.
WorkspaceRenderFooter::WorkspaceRenderFooter(WorkspaceRenderModel& model,
                                             WorkspaceRenderPanelLevel level,
                                             std::function<void()> navigate, QWidget* parent)
    : QWidget(parent), model_(&model), level_(level) {
    setObjectName(QStringLiteral("workspace.export.footer"));
    WorkspaceExportStyle::nameForReader(*this, "workspace.export.footerAccessibilityLabel");
    setFixedWidth(672);
    const bool quick = level == WorkspaceRenderPanelLevel::quick;
    auto* column = WorkspaceExportStyle::makeColumn(this, 8);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    switch_ = new WorkspaceExportFooterActionButton(
        quick ? "workspace.export.delivery.advanced" : "workspace.export.delivery.backToQuick",
        quick ? "slider.horizontal.3" : "chevron.backward", false,
        quick ? "workspace.export.delivery.advancedHelp"
              : "workspace.export.delivery.backToQuickHelp",
        std::move(navigate), this);
    // The export and cancel actions use this pointer without a null check, so the model must still
    // exist when either button is clicked.
    WorkspaceRenderModel* m = &model;
    export_ = new WorkspaceExportFooterActionButton(
        quick ? "workspace.export.delivery.exportVideo" : "workspace.export.exportToFile",
        "square.and.arrow.up", true, "workspace.export.action.exportHelp",
        [m] { m->chooseDestination(); }, this);
    export_->setObjectName(QStringLiteral("workspace.export.exportButton"));
    cancel_ = new WorkspaceExportFooterActionButton(
        "workspace.export.cancel", std::nullopt, false, "workspace.export.action.cancelHelp",
        [m] { m->dismissExport(); }, this);
    buttons->addWidget(switch_);
    // The stretch keeps the level switch at the left edge and pushes export and cancel to the
    // right.
    buttons->addStretch(1);
    buttons->addWidget(export_);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);
    // At the quick level summary_ stays null, which is why refresh() tests it before setting the
    // text.
    if (!quick) {
        summary_ = new WorkspaceExportElidedLabel(Qt::ElideLeft, this);
        summary_->setFont(Typography::metadata());
        summary_->setTextColor(Palette::textSecondary());
        summary_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        summary_->setLines(1);
        column->addWidget(summary_);
    }
    // Return that the focused control leaves exports, within the panel holding the footer (a
    // disabled export button takes it and does nothing); the footer's buttons press themselves.
    widgets::markDefaultButton(*export_, parent);
    auto* escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The window context makes Escape work wherever the focus is in the window, not just inside
    // the footer.
    escapeKey->setContext(Qt::WindowShortcut);
    connect(escapeKey, &QShortcut::activated, this, [this] {
        if (isVisible()) {
            // Going through the button keeps one path for mouse and key, and a disabled cancel
            // button would ignore Escape too.
            cancel_->click();
        }
    });
    refresher_ = new WorkspaceExportRefresher(*this, model, [this] { refresh(); });
    refresh();
}

// Brings the footer in line with the model. Once the model is gone it returns early and the last
// shown state stays.
void WorkspaceRenderFooter::refresh() {
    if (!model_) {
        return;
    }
    // Each level has its own condition for exporting, so the two footers can differ in whether the
    // button is enabled for the same model.
    const bool enabled = level_ == WorkspaceRenderPanelLevel::quick ? model_->canQuickExport()
                                                                    : model_->canContinue();
    export_->setEnabled(enabled);
    if (summary_ != nullptr) {
        summary_->setText(model_->outputSummary());
    }
}

}  // namespace mirel::workspace
