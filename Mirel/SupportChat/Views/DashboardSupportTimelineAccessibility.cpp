/*
 * Answers accessibility queries about timeline rows, which are painted and have no widgets of
 * their own. The installed factory recognises a timeline's viewport and gives it an interface
 * whose children are made on demand, one per row; a row makes children for its attachments in the
 * same way. An element keeps an item ID and looks its row up again through accessibleItems()
 * whenever it is queried, so it follows scrolling and new text. Elements are registered with
 * QAccessible and held by id, and asking the viewport for its children also deletes the elements
 * of rows that have gone.
 */
#include "Mirel/SupportChat/Views/DashboardSupportTimelineAccessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "Mirel/SupportChat/Views/DashboardSupportTimelineView.h"

namespace mirel::supportchat {

namespace {

// The child of `parent` whose rectangle holds the screen point, if any.
QAccessibleInterface* supportTimelineChildAt(const QAccessibleInterface& parent, int x, int y) {
    // The point is in screen coordinates, as rect() is. The first hit in child order wins, and a
    // point in the gap between two rows gives null.
    for (int index = 0; index < parent.childCount(); ++index) {
        QAccessibleInterface* candidate = parent.child(index);
        if (candidate != nullptr && candidate->rect().contains(x, y)) {
            return candidate;
        }
    }
    return nullptr;
}

// Comparing pointers works because child() hands out the same registered interface for a row or
// attachment until that interface is deleted. Gives -1 when no current child matches.
int supportTimelineIndexOfChild(const QAccessibleInterface& parent,
                                const QAccessibleInterface* child) {
    for (int index = 0; index < parent.childCount(); ++index) {
        if (parent.child(index) == child) {
            return index;
        }
    }
    return -1;
}

// One row, or one attachment summary of a row (`attachment` ≥ 0), read live from the timeline:
// it stops being valid once its row is gone.
class SupportTimelineAccessibleElement final : public QAccessibleInterface {
public:
    // The row is remembered by ID and not by index, so older rows added above it don't make the
    // element describe another row. `parent` is not owned; parents delete their children in their
    // destructors. `attachment` is -1 for the row itself.
    SupportTimelineAccessibleElement(DashboardSupportTimelineView* timeline,
                                     QAccessibleInterface* parent, std::string itemID,
                                     int attachment)
        : timeline_(timeline),
          parent_(parent),
          itemID_(std::move(itemID)),
          attachment_(attachment) {}
    // The id is looked up first because the interface may already have been deleted through
    // QAccessible, in which case the id resolves to null.
    ~SupportTimelineAccessibleElement() override {
        for (const auto& [index, id] : children_) {
            if (QAccessible::accessibleInterface(id) != nullptr) {
                QAccessible::deleteAccessibleInterface(id);
            }
        }
    }

    // An attachment needs both its row and its index to exist still: in a row with two
    // attachments, index 1 is valid and index 2 is not.
    bool isValid() const override { return item() != nullptr && (attachment_ < 0 || found()); }
    // There is no QObject behind a painted row, which is why these interfaces are registered by
    // hand and reached through their ids.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent_->window(); }
    QAccessibleInterface* childAt(int x, int y) const override {
        return supportTimelineChildAt(*this, x, y);
    }
    QAccessibleInterface* parent() const override { return parent_; }
    QAccessibleInterface* child(int index) const override;
    // Attachment elements are leaves, so the tree is at most viewport, row, attachment.
    int childCount() const override {
        const auto* row = item();
        return attachment_ < 0 && row != nullptr ? static_cast<int>(row->attachments.size()) : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return supportTimelineIndexOfChild(*this, child);
    }
    QString text(QAccessible::Text kind) const override {
        const auto* row = item();
        if (kind != QAccessible::Name || row == nullptr) {
            return {};
        }
        return attachment_ < 0 ? row->name : found()->first;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto* row = item();
        if (row == nullptr || !timeline_) {
            return {};
        }
        // Rectangles from the timeline are viewport coordinates with the scroll offset already
        // applied, so mapping the top-left corner to the screen is enough.
        const QRect local = attachment_ < 0 ? row->rect : found()->second;
        return QRect(timeline_->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        state.selectable = attachment_ < 0;
        return state;
    }

private:
    // Fetches a fresh list and copies the matching row into current_. The returned pointer aims at
    // that member, so the next call on this element overwrites what it points to. The caches are
    // mutable because the interface's queries are const.
    const DashboardSupportTimelineView::AccessibleItem* item() const {
        if (!timeline_) {
            return nullptr;
        }
        items_ = timeline_->accessibleItems();
        for (const auto& candidate : items_) {
            if (candidate.itemID == itemID_) {
                current_ = candidate;
                return &current_;
            }
        }
        return nullptr;
    }
    // The pair is the summary's name and its viewport rectangle. It lives inside current_ and is
    // replaced by the next item() call.
    const std::pair<QString, QRect>* found() const {
        const auto* row = item();
        if (row == nullptr || attachment_ < 0 ||
            attachment_ >= static_cast<int>(row->attachments.size())) {
            return nullptr;
        }
        return &row->attachments[static_cast<std::size_t>(attachment_)];
    }

    QPointer<DashboardSupportTimelineView> timeline_;
    QAccessibleInterface* parent_;
    std::string itemID_;
    int attachment_;
    mutable std::vector<DashboardSupportTimelineView::AccessibleItem> items_;
    mutable DashboardSupportTimelineView::AccessibleItem current_;
    // Attachment index to registered id. Ids are stored and not pointers, since a deleted
    // interface can be noticed through its id.
    mutable std::map<int, QAccessible::Id> children_;
};

// Makes an attachment's element on first request and returns the same one afterwards. The bounds
// check relies on childCount(), which is 0 for an attachment, so nothing is ever nested below one.
QAccessibleInterface* SupportTimelineAccessibleElement::child(int index) const {
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    auto found = children_.find(index);
    if (found == children_.end()) {
        auto* made = new SupportTimelineAccessibleElement(
            timeline_, const_cast<SupportTimelineAccessibleElement*>(this), itemID_, index);
        // Registering hands `made` over to QAccessible; it must later be removed with
        // deleteAccessibleInterface and not with a plain delete.
        found = children_.emplace(index, QAccessible::registerAccessibleInterface(made)).first;
    }
    return QAccessible::accessibleInterface(found->second);
}

// The timeline's viewport: its children are the rows, in order.
class SupportTimelineAccessibleViewport final : public QAccessibleWidget {
public:
    SupportTimelineAccessibleViewport(QWidget* viewport, DashboardSupportTimelineView* timeline)
        : QAccessibleWidget(viewport, QAccessible::List), timeline_(timeline) {}
    // An empty list keeps nothing, so the row elements, which point back to this object as their
    // parent, go before it does.
    ~SupportTimelineAccessibleViewport() override { dropElements({}); }

