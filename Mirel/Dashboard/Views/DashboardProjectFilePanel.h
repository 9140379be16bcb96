#pragma once

#include <QFileDialog>
#include <filesystem>
#include <optional>

class QWidget;

namespace mirel::dashboard {

// The modal panel in which the user picks one project package (a ".mirel" folder) to open. A
// package is picked as one item: the panel lists folders, offers only project packages for
// choosing and does not let the user pick a file inside one.
namespace DashboardProjectFilePanel {

// Main thread; none when the user cancelled or confirmed without a package.
std::optional<std::filesystem::path> chooseProject(QWidget* parent);

// The panel itself, configured (title, explanation, prompt, package-only choice); exposed so that
// tests can drive it.
QFileDialog* makePanel(QWidget* parent);
// Whether a chosen folder is a project package the panel accepts.
bool isProjectPackage(const std::filesystem::path& folder);

}  // namespace DashboardProjectFilePanel

}  // namespace mirel::dashboard
