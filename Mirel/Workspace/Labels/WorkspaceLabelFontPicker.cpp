/*
 * Draws a button showing the font of one label slot and opens a searchable popup to change it. The
 * current font is not stored here: it is read from the model's settings, written back through
 * applyEdit, and repainted when the model signals a change. Each opening builds a new popup; its
 * search text drives refilter, which fills the list and shown_ in the same order, and a clicked
 * row goes to choose, which edits the model and closes. The popup's widget pointers are set only
 * while it is open, and every way of closing clears them together with shown_.
 */
#include "Mirel/Workspace/Labels/WorkspaceLabelFontPicker.h"

#include "Mirel/Workspace/Labels/WorkspaceLabelPopoverPlacement.h"

#include <QCollator>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/OverlayModality.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorHoverSurface.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelFontFaces.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"

namespace mirel::workspace {

using widgets::localized;
using widgets::Palette;

namespace {

// refilter writes these roles on each item; the row delegate reads them to paint, and the click
// handler reads the PostScript name to check the row.
constexpr int kPostScriptNameRole = Qt::UserRole;
constexpr int kSecondaryRole = Qt::UserRole + 1;
constexpr int kSelectedRole = Qt::UserRole + 2;

// Case and diacritics folded, for the search.
QString folded(const QString& text) {
    // Compatibility decomposition splits an accented letter into its base and a combining mark,
    // and the loop drops the mark: "É" becomes "E" and is then folded to "e". Both the query and
    // the names must pass through here to match.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            result.append(c);
    return result.toCaseFolded();
}

// A row: "Aa" in the font's own face, its name and second line, and a checkmark when current.
class FontRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The fixed height of 48 fits the insets in paint: 8 pixels off the top and bottom leave 32,
    // or 16 for each of two text lines.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {320, 48};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The view uses one painter for all rows, so the pen, font and render hint set here must
        // be undone before the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = index.data(kSelectedRole).toBool();
        const bool hovered = option.state & QStyle::State_MouseOver;
        const QRectF rect = QRectF(option.rect).adjusted(0, 2, 0, -2);
        widgets::WorkspaceInspectorHoverSurface::paint(*painter, rect, selected, hovered ? 1 : 0);
        const QString name = index.data(kPostScriptNameRole).toString();
        QRect content = option.rect.adjusted(12, 8, -12, -8);
        painter->setPen(Palette::textPrimary());
        // Only the sample is drawn in the row's own face; the name uses the interface font, so it
        // stays readable for symbol fonts.
        painter->setFont(WorkspaceLabelFontFaces::font(name.toStdString(), 18));
        painter->drawText(QRect(content.left(), content.top(), 34, content.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Aa"));
        const int textLeft = content.left() + 34 + 12;
        // A current row gives up 24 pixels on the right: 16 for the checkmark and 8 of space
        // before it.
        const int textRight = content.right() - (selected ? 24 : 0);
        const QString secondary = index.data(kSecondaryRole).toString();
        QFont title = widgets::Typography::font(13, QFont::Medium);
        painter->setFont(title);
        // Without a second line the title takes the full height and so sits centred in the row.
        const QRect titleRect(textLeft, content.top(), textRight - textLeft,
                              secondary.isEmpty() ? content.height() : content.height() / 2);
        painter->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                            Qt::ElideRight, titleRect.width()));
        if (!secondary.isEmpty()) {
            painter->setFont(widgets::Typography::metadata());
            painter->setPen(Palette::textSecondary());
            const QRect second(textLeft, content.top() + content.height() / 2, titleRect.width(),
                               content.height() / 2);
            painter->drawText(
                second, Qt::AlignVCenter | Qt::AlignLeft,
                painter->fontMetrics().elidedText(secondary, Qt::ElideRight, second.width()));
        }
        if (selected) {
            const QIcon check =
                widgets::Icons::icon("checkmark", Palette::workspaceAccentEmphasis());
            check.paint(painter, QRect(content.right() - 16, content.center().y() - 8, 16, 16));
        }
        painter->restore();
    }
};

}  // namespace

// MARK: - Options

std::vector<WorkspaceLabelFontOption> WorkspaceLabelFontOption::options(
    const std::vector<std::string>& names) {
    std::vector<WorkspaceLabelFontOption> result;
    result.reserve(names.size());
    for (const auto& name : names) {
        // A name with no installed face still gets an option: it shows its PostScript name and has
        // an empty family, which refilter handles when it picks the second line.
        WorkspaceLabelFontOption option{name, name, {}};
        if (auto face = WorkspaceLabelFontFaces::face(name)) {
            option.displayName = face->displayName.empty() ? name : face->displayName;
            option.familyName = face->family;
        }
        result.push_back(std::move(option));
    }
    // Numeric mode compares digit runs as numbers, so "Font 2" comes before "Font 10". Case is
    // ignored, and names that compare equal are ordered by PostScript name, which keeps the order
    // independent of the input.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(result.begin(), result.end(), [&collator](const auto& a, const auto& b) {
        const int order = collator.compare(QString::fromStdString(a.displayName),
                                           QString::fromStdString(b.displayName));
        if (order != 0)
            return order < 0;
        return a.postScriptName < b.postScriptName;
    });
    return result;
}

