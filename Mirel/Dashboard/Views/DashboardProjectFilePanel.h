#pragma once

#include <QFileDialog>
#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace mirel::dashboard {

// The modal panel in which the user picks one project package (a ".mirel" folder) to open. A
// package is picked as one item: the panel lists folders, offers only project packages for
// choosing and does not let the user pick a file inside one.
namespace DashboardProjectFilePanel {

// Shows the panel over `owner` without a nested event loop and hands `done` the package picked,
// none when the user cancelled or confirmed without a package. `owner` gone meanwhile, the panel
// closes with it and `done` never runs. Main thread.
void chooseProject(QWidget& owner, std::function<void(std::optional<std::filesystem::path>)> done);

// The panel itself, configured (title, explanation, prompt, package-only choice); exposed so that
// tests can drive it.
QFileDialog* makePanel(QWidget* parent);
// Whether a chosen folder is a project package the panel accepts.
bool isProjectPackage(const std::filesystem::path& folder);

}  // namespace DashboardProjectFilePanel

}  // namespace mirel::dashboard
