#include "Mirel/Account/Views/DashboardLoginComponents.h"

#include <QPainter>
#include <QPainterPath>

#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::account {

using widgets::Palette;

std::string_view loginPhaseSubtitleKey(DashboardLoginPhase phase) {
    switch (phase) {
        case DashboardLoginPhase::requestCode:
            return "account.login.subtitle.requestCode";
        case DashboardLoginPhase::editingEmail:
            return "account.login.subtitle.editingEmail";
        case DashboardLoginPhase::codeSent:
            return "account.login.subtitle.codeSent";
        case DashboardLoginPhase::enteringCode:
            return "account.login.subtitle.enteringCode";
        case DashboardLoginPhase::verifying:
            return "account.login.subtitle.verifying";
        case DashboardLoginPhase::invalid:
            return "account.login.subtitle.invalid";
        case DashboardLoginPhase::expired:
            return "account.login.subtitle.expired";
    }
    return {};
}

std::string_view loginPhaseNoteKey(DashboardLoginPhase phase) {
    switch (phase) {
        case DashboardLoginPhase::requestCode:
            return "account.login.note.requestCode";
        case DashboardLoginPhase::editingEmail:
            return "account.login.note.editingEmail";
        case DashboardLoginPhase::codeSent:
            return "account.login.note.codeSent";
        case DashboardLoginPhase::enteringCode:
            return "account.login.note.enteringCode";
        case DashboardLoginPhase::verifying:
            return "account.login.note.verifying";
        case DashboardLoginPhase::invalid:
            return "account.login.note.invalid";
        case DashboardLoginPhase::expired:
            return "account.login.note.expired";
    }
    return {};
}

DashboardLoginCodeField::DashboardLoginCodeField(QWidget* parent) : QWidget(parent) {
    setFixedHeight(52);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize DashboardLoginCodeField::sizeHint() const {
    return {6 * 52 + 5 * 10, 52};
}

void DashboardLoginCodeField::setState(const QString& code, DashboardLoginPhase phase,
                                       bool isFocused) {
    if (code_ == code && phase_ == phase && isFocused_ == isFocused) {
        return;
    }
    code_ = code;
    phase_ = phase;
    isFocused_ = isFocused;
    update();
}

int DashboardLoginCodeField::activeBox() const {
    if (isFocused_ && phase_ == DashboardLoginPhase::enteringCode && code_.size() <= 5) {
        return static_cast<int>(code_.size());
    }
    return -1;
}

void DashboardLoginCodeField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(widgets::Typography::font(16, QFont::Medium));
    const bool invalid = phase_ == DashboardLoginPhase::invalid;
    const bool expired = phase_ == DashboardLoginPhase::expired;
    const qreal spacing = 10;
    const qreal boxWidth = (width() - 5 * spacing) / 6;
    const int active = activeBox();
    for (int index = 0; index < 6; ++index) {
        const bool filled = index < code_.size();
        const bool isActive = index == active;
        const qreal lineWidth = isActive ? 2 : 1;
        const QRectF box(index * (boxWidth + spacing), 0, boxWidth, height());
        const QRectF inner =
            box.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
        QPainterPath path;
        path.addRoundedRect(inner, 10, 10);
        painter.fillPath(path, invalid   ? Palette::dashboardDangerSoft()
                               : expired ? Palette::dashboardHighlight()
                                         : QColor(Qt::white));
        const QColor border = invalid    ? Palette::dashboardDanger()
                              : isActive ? Palette::dashboardTextPrimary()
                                         : Palette::dashboardBorder();
        painter.setPen(QPen(border, lineWidth));
        painter.drawPath(path);
        QColor text;
        if (filled) {
            text = invalid   ? Palette::dashboardDanger()
                   : expired ? Palette::dashboardTextTertiary()
                             : Palette::dashboardTextPrimary();
        } else {
            text = expired   ? Palette::dashboardTextTertiary()
                   : invalid ? Palette::dashboardDanger()
                             : Palette::dashboardPlaceholderText();
        }
        painter.setPen(text);
        painter.drawText(box, Qt::AlignCenter,
                         filled ? QString(code_.at(index)) : QStringLiteral("\u2014"));
    }
}

}  // namespace mirel::account
