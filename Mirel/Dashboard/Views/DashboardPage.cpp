#include "Mirel/Dashboard/Views/DashboardPage.h"

#include <QLayoutItem>
#include <QVBoxLayout>

#include "Mirel/Dashboard/DashboardViewModel.h"

namespace mirel::dashboard {

namespace {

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

}  // namespace mirel::dashboard
