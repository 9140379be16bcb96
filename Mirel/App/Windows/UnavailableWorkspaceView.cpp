/*
 * Lays out a symbol, a title, a description and a button as one centred column and runs the given
 * callback when the button is clicked. Fonts and colours are set once in the constructor, while
 * the texts are set only in retranslate(), which is registered with the localization tracker.
 */
#include "Mirel/App/Windows/UnavailableWorkspaceView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::app {

UnavailableWorkspaceView::UnavailableWorkspaceView(std::function<void()> returnToDashboard,
                                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("workspace.unavailable"));
    // A plain child QWidget does not paint a background of its own by default; with this flag it
    // is filled with the Window colour set below.
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, widgets::Palette::workspace());
    setPalette(surface);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    // This stretch and the equal one at the end share the spare height, which keeps the column
    // vertically centred.
    layout->addStretch(1);
    symbol_ = new QLabel(this);
    symbol_->setAlignment(Qt::AlignCenter);
    symbol_->setPixmap(
        widgets::Icons::icon("exclamationmark.triangle", widgets::Palette::textSecondary())
            .pixmap(40, 40));
    title_ = new QLabel(this);
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(widgets::Typography::panelTitle());
    // palette() gives a read-only reference, so a copy is changed and set back.
    QPalette primary = title_->palette();
    primary.setColor(QPalette::WindowText, widgets::Palette::textPrimary());
    title_->setPalette(primary);
    description_ = new QLabel(this);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    description_->setFont(widgets::Typography::supporting());
    QPalette secondary = description_->palette();
    secondary.setColor(QPalette::WindowText, widgets::Palette::textSecondary());
    description_->setPalette(secondary);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("workspace.returnToDashboard"));
    button_->setDefault(true);
    // The connection takes over the callback. It has to hold something callable, since it is not
    // tested before the click.
    connect(button_, &QPushButton::clicked, this, std::move(returnToDashboard));

    layout->addWidget(symbol_);
    layout->addWidget(title_);
    layout->addWidget(description_);
    layout->addSpacing(8);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // Registered last, because retranslate() uses the title, the description and the button
    // without a null test.
    widgets::Localization::shared().track(this, [this] { retranslate(); });
}

void UnavailableWorkspaceView::retranslate() {
    title_->setText(widgets::localized("workspace.openFailed"));
    description_->setText(widgets::localized("dashboard.error.projectNotFound"));
    button_->setText(widgets::localized("workspace.returnToDashboard"));
}

}  // namespace mirel::app
