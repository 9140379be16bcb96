/*
 * Converts the label style to and from the text kept in QSettings, using one table for both
 * directions so that a saved choice reads back as the same style. The name is stored, not the
 * enumerator's number, so renaming an entry makes choices saved earlier load as icon only.
 */
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarLabelStyle.h"

#include <QSettings>
#include <QString>
#include <array>
#include <utility>

namespace mirel::workspace {

namespace {

using Style = WorkspaceToolbarLabelStyle;

// Entries must stay in enumerator order because toString indexes by value: titleOnly is 2 and
// reads the third entry.
constexpr std::array<std::pair<Style, std::string_view>, 3> kStyleTexts{{
    {Style::iconOnly, "iconOnly"},
    {Style::titleAndIcon, "titleAndIcon"},
    {Style::titleOnly, "titleOnly"},
}};

QString settingsKey() {
    return QString::fromUtf8(kWorkspaceToolbarLabelStyleKey.data(),
                             static_cast<int>(kWorkspaceToolbarLabelStyleKey.size()));
}

}  // namespace

std::string_view toString(WorkspaceToolbarLabelStyle style) {
    return kStyleTexts[static_cast<std::size_t>(style)].second;
}

std::optional<WorkspaceToolbarLabelStyle> workspaceToolbarLabelStyleFromString(
    std::string_view text) {
    for (const auto& [style, name] : kStyleTexts) {
        if (name == text) {
            return style;
        }
    }
    return std::nullopt;
}

WorkspaceToolbarLabelStyle loadWorkspaceToolbarLabelStyle(const QSettings& settings) {
    // A missing key gives text that matches no table name, so it takes the same fallback as an
    // unknown one.
    const std::string stored = settings.value(settingsKey()).toString().toStdString();
    return workspaceToolbarLabelStyleFromString(stored).value_or(Style::iconOnly);
}

void saveWorkspaceToolbarLabelStyle(QSettings& settings, WorkspaceToolbarLabelStyle style) {
    const auto text = toString(style);
    settings.setValue(settingsKey(), QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

}  // namespace mirel::workspace
