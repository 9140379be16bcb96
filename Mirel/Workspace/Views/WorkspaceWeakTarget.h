#pragma once

#include <QObject>
#include <QPointer>

namespace mirel::workspace {

// A non-owning reference to an interface implemented by (or for) a QObject that may go away
// first: it reads as null once its owner is destroyed, so a window never calls into a released
// model.
template <typename Target>
class WorkspaceWeakTarget {
public:
    WorkspaceWeakTarget() = default;
    WorkspaceWeakTarget(Target* target, QObject* owner)
        : target_(owner != nullptr ? target : nullptr), owner_(owner) {}

    Target* get() const { return owner_.isNull() ? nullptr : target_; }
    Target* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    Target* target_ = nullptr;
    QPointer<QObject> owner_;
};

}  // namespace mirel::workspace
