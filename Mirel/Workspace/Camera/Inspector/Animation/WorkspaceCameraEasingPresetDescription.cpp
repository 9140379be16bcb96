/*
 * Shows the chosen easing preset as a card: a tile with its curve, or a symbol when there is no
 * preset, beside its name, description and optional family text. A new preset and a language
 * change both end in the same rebuild, which reads the stored preset and replaces the curve
 * widget. When a visible card changes preset, a picture of the old card is laid over it first and
 * fades while the new content already stands beneath.
 */
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraEasingPresetDescription.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <utility>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraEasingCurveIcon.h"
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraEasingPresets.h"

namespace mirel::workspace {

using widgets::Palette;

namespace {

// The 44 × 30 tile behind the curve or the custom symbol.
class CurveTile final : public QWidget {
public:
    explicit CurveTile(QWidget* parent) : QWidget(parent) { setFixedSize(44, 30); }
    void setCustom(bool custom) {
        custom_ = custom;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(widgets::withOpacity(Palette::elevatedPanel(), 0.72));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        // Only the symbol is painted here, centred by whole-number division: in the 44 × 30 tile
        // its 17 × 17 square starts at (13, 6). A preset's curve is a child widget drawn on top.
        if (custom_)
            widgets::Icons::icon(WorkspaceCameraEasingPresets::kCustomSymbol,
                                 Palette::textSecondary())
                .paint(&painter, QRect((width() - 17) / 2, (height() - 17) / 2, 17, 17));
    }

private:
    bool custom_ = false;
};

// The card as it was before another preset replaced it, fading out over the new one.
class LeavingCard final : public QWidget {
public:
    // Takes the card's size once, lets clicks through to the card, and starts its own fade from 1
    // to 0. It deletes itself when the animation finishes.
    LeavingCard(QPixmap picture, QWidget* card) : QWidget(card), picture_(std::move(picture)) {
        setObjectName(QStringLiteral("workspace.camera.easing.leavingCard"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(card->rect());
        opacity_ = new widgets::InteractionAnimation(1, this);
        connect(opacity_, &widgets::InteractionAnimation::valueChanged, this, [this] { update(); });
        connect(opacity_, &widgets::InteractionAnimation::finished, this, &QObject::deleteLater);
        // A child added to a parent that is already visible stays hidden until shown, and raising
        // it keeps the old picture above the new content.
        show();
        raise();
        opacity_->animateTo(0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(opacity_->value());
        painter.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    widgets::InteractionAnimation* opacity_ = nullptr;
};

QLabel* easingDescriptionLabel(const QFont& font, const QColor& colour, QWidget* parent) {
    auto* text = new QLabel(parent);
    text->setFont(font);
    text->setWordWrap(true);
    // The HexArgb form keeps the colour's alpha in the style sheet.
    text->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
    return text;
}

}  // namespace

WorkspaceCameraEasingPresetDescription::WorkspaceCameraEasingPresetDescription(QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    preview_ = new CurveTile(this);
    row->addWidget(preview_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    name_ = easingDescriptionLabel(widgets::Typography::inspectorFieldLabel(),
                                   Palette::textPrimary(), this);
    description_ =
        easingDescriptionLabel(widgets::Typography::metadata(), Palette::textSecondary(), this);
    family_ = easingDescriptionLabel(widgets::Typography::font(widgets::TextStyle::caption2),
                                     Palette::textSecondary(), this);
    texts->addWidget(name_);
    texts->addWidget(description_);
    texts->addWidget(family_);
    row->addLayout(texts, 1);
    widgets::Localization::shared().track(this, [this] { rebuild(); });
}

void WorkspaceCameraEasingPresetDescription::setPreset(
    std::optional<scene::SceneCameraAnimationEasingPreset> preset) {
    // An equal preset is skipped only when its curve exists or there is none to draw; otherwise
    // the card is still rebuilt.
    if (preset == preset_ && (curve_ != nullptr || !preset))
        return;
    // Another preset replaces the card: the old one fades out over it (at once with reduced
    // motion).
    const bool replaces = preset != preset_ && isVisible() && !widgets::Motion::isReduced();
    // The order matters: the old overlay is a child of this card and would be grabbed into the new
    // picture if it were still there, and the grab must come before the rebuild changes the
    // content.
    if (replaces) {
        delete leaving_.data();  // a fade still running gives way to the new one
        const QPixmap picture = grab();
        leaving_ = new LeavingCard(picture, this);
    }
    preset_ = preset;
    rebuild();
}

// True from the start of a fade until its overlay has been deleted.
bool WorkspaceCameraEasingPresetDescription::isReplacing() const {
    return !leaving_.isNull();
}

// Reads preset_, so setPreset stores the new value first.
void WorkspaceCameraEasingPresetDescription::rebuild() {
    delete curve_;
    curve_ = nullptr;
    // The cast holds because the constructor puts a CurveTile in preview_.
    static_cast<CurveTile*>(preview_)->setCustom(!preset_);
    if (preset_) {
        curve_ = new WorkspaceCameraEasingCurveIcon(*preset_, preview_);
        // Centres the 24 × 16 curve in the 44 × 30 tile: (44 − 24) / 2 = 10 and (30 − 16) / 2 = 7.
        curve_->setGeometry(10, 7, 24, 16);
        curve_->show();
    }
    name_->setText(widgets::localized(WorkspaceCameraEasingPresets::displayNameKey(preset_)));
    description_->setText(
        widgets::localized(WorkspaceCameraEasingPresets::descriptionKey(preset_)));
    const std::optional<std::string> family =
        WorkspaceCameraEasingPresets::familyDescriptionKey(preset_);
    family_->setText(family ? widgets::localized(*family) : QString());
    family_->setVisible(family.has_value());
}

QString WorkspaceCameraEasingPresetDescription::nameText() const {
    return name_->text();
}

QString WorkspaceCameraEasingPresetDescription::descriptionText() const {
    return description_->text();
}

QString WorkspaceCameraEasingPresetDescription::familyText() const {
    // Asks for the label's own hidden flag, not its visibility on screen, so the text is also
    // returned while the card itself is not shown.
    return family_->isHidden() ? QString() : family_->text();
}

bool WorkspaceCameraEasingPresetDescription::showsCustomSymbol() const {
    return curve_ == nullptr;
}

void WorkspaceCameraEasingPresetDescription::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(widgets::withOpacity(Palette::separator(), 0.42), 0.5));
    painter.setBrush(widgets::withOpacity(Palette::control(), 0.48));
    // Insetting by 0.25, half the 0.5 pen width, keeps the whole outline inside the widget instead
    // of clipping its outer half.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
}

}  // namespace mirel::workspace
