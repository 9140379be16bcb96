#pragma once

#include <exception>

namespace mirel::canvas {

// The environment source cannot produce an image (a gradient that does not render, a preset that
// is not installed or does not decode, an imported image that is missing, refused or not a
// still image).
class WorkspaceSceneEnvironmentContentError : public std::exception {
public:
    enum class Kind { unavailable };

    explicit WorkspaceSceneEnvironmentContentError(Kind kind = Kind::unavailable) : kind_(kind) {}

    Kind kind() const noexcept { return kind_; }
    const char* what() const noexcept override { return "environment content unavailable"; }

private:
    Kind kind_;
};

}  // namespace mirel::canvas