std::vector<WorkspaceLabelFontOption> WorkspaceLabelFontOption::filtered(
    const std::vector<WorkspaceLabelFontOption>& options, const QString& query) {
    // A query of nothing but spaces counts as no query and returns every option.
    const QString needle = folded(query.trimmed());
    if (needle.isEmpty())
        return options;
    std::vector<WorkspaceLabelFontOption> result;
    for (const auto& option : options)
        for (const auto* name : {&option.displayName, &option.familyName, &option.postScriptName})
            if (folded(QString::fromStdString(*name)).contains(needle)) {
                result.push_back(option);
                // One matching name is enough; without the break an option matching by both
                // display name and family would be listed twice.
                break;
            }
    return result;
}

// MARK: - Picker

WorkspaceLabelFontPicker::WorkspaceLabelFontPicker(WorkspaceLabelsModel& model,
                                                   scene::SceneDirectionalLabelSlot slot,
                                                   std::vector<WorkspaceLabelFontOption> options,
                                                   QWidget* parent)
    : QAbstractButton(parent),
      model_(model),
      slot_(slot),
      options_(std::move(options)),
      hover_(new widgets::WorkspaceInspectorHoverState(this)) {
    setFixedHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    widgets::Localization::shared().track(this, [this] {
        setToolTip(localized("workspace.inspector.help.labelFont"));
        setAccessibleName(localized("workspace.labels.font"));
    });
    // The button toggles: a click opens the popup when it is closed and closes it when it is open.
    connect(this, &QAbstractButton::clicked, this, [this] { setPresentsFonts(!presentsFonts()); });
    // The model can change the slot's font without this picker, so both the accessible description
    // and the drawn name are refreshed from the model here.
    connect(&model_, &WorkspaceLabelsModel::changed, this, [this] {
        setAccessibleDescription(currentDisplayName());
        update();
    });
    setAccessibleDescription(currentDisplayName());
}

// The filter comes off first: destroying a visible popup hides it, and that Hide event would
// otherwise reach eventFilter while the picker is being torn down.
WorkspaceLabelFontPicker::~WorkspaceLabelFontPicker() {
    if (browser_) {
        browser_->removeEventFilter(this);
        delete browser_;
    }
}

std::string WorkspaceLabelFontPicker::currentFontName() const {
    return model_.settings().style(slot_).fontPostScriptName;
}

// A font that is not among the options, such as one that is not offered on this machine, shows its
// stored PostScript name.
QString WorkspaceLabelFontPicker::currentDisplayName() const {
    const std::string current = currentFontName();
    for (const auto& option : options_)
        if (option.postScriptName == current)
            return QString::fromStdString(option.displayName);
    return QString::fromStdString(current);
}

QSize WorkspaceLabelFontPicker::sizeHint() const {
    return {180, 34};
}

void WorkspaceLabelFontPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    widgets::WorkspaceInspectorHoverSurface::paint(painter, QRectF(rect()), presentsFonts(),
                                                   hover_->progress());
    const QRect content = rect().adjusted(12, 0, -12, 0);
    painter.setPen(Palette::textPrimary());
    painter.setFont(WorkspaceLabelFontFaces::font(currentFontName(), 13));
    painter.drawText(QRect(content.left(), 0, 24, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Aa"));
    const QIcon chevron = widgets::Icons::icon("chevron.up.chevron.down", Palette::textSecondary());
    chevron.paint(&painter, QRect(content.right() - 12, height() / 2 - 6, 12, 12));
    painter.setFont(widgets::Typography::font(13, QFont::Medium));
    // 32 skips the 24-pixel sample and an 8-pixel gap; 20 keeps room for the 12-pixel chevron and
    // its gap. At a width of 180 the content is 156 wide, which leaves 104 for the name before it
    // is elided.
    const QRect name(content.left() + 32, 0, content.width() - 32 - 20, height());
    painter.drawText(
        name, Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(currentDisplayName(), Qt::ElideRight, name.width()));
}

// Opens or closes the popup, and does nothing when it is already in the state asked for. Opening
// builds all widgets anew, so no query or scroll position carries over from the last time.
void WorkspaceLabelFontPicker::setPresentsFonts(bool presents) {
    if (presents == presentsFonts())
        return;
    if (!presents) {
        // The members are cleared and the filter removed before close, because close sends a Hide
        // event and the Hide branch of eventFilter would otherwise run the same teardown a second
        // time.
        QFrame* browser = browser_;
        browser_ = nullptr;
        search_ = nullptr;
        list_ = nullptr;
        empty_ = nullptr;
        shown_.clear();
        browser->removeEventFilter(this);
        browser->close();
        // Deletion waits for the event loop, since this can run inside the popup's own event
        // handling: from a row's click through choose, or from Escape through eventFilter.
        browser->deleteLater();
        update();
        return;
    }
    // The picker is the parent and owns the frame, but the Popup flag makes it a window of its own
    // that Qt closes on a click outside; eventFilter learns of that through Hide.
    auto* browser = new QFrame(this, Qt::Popup);
    browser->setObjectName("workspace.labels.fontBrowser");
    browser->setAutoFillBackground(true);
    widgets::applyWorkspacePopupLook(*browser);
    // A panel the person searches and chooses in: a reader lists it as a dialog.
    widgets::markAccessiblePopupWindow(browser);
    new widgets::OverlayModality(*browser);
    browser->setFixedSize(360, 420);
    auto* layout = new QVBoxLayout(browser);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(browser);
    widgets::markAccessibleHeading(title);
    title->setText(localized("workspace.labels.font"));
    title->setFont(widgets::Typography::inspectorGroupTitle());
    layout->addWidget(title);
    search_ = new QLineEdit(browser);
    search_->setPlaceholderText(localized("workspace.labels.fontSearch"));
    search_->setAccessibleName(localized("workspace.labels.fontSearch"));
    search_->setClearButtonEnabled(true);
    layout->addWidget(search_);
    list_ = new QListWidget(browser);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Rows are cut with an ellipsis, never scrolled sideways.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setItemDelegate(new FontRowDelegate(list_));
    list_->viewport()->setAutoFillBackground(false);
    layout->addWidget(list_, 1);
    widgets::Localization::shared().track(browser, [browser, list = list_] {
        browser->setAccessibleName(localized("workspace.labels.font"));
        list->setAccessibleName(localized("workspace.labels.installedFonts"));
    });
    // The empty state: a magnifier over the text, both secondary, centred in the space left.
    empty_ = new QWidget(browser);
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel(empty_);
    emptyIcon->setPixmap(
        widgets::Icons::icon("text.magnifyingglass", Palette::textSecondary()).pixmap(24, 24));
    emptyIcon->setAlignment(Qt::AlignCenter);
    widgets::markAccessibleHidden(emptyIcon);
    emptyLayout->addWidget(emptyIcon);
    auto* emptyText = new QLabel(localized("workspace.labels.noMatchingFonts"), empty_);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyText->setFont(widgets::Typography::metadata());
    QPalette secondary = emptyText->palette();
    secondary.setColor(QPalette::WindowText, Palette::textSecondary());
    emptyText->setPalette(secondary);
    emptyLayout->addWidget(emptyText);
    empty_->setAccessibleName(emptyText->text());
    emptyLayout->addStretch(1);
    layout->addWidget(empty_, 1);
    connect(search_, &QLineEdit::textChanged, this, [this] { refilter(); });
    // The row is used only when shown_ holds the same name at that position. An item no longer in
    // the list has row -1, which becomes a huge unsigned number and fails the bounds check.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const std::string name = item->data(kPostScriptNameRole).toString().toStdString();
        const auto row = static_cast<std::size_t>(list_->row(item));
        if (row < shown_.size() && shown_[row].postScriptName == name)
            choose(shown_[row]);
    });
    browser->installEventFilter(this);
    browser_ = browser;
    // shown_ was emptied by the last closing, so the first refilter sees an empty list before it
    // and scrolls to the current font.
    filtered_ = false;
    refilter();
    browser->adjustSize();
    // The last argument is half the width difference: a button 180 wide under the 360-wide popup
    // gives 90.
    browser->move(WorkspaceLabelPopoverPlacement::below(
        *this, browser->size(), WorkspaceLabelPopoverPlacement::bounds(*this, true), 4,
        (browser->width() - width()) / 2));
    browser->show();
    // Focus goes to the search field, so the person can type at once.
    search_->setFocus();
    update();
}

