/*
 * Keeps at most one sheet in step with the account state. Both signals lead to update, which
 * derives from the current state whether a sheet is due and then creates or removes it. Closing
 * works the other way round: close only tells the account side, and the sheet goes when the
 * resulting change reaches update.
 */
#include "Mirel/App/Windows/DashboardAccountSheetPresenter.h"

#include <QLineEdit>
#include <QWidget>

#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Views/DashboardLoginSheet.h"
#include "Mirel/App/Windows/AccountServiceUnavailableSheet.h"
#include "Mirel/App/Windows/DashboardAccountModelAdapter.h"
#include "Mirel/App/Windows/DashboardSheetOverlay.h"

namespace mirel::app {

DashboardAccountSheetPresenter::DashboardAccountSheetPresenter(
    DashboardAccountModelAdapter& account, QWidget& host)
    : QObject(&host), account_(account), host_(host) {
    connect(&account_, &DashboardAccountGate::presentedSheetChanged, this,
            &DashboardAccountSheetPresenter::update);
    connect(&account_, &DashboardAccountGate::authenticationChanged, this,
            &DashboardAccountSheetPresenter::update);
    // Shows a sheet that was already asked for before the presenter existed.
    update();
}

DashboardSheetOverlay* DashboardAccountSheetPresenter::sheet() const {
    return sheet_.data();
}

void DashboardAccountSheetPresenter::update() {
    const std::optional<DashboardAccountPresentation> presented = account_.presentedSheet();
    // A waiting project action needs the sheet only while project actions are not allowed, which
    // is why a change of sign-in state also runs update.
    const bool asksForSignIn = presented == DashboardAccountPresentation::login ||
                               (presented == DashboardAccountPresentation::projectAction &&
                                !account_.allowsProjectActions());
    if (!asksForSignIn) {
        if (sheet_) {
            sheet_->hide();
            // Deletion is deferred because update can run inside a signal sent by the sheet or its
            // card. Clearing the pointer makes sheet() answer none at once.
            sheet_->deleteLater();
            sheet_.clear();
        }
        return;
    }
    // A sheet already on screen is kept, so repeated signals do not discard what was typed into
    // it.
    if (sheet_) {
        return;
    }
    QWidget* card = nullptr;
    QWidget* focus = nullptr;
    if (account_.isServiceConfigured()) {
        auto* login = new account::DashboardLoginSheet(account_.model());
        // The code when one was sent and is still waiting, else the address.
        focus = account_.model().verificationChallenge() ? login->codeField() : login->emailField();
        card = login;
    } else {
        auto* notice = new AccountServiceUnavailableSheet;
        connect(notice, &AccountServiceUnavailableSheet::closeRequested, this,
                &DashboardAccountSheetPresenter::close);
        card = notice;
    }
    // The card was made without a parent; the overlay takes it as its child, and so deletes it
    // along with itself.
    sheet_ = new DashboardSheetOverlay(card, host_);
    if (focus != nullptr) {
        sheet_->setInitialFocus(focus);
    }
    connect(sheet_, &DashboardSheetOverlay::dismissRequested, this,
            &DashboardAccountSheetPresenter::close);
}

void DashboardAccountSheetPresenter::close() {
    if (account_.isServiceConfigured()) {
        // Signed out this abandons the sign-in; signed in it shows what waited for it.
        account_.model().loginSheetClosed();
    } else {
        account_.setPresentedSheet(std::nullopt);
    }
}

}  // namespace mirel::app
