#include "Mirel/Dashboard/Views/DashboardPage.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLayoutItem>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Views/DashboardAnimatedValue.h"
#include "Mirel/Dashboard/Views/DashboardStates.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::dashboard {

namespace {

// A picture of a state that is going away, drawn as it was taken: a disabled ancestor does not
// grey it again (as a label's pixmap would be, converted anew on every frame of the fade).
class DashboardLeavingPicture final : public QWidget {
public:
    DashboardLeavingPicture(QPixmap picture, QWidget* parent)
        : QWidget(parent), picture_(std::move(picture)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
};

// Out of the page at once, deleted once the event that may come from it has been handled.
void discard(QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

}  // namespace

DashboardCardContext DashboardPageEnvironment::cardContext() const {
    return {loader, account, catalog, &model.templates()};
}

DashboardPage::DashboardPage(const DashboardPageEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(24);
}

void DashboardPage::clearContent() {
    replacedLoadingState_ = false;
    for (int index = 0; index < column_->count(); ++index) {
        auto* loading =
            qobject_cast<DashboardCenteredLoadingState*>(column_->itemAt(index)->widget());
        if (loading != nullptr) {
            replacedLoadingState_ = true;
            fadeOut(loading);
        }
    }
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            discard(widget);
        } else if (QLayout* layout = item->layout()) {
            while (QLayoutItem* inner = layout->takeAt(0)) {
                if (QWidget* widget = inner->widget()) {
                    discard(widget);
                }
                delete inner;
            }
        }
        delete item;
    }
}

void DashboardPage::fadeOut(QWidget* leaving) {
    if (!leaving->isVisible() || leaving->size().isEmpty()) {
        return;
    }
    // A window that has not been exposed yet never showed the state: there is nothing to fade,
    // and taking its picture and drawing it through the fade would only delay the first frame.
    const QWindow* window = leaving->window()->windowHandle();
    if (window == nullptr || !window->isExposed()) {
        return;
    }
    // Nor does a state whose own fade-in has not begun to show it.
    if (const auto* fadingIn = qobject_cast<QGraphicsOpacityEffect*>(leaving->graphicsEffect());
        fadingIn != nullptr && fadingIn->opacity() <= 0) {
        return;
    }
    // A picture of the state stays over the page while it fades; it sits on the page's parent so
    // the content built after it does not cover it.
    QWidget* host = parentWidget() != nullptr ? parentWidget() : this;
    auto* picture = new DashboardLeavingPicture(leaving->grab(), host);
    picture->setObjectName(QStringLiteral("dashboard.loading.leaving"));
    // A picture of a state that is gone: no element for a reader.
    widgets::markAccessibleHidden(picture);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setGeometry(QRect(leaving->mapTo(host, QPoint(0, 0)), leaving->size()));
    auto* effect = new QGraphicsOpacityEffect(picture);
    effect->setOpacity(1);
    picture->setGraphicsEffect(effect);
    picture->show();
    picture->raise();
    auto* opacity = new DashboardAnimatedValue(DashboardAnimatedValue::kPageMilliseconds,
                                               QEasingCurve(QEasingCurve::InOutQuad), picture);
    opacity->setKeepsMotionWhenReduced(true);
    opacity->jumpTo(1);
    connect(opacity, &DashboardAnimatedValue::valueChanged, effect,
            &QGraphicsOpacityEffect::setOpacity);
    connect(opacity, &DashboardAnimatedValue::finished, picture, &QObject::deleteLater);
    opacity->animateTo(0);
}

}  // namespace mirel::dashboard
