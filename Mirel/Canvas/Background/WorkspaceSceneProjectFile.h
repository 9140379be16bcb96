#pragma once

#include <filesystem>

namespace mirel::canvas {

// A media file of a project: its path and the project package it must lie inside. Every read
// goes through the safe read with the package as its root.
struct WorkspaceSceneProjectFile {
    std::filesystem::path packageRoot;
    std::filesystem::path path;

    friend bool operator==(const WorkspaceSceneProjectFile&,
                           const WorkspaceSceneProjectFile&) = default;

    // Both paths made absolute where they are relative to the working folder, and normalised
    // lexically, so that two spellings of one file compare equal.
    WorkspaceSceneProjectFile standardized() const;
};

}  // namespace mirel::canvas
