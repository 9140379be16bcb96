/*
 * Builds an inspector header from a title row, with an optional symbol, and a wrapped description
 * under it, and keeps both in step with the interface language and the header's place in the
 * widget tree. A language change, new keys through setTexts, and a changed title font found by
 * updateLevel all end in updateTexts. That method resolves the stored keys again and refreshes the
 * labels, the symbol and the accessible texts together. The description goes through a label that
 * caches its wrapped heights, so its text must be set with setDescription.
 */
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"

namespace mirel::widgets {

namespace {

constexpr qreal kDescriptionPixelSize = 11;
constexpr qreal kDescriptionOpacity = 0.74;
constexpr int kDescriptionExtraLineSpacing = 2;

// The description: a word-wrapped rich-text label, which lays its text out anew for every height
// it is asked (each layout pass asks it several times, for the same few widths). It remembers
// the heights of the last widths asked until its text, font or style changes.
class InspectorDescriptionLabel final : public QLabel {
public:
    using QLabel::QLabel;

    void setDescription(const QString& text) {
        // Unchanged text leaves early, so refreshing the header for another reason keeps the
        // measured heights.
        if (text == this->text()) {
            return;
        }
        // Emptied before the text changes, so that no height of the old text can answer a query
        // the change sets off.
        heights_.clear();
        setText(text);
    }

    int heightForWidth(int width) const override {
        for (const auto& [known, height] : heights_) {
            if (known == width) {
                return height;
            }
        }
        const int height = QLabel::heightForWidth(width);
        // Entries leave in the order they were measured, and a hit does not move one back: a ninth
        // distinct width drops the first one stored, even if that was just asked for.
        if (heights_.size() == kRememberedWidths) {
            heights_.erase(heights_.begin());
        }
        heights_.emplace_back(width, height);
        return height;
    }

protected:
    void changeEvent(QEvent* event) override {
        // Contents margins take room from the wrapping width, so a change to them makes the stored
        // heights wrong just as a new font does.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::ContentsRectChange) {
            heights_.clear();
        }
        QLabel::changeEvent(event);
    }

private:
    static constexpr std::size_t kRememberedWidths = 8;
    // Pairs of width and height, oldest first; mutable because the const heightForWidth fills it.
    mutable std::vector<std::pair<int, int>> heights_;
};

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    // Without a colour group this sets the active, inactive and disabled colours alike, so a
    // disabled label keeps the same text colour.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

WorkspaceInspectorTitleDescription::WorkspaceInspectorTitleDescription(
    std::string titleKey, std::string descriptionKey, std::string symbolName,
    const QFont& titleFont, const QColor& titleColor, QWidget* parent)
    : QWidget(parent),
      titleKey_(std::move(titleKey)),
      descriptionKey_(std::move(descriptionKey)),
      symbolName_(std::move(symbolName)),
      titleFont_(titleFont),
      titleColor_(titleColor) {
    // Title and description are one element for assistive technologies.
    installWidgetsAccessibility();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    symbol_ = new QLabel(this);
    symbol_->setAccessibleName(QString());
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(titleFont_);
    setTextColour(title_, titleColor_);
    titleRow->addWidget(symbol_);
    titleRow->addWidget(title_, 1);
    layout->addLayout(titleRow);

    description_ = new InspectorDescriptionLabel(this);
    description_->setTextFormat(Qt::RichText);
    description_->setWordWrap(true);
    description_->setFont(Typography::font(kDescriptionPixelSize));
    setTextColour(description_, withOpacity(Palette::textSecondary(), kDescriptionOpacity));
    layout->addWidget(description_);

    Localization::shared().track(this, [this] { updateTexts(); });
    updateLevel();
}

QFont WorkspaceInspectorTitleDescription::effectiveTitleFont() const {
    return WorkspaceInspectorChildGroup::isChildLevel(this) ? Typography::inspectorChildTitle()
                                                            : titleFont_;
}

bool WorkspaceInspectorTitleDescription::showsSymbol() const {
    // Reads the explicit hide or show made in updateTexts; isVisible would also be false whenever
    // an ancestor is not shown.
    return !symbol_->isHidden();
}

bool WorkspaceInspectorTitleDescription::event(QEvent* event) {
    // The level comes from the nearest child group among the ancestors, so it is read again
    // whenever the header is put somewhere else.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish ||
        event->type() == QEvent::Show)
        updateLevel();
    return QWidget::event(event);
}

void WorkspaceInspectorTitleDescription::updateLevel() {
    const QFont font = effectiveTitleFont();
    // Show and polish events come repeatedly, so the texts are redone only when the font differs.
    // They are redone at all because the symbol is sized from the title font.
    if (title_->font() != font) {
        title_->setFont(font);
        updateTexts();
    }
}

void WorkspaceInspectorTitleDescription::setTexts(std::string titleKey, std::string descriptionKey,
                                                  std::string symbolName) {
    titleKey_ = std::move(titleKey);
    descriptionKey_ = std::move(descriptionKey);
    symbolName_ = std::move(symbolName);
    updateTexts();
}

void WorkspaceInspectorTitleDescription::updateTexts() {
    const QString title = localized(titleKey_);
    const QString description = localized(descriptionKey_);
    title_->setText(title);
    // Two points of extra spacing between the description's lines.
    const int lineHeight =
        QFontMetrics(description_->font()).lineSpacing() + kDescriptionExtraLineSpacing;
    // The cast reaches setDescription, as QLabel's own setText would leave old heights in the
    // cache. A line spacing of 13 gives "line-height:15px". The description is escaped, so "<"
    // shows as typed, and is filled in last, so a "%1" inside it is not taken for a placeholder.
    static_cast<InspectorDescriptionLabel*>(description_)
        ->setDescription(QStringLiteral("<div style=\"line-height:%1px\">%2</div>")
                             .arg(lineHeight)
                             .arg(description.toHtmlEscaped()));
    if (symbolName_.empty()) {
        symbol_->hide();
    } else {
        // The symbol is a square as high as a line of the title: a height of 16 at a pixel ratio
        // of 2 asks for 32 by 32 device pixels.
        const int size = QFontMetrics(effectiveTitleFont()).height();
        symbol_->setPixmap(
            Icons::icon(symbolName_, titleColor_).pixmap(QSize(size, size), devicePixelRatioF()));
        symbol_->show();
    }
    // The plain description is given here, not the label's HTML, so no markup reaches a screen
    // reader.
    setAccessibleName(title);
    setAccessibleDescription(description);
}

}  // namespace mirel::widgets
