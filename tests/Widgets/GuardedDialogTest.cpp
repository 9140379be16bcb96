#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <optional>

#include "Mirel/Widgets/GuardedDialog.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// A dialog opened over a view that an outside write disables meanwhile (a save or an import
// running) stays usable: the person can still close it, and its result reaches the view; the
// view going closes it with no result.
TEST(GuardedDialogTest, TheDialogStaysUsableWhileItsViewIsDisabledAndGoesWithIt) {
    testing::ensureWidgetsTestApplication();
    auto window = std::make_unique<QWidget>();
    auto* view = new QWidget(window.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    std::optional<int> result;
    QPointer<QDialog> dialog = new QDialog;
    openGuardedDialog(*view, *dialog, [&](int finished) { result = finished; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    EXPECT_EQ(shownGuardedDialog(*view), dialog.data());

    view->setEnabled(false);
    EXPECT_TRUE(dialog->isEnabled()) << "the person could not close the dialog";
    view->setEnabled(true);
    EXPECT_TRUE(dialog->isEnabled());
    QTest::keyClick(dialog.data(), Qt::Key_Escape);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));

    result.reset();
    dialog = new QDialog;
    openGuardedDialog(*view, *dialog, [&](int finished) { result = finished; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    window.reset();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_FALSE(result.has_value()) << "a result reached a view that went";
}

}  // namespace
}  // namespace mirel::widgets
