#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace mirel::app {

class DashboardAccountModelAdapter;
class DashboardSheetOverlay;

// Shows the account's sign-in sheet over the dashboard window while the account model asks for
// it (the login presentation, or a project action waiting for a sign-in), and takes it away when
// the model stops asking. A build without an account service shows, in its place, the sheet that
// says no account service is configured. Dismissing the sheet with Escape closes it as its close
// button does. Main thread only.
class DashboardAccountSheetPresenter final : public QObject {
    Q_OBJECT
public:
    // `host` is the dashboard window's content, which the sheet covers; it owns the presenter.
    DashboardAccountSheetPresenter(DashboardAccountModelAdapter& account, QWidget& host);

    // The sheet shown now, if any (its card is the login sheet or the unavailable notice).
    DashboardSheetOverlay* sheet() const;

private:
    void update();
    void close();

    DashboardAccountModelAdapter& account_;
    QWidget& host_;
    QPointer<DashboardSheetOverlay> sheet_;
};

}  // namespace mirel::app
