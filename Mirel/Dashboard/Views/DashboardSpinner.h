#pragma once

#include "Mirel/Widgets/ActivitySpinner.h"

namespace mirel::dashboard {

// The dashboard's small indeterminate spinner: the shared spinner in the dashboard's border and
// secondary-text colours.
class DashboardSpinner final : public widgets::ActivitySpinner {
public:
    explicit DashboardSpinner(int diameter, QWidget* parent = nullptr);
};

}  // namespace mirel::dashboard
