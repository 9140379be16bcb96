#pragma once

#include <exception>
#include <string>

namespace mirel::canvas {

// A scene that cannot be assembled as the document describes it. The owner of the scene maps
// the kind to its own failure and texts; `detail` is for logs only.
class SceneAssemblyFailure : public std::exception {
public:
    enum class Kind {
        deviceResource,  // an instance that does not fit its model, or screen media it cannot show
        screenMedia,     // a screen image that cannot be read, decoded or composed
        labels,          // labels that cannot be shown
    };

    SceneAssemblyFailure(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind() const noexcept { return kind_; }
    const char* what() const noexcept override { return detail_.c_str(); }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace mirel::canvas
