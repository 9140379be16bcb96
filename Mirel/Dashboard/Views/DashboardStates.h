#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "Mirel/Dashboard/Views/DashboardDestination.h"

class QPushButton;

namespace mirel::dashboard {

// The page area while it loads: a spinner and "Loading…", centred, at least 520 points high.
class DashboardCenteredLoadingState final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardCenteredLoadingState(QWidget* parent = nullptr);

protected:
    // The first show fades in, unless it takes the place of the page's previous loading state.
    void showEvent(QShowEvent* event) override;

private:
    bool presented_ = false;
};

// A one-line card for a section that failed, is empty or still loads: a symbol tile (a spinner
// while `showsProgress`), the title and description (string-table keys) and a Retry button when
// a retry is given.
class DashboardCompactState final : public QWidget {
    Q_OBJECT
public:
    DashboardCompactState(const std::string& systemImage, const char* titleKey,
                          const char* descriptionKey, bool showsProgress,
                          std::function<void()> retry, QWidget* parent = nullptr);

    QPushButton* retryButton() const { return retry_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* retry_ = nullptr;
};

// A large centred message for a whole page: a symbol tile, a headline and an explanation, and up
// to two buttons (each shown only with both its title and its action).
class DashboardLargeState final : public QWidget {
    Q_OBJECT
public:
    struct Button {
        QString title;
        std::function<void()> action;
    };

    DashboardLargeState(const std::string& systemImage, const QString& title,
                        const QString& description, std::optional<Button> primary,
                        std::optional<Button> secondary, QWidget* parent = nullptr);

    QPushButton* primaryButton() const { return primary_; }
    QPushButton* secondaryButton() const { return secondary_; }
    QString title() const { return title_; }

private:
    QString title_;
    QPushButton* primary_ = nullptr;
    QPushButton* secondary_ = nullptr;
};

// The large state of a search that matched nothing in a destination, with "Clear Search".
DashboardLargeState* makeSearchEmptyState(DashboardDestination scope, const QString& query,
                                          std::function<void()> clearSearch,
                                          QWidget* parent = nullptr);

// The black filled button of a page state's primary action, and the white outlined one of
// secondary page actions.
void applyBlackButtonStyle(QPushButton& button);
void applyBorderedButtonStyle(QPushButton& button);
// The desktop's own bordered push button (a light control fill that darkens while held) on a
// rounded rectangle of `radius`, with the dashboard hover tint on the same shape: the compact
// state's Retry (radius 7) and the large state's secondary button (radius 9).
void applyPlatformBorderedButtonStyle(QPushButton& button, int radius);

}  // namespace mirel::dashboard
