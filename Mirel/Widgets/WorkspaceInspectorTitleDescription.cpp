#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"

namespace mirel::widgets {

namespace {

constexpr qreal kDescriptionPixelSize = 11;
constexpr qreal kDescriptionOpacity = 0.74;
constexpr int kDescriptionExtraLineSpacing = 2;

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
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

    description_ = new QLabel(this);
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
    description_->setText(QStringLiteral("<div style=\"line-height:%1px\">%2</div>")
                              .arg(lineHeight)
                              .arg(description.toHtmlEscaped()));
    description_->setTextFormat(Qt::RichText);
    if (symbolName_.empty()) {
        symbol_->hide();
    } else {
        const int size = QFontMetrics(effectiveTitleFont()).height();
        symbol_->setPixmap(
            Icons::icon(symbolName_, titleColor_).pixmap(QSize(size, size), devicePixelRatioF()));
        symbol_->show();
    }
    setAccessibleName(title);
    setAccessibleDescription(description);
}

}  // namespace mirel::widgets
