/*
 * Builds the support page on first use as a child of the content widget, then hides and shows that
 * same page. present() lays it over the content and gives it the current account, the page's own
 * signals lead back to dismiss(), and accountChanged() updates or hides it. An event filter on the
 * content widget, which also owns the presenter, keeps the page's size in step.
 */
#include "Mirel/App/Windows/DashboardSupportPagePresenter.h"

#include <QEvent>
#include <QWidget>

#include "Mirel/SupportChat/Models/DashboardSupportModel.h"
#include "Mirel/SupportChat/Views/DashboardSupportPage.h"

namespace mirel::app {

DashboardSupportPagePresenter::DashboardSupportPagePresenter(Environment environment,
                                                             QWidget& content)
    : QObject(&content), environment_(std::move(environment)), content_(content) {
    content_.installEventFilter(this);
}

void DashboardSupportPagePresenter::present() {
    // An unset isSignedIn leaves the gate open; accountID has no such check and must be set.
    if (environment_.isSignedIn && !environment_.isSignedIn()) {
        return;
    }
    if (!page_) {
        page_ = new supportchat::DashboardSupportPage(environment_.model, environment_.accountID(),
                                                      &content_);
        connect(page_, &supportchat::DashboardSupportPage::closeRequested, this,
                [this] { dismiss(); });
        connect(page_, &supportchat::DashboardSupportPage::loginRequested, this, [this] {
            dismiss();
            environment_.presentLogin();
        });
    }
    // A page kept from an earlier showing may hold an old account, since accountChanged() returns
    // on sign-out before updating it.
    page_->setAccountID(environment_.accountID());
    page_->setGeometry(content_.rect());
    page_->raise();
    page_->show();
    page_->setFocus();
}

void DashboardSupportPagePresenter::dismiss() {
    if (page_) {
        page_->hide();
    }
}

supportchat::DashboardSupportPage* DashboardSupportPagePresenter::page() const {
    return page_.data();
}

bool DashboardSupportPagePresenter::isPresented() const {
    return page_ && page_->isVisible();
}

void DashboardSupportPagePresenter::accountChanged() {
    if (environment_.isSignedIn && !environment_.isSignedIn()) {
        dismiss();
        return;
    }
    if (page_) {
        page_->setAccountID(environment_.accountID());
    }
}

bool DashboardSupportPagePresenter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &content_ && event->type() == QEvent::Resize && page_) {
        page_->setGeometry(content_.rect());
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace mirel::app
