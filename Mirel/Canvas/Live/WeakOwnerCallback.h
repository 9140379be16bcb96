#pragma once

#include <memory>
#include <utility>

namespace mirel::canvas {

// Wraps `body` into a callback for work that finishes later: it runs `body(owner, arguments...)`
// only while the owner is alive. `self` is the owner's shared slot, which its destructor sets to
// null, so a late callback after the owner is gone does nothing.
template <typename Owner, typename Body>
auto weakly(const std::shared_ptr<Owner*>& self, Body body) {
    std::weak_ptr<Owner*> weak = self;
    return [weak, body = std::move(body)](auto&&... arguments) {
        const auto strong = weak.lock();
        if (strong && *strong != nullptr) {
            body(**strong, std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

}  // namespace mirel::canvas
