#pragma once

#include <vector>

#include "Mirel/Dashboard/Content/DashboardContentWarning.h"

namespace mirel::dashboard {

// What a dashboard catalog answers: its items in order and the warnings about what it left out.
// No items with warnings is a normal answer.
template <typename Item>
struct DashboardCatalogSnapshot {
    std::vector<Item> items;
    std::vector<DashboardContentWarning> warnings;

    friend bool operator==(const DashboardCatalogSnapshot&,
                           const DashboardCatalogSnapshot&) = default;
};

}  // namespace mirel::dashboard