    int childCount() const override { return static_cast<int>(currentIDs().size()); }
    QAccessibleInterface* child(int index) const override {
        // One snapshot of the IDs serves both the bounds check and the lookup. Taking it also
        // drops stale elements, so an interface obtained earlier may be deleted by this call.
        const std::vector<std::string> ids = currentIDs();
        if (index < 0 || index >= static_cast<int>(ids.size())) {
            return nullptr;
        }
        const std::string& id = ids[static_cast<std::size_t>(index)];
        // Keyed by item ID: a row that moves from index 0 to index 3 when older messages load
        // keeps its element. An id that no longer resolves is overwritten with that of a new
        // element.
        auto found = elements_.find(id);
        if (found == elements_.end() ||
            QAccessible::accessibleInterface(found->second) == nullptr) {
            auto* made = new SupportTimelineAccessibleElement(
                timeline_, const_cast<SupportTimelineAccessibleViewport*>(this), id, -1);
            found = elements_.insert_or_assign(id, QAccessible::registerAccessibleInterface(made))
                        .first;
        }
        return QAccessible::accessibleInterface(found->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return supportTimelineIndexOfChild(*this, child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return supportTimelineChildAt(*this, x, y);
    }

private:
    // The rows now; elements of rows that are gone are dropped.
    std::vector<std::string> currentIDs() const {
        std::vector<std::string> ids;
        if (timeline_) {
            for (const auto& item : timeline_->accessibleItems()) {
                ids.push_back(item.itemID);
            }
        }
        dropElements(ids);
        return ids;
    }
    void dropElements(const std::vector<std::string>& kept) const {
        // erase() returns the following entry, so the iterator advances by hand in the other
        // branch only.
        for (auto entry = elements_.begin(); entry != elements_.end();) {
            if (std::find(kept.begin(), kept.end(), entry->first) == kept.end()) {
                if (QAccessible::accessibleInterface(entry->second) != nullptr) {
                    QAccessible::deleteAccessibleInterface(entry->second);
                }
                entry = elements_.erase(entry);
            } else {
                ++entry;
            }
        }
    }

    QPointer<DashboardSupportTimelineView> timeline_;
    mutable std::map<std::string, QAccessible::Id> elements_;
};

// Null tells Qt that this factory does not handle the object. Both the viewport's object name and
// the type of its parent must match, so the timeline has to name its viewport for this to work.
QAccessibleInterface* supportTimelineAccessibleFactory(const QString&, QObject* object) {
    auto* viewport = qobject_cast<QWidget*>(object);
    if (viewport == nullptr ||
        viewport->objectName() !=
            QLatin1String(DashboardSupportTimelineView::kViewportObjectName)) {
        return nullptr;
    }
    auto* timeline = qobject_cast<DashboardSupportTimelineView*>(viewport->parentWidget());
    return timeline != nullptr ? new SupportTimelineAccessibleViewport(viewport, timeline)
                               : nullptr;
}

}  // namespace

void installDashboardSupportTimelineAccessibility() {
    // Each timeline's constructor calls this; the static's initialiser runs on the first call
    // alone, so the factory is not added again.
    static const bool installed = [] {
        QAccessible::installFactory(&supportTimelineAccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace mirel::supportchat
