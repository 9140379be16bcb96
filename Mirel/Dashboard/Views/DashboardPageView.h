#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "Mirel/Dashboard/Views/DashboardPage.h"

class QScrollArea;

namespace mirel::dashboard {

class DashboardCard;

// The page host of the detail pane: the page of the selected destination (home, device library,
// template library, project library) or, for a non-blank query outside the home page, the search
// results of that destination, in one vertical scroll area. The page is built anew when the
// destination changes (its filters start again) and refreshed in place when a model it shows
// changes.
class DashboardPageView final : public QWidget {
    Q_OBJECT
public:
    DashboardPageView(DashboardPageEnvironment environment, QWidget* parent = nullptr);

    void setDestination(DashboardDestination destination);
    DashboardDestination destination() const { return destination_; }
    // A trimmed, non-blank query shows the search results of the destination.
    void setSearchQuery(const QString& query);
    // Whether the destination offers search now (not home; projects only with projects).
    bool showsSearch() const;
    // The search field's placeholder for the destination ("Search 12 templates").
    QString searchPlaceholder() const;
    // The heading, description and action above the page; null where the page has none (home,
    // and projects while the library is empty).
    QWidget* intro() const { return intro_; }

    DashboardPage* page() const { return page_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The cards shown now, in order (tests and screenshots address them).
    std::vector<DashboardCard*> cards() const;

    void rebuild();

Q_SIGNALS:
    // After each rebuild or refresh: whether search is offered may have changed.
    void contentChanged();

private:
    void queueRefresh();
    void refresh();
    // Refreshes only when the change shows: a page reads the model's phase only for an empty
    // list, so a reload's passage through loading while both lists are filled changes nothing.
    void phaseChanged();
    bool showsResults() const;
    // A new destination's page fades in while rising a few points (280 ms, ease-in-out); with
    // reduced motion it only fades.
    void presentTransition(QWidget* frame);
    void updateIntro();
    // Names the page and its frames for a reader by the page's title.
    void nameForReader();

    DashboardPageEnvironment environment_;
    DashboardDestination destination_ = DashboardDestination::home;
    QString query_;
    bool pageShowsResults_ = false;
    QScrollArea* scroll_ = nullptr;
    DashboardPage* page_ = nullptr;
    class QVBoxLayout* frameLayout_ = nullptr;
    QWidget* intro_ = nullptr;
    bool refreshQueued_ = false;
    // The model's phase as the shown page read it (see `phaseChanged`), encoded; none while both
    // lists are filled and the page shows no phase.
    std::optional<int> shownPhase_;
    std::optional<DashboardDestination> shownDestination_;
};

}  // namespace mirel::dashboard