// Rebuilds the list from the query, once on opening and then on every change of the search text.
// It returns early when no popup is open.
void WorkspaceLabelFontPicker::refilter() {
    if (!list_)
        return;
    // Read before shown_ is replaced: it tells whether the list had no rows until now, either
    // because the popup is just opening or because the last query matched nothing.
    const bool wasEmpty = shown_.empty();
    shown_ = WorkspaceLabelFontOption::filtered(options_, search_->text());
    const std::string current = currentFontName();
    list_->clear();
    // Rows are added in the order of shown_, so row n is shown_[n]; the click handler and
    // revealSelection both rely on that.
    for (const auto& option : shown_) {
        auto* item = new QListWidgetItem(QString::fromStdString(option.displayName), list_);
        // The second line is the family, or the PostScript name when the family is unknown, and is
        // left blank when it would repeat the title. "Example Bold" of family "Example" shows
        // "Example" below it; a face titled just "Example" shows nothing.
        const std::string& second =
            option.familyName.empty() ? option.postScriptName : option.familyName;
        item->setData(kPostScriptNameRole, QString::fromStdString(option.postScriptName));
        item->setData(kSecondaryRole,
                      second != option.displayName ? QString::fromStdString(second) : QString());
        item->setData(kSelectedRole, option.postScriptName == current);
        item->setData(Qt::AccessibleDescriptionRole, QString::fromStdString(option.postScriptName));
    }
    // Exactly one of the two is visible, and both have the same stretch, so the message takes the
    // space the list leaves.
    list_->setVisible(!shown_.empty());
    empty_->setVisible(shown_.empty());
    // Unfiltered, the list scrolls to the current font each time it comes on screen; filtered,
    // it starts at the first match.
    if (!search_->text().trimmed().isEmpty())
        list_->scrollToTop();
    else if (wasEmpty || filtered_)
        revealSelection();
    // Updated only after the scroll decision above, which needs the state of the previous query:
    // when "ab" is erased, filtered_ is still true there, so the list returns to the current font.
    // The delayed scroll in revealSelection then sees the new value.
    filtered_ = !search_->text().trimmed().isEmpty();
}

// Centres the current font's row, and leaves the list as it is when that font is not among the
// rows.
void WorkspaceLabelFontPicker::revealSelection() {
    // The first call comes before the popup is shown, so the scroll waits for the event loop. By
    // then the popup may be closed or replaced by a new one: the QPointer covers a deleted list,
    // and the comparison with list_ covers a list that is closed but not yet deleted.
    QPointer<QListWidget> list = list_;
    QTimer::singleShot(0, this, [this, list] {
        // A search typed meanwhile keeps its first match at the top.
        if (!list || list != list_ || filtered_)
            return;
        const std::string current = currentFontName();
        for (std::size_t row = 0; row < shown_.size(); ++row)
            if (shown_[row].postScriptName == current) {
                list->scrollToItem(list->item(static_cast<int>(row)),
                                   QAbstractItemView::PositionAtCenter);
                return;
            }
    });
}

// Names in row order; empty while the popup is closed.
std::vector<std::string> WorkspaceLabelFontPicker::shownFontNames() const {
    std::vector<std::string> names;
    for (const auto& option : shown_)
        names.push_back(option.postScriptName);
    return names;
}

// The option passed by the click handler is an element of shown_, which closing the popup clears,
// so it must not be read after setPresentsFonts(false); the name is copied up front.
void WorkspaceLabelFontPicker::choose(const WorkspaceLabelFontOption& option) {
    const auto slot = slot_;
    const std::string name = option.postScriptName;
    model_.applyEdit([slot, &name](scene::SceneDirectionalLabelSettings& settings) {
        // The slot's whole style is read, one field changed and the whole written back, so size,
        // colour and the other attributes stay as they were.
        auto style = settings.style(slot);
        style.fontPostScriptName = name;
        settings.setStyle(style, slot);
    });
    setPresentsFonts(false);
}

// Watches the popup for the two ways of closing that do not start in this class: Escape and a
// click outside.
bool WorkspaceLabelFontPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == browser_) {
        // A key press the focused child leaves unused travels up to the popup and arrives here;
        // returning true ends its handling.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            setPresentsFonts(false);
            return true;
        }
        // Dismissed by a click outside: the browser closes and the query is forgotten.
        if (event->type() == QEvent::Hide) {
            // Same teardown as in setPresentsFonts but without close, since the popup is already
            // hiding. It is still delivering this very event, so it is deleted later, and the base
            // class call below can still use it.
            QFrame* browser = browser_;
            browser_ = nullptr;
            search_ = nullptr;
            list_ = nullptr;
            empty_ = nullptr;
            shown_.clear();
            browser->removeEventFilter(this);
            browser->deleteLater();
            update();
        }
    }
    return QAbstractButton::eventFilter(watched, event);
}

}  // namespace mirel::workspace
