#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace mirel::scene {

// A list with value semantics whose storage is shared between copies until one of them changes:
// copying is one reference count, and two lists that share storage are equal without comparing
// their entries. Reading through a const list never copies; any access that can change an entry
// (the non-const accessors, iterators and modifiers) first gives this list storage of its own.
// A reference or iterator taken for writing stays valid only until the list is next copied: a
// copy taken afterwards shares the storage it points into.
template <typename T>
class SceneSharedList {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;
    using Storage = std::vector<T>;

    SceneSharedList() noexcept = default;
    SceneSharedList(std::initializer_list<T> items) { assign(Storage(items)); }
    SceneSharedList(Storage items) { assign(std::move(items)); }
    template <typename Iterator>
    SceneSharedList(Iterator first, Iterator last) {
        assign(Storage(first, last));
    }

    SceneSharedList& operator=(Storage items) {
        assign(std::move(items));
        return *this;
    }
    SceneSharedList& operator=(std::initializer_list<T> items) {
        assign(Storage(items));
        return *this;
    }

    // The entries as a vector; valid while this list is neither changed nor destroyed.
    const Storage& items() const noexcept { return storage_ ? *storage_ : emptyStorage(); }
    operator const Storage&() const noexcept { return items(); }
    // The entries in a vector this list owns alone, for changes made in place.
    Storage& mutableItems() {
        detach();
        return *storage_;
    }
    // Takes the entries out, leaving this list empty (copies them when the storage is shared).
    Storage takeItems() {
        if (!storage_) {
            return {};
        }
        Storage taken = storage_.use_count() == 1 ? std::move(*storage_) : *storage_;
        storage_.reset();
        return taken;
    }

    // The identity of the shared storage: equal for two lists only while they share it (null for a
    // list that never held entries).
    const void* storageIdentity() const noexcept { return storage_.get(); }
    bool sharesStorageWith(const SceneSharedList& other) const noexcept {
        return storage_ == other.storage_;
    }

    bool empty() const noexcept { return size() == 0; }
    size_type size() const noexcept { return storage_ ? storage_->size() : 0; }
    const T* data() const noexcept { return storage_ ? storage_->data() : nullptr; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    const T& operator[](size_type index) const { return (*storage_)[index]; }
    const T& at(size_type index) const { return items().at(index); }
    const T& front() const { return storage_->front(); }
    const T& back() const { return storage_->back(); }

    T* data() { return mutableItems().data(); }
    iterator begin() { return data(); }
    iterator end() {
        Storage& storage = mutableItems();
        return storage.data() + storage.size();
    }
    T& operator[](size_type index) { return mutableItems()[index]; }
    T& at(size_type index) { return mutableItems().at(index); }
    T& front() { return mutableItems().front(); }
    T& back() { return mutableItems().back(); }

    void clear() noexcept { storage_.reset(); }
    void reserve(size_type capacity) { mutableItems().reserve(capacity); }
    void resize(size_type count) { mutableItems().resize(count); }
    void push_back(const T& item) { mutableItems().push_back(item); }
    void push_back(T&& item) { mutableItems().push_back(std::move(item)); }
    template <typename... Arguments>
    T& emplace_back(Arguments&&... arguments) {
        return mutableItems().emplace_back(std::forward<Arguments>(arguments)...);
    }
    void pop_back() { mutableItems().pop_back(); }
    iterator insert(const_iterator position, const T& item) {
        return insertAt(position,
                        [&](Storage& storage, auto at) { return storage.insert(at, item); });
    }
    iterator insert(const_iterator position, T&& item) {
        return insertAt(position, [&](Storage& storage, auto at) {
            return storage.insert(at, std::move(item));
        });
    }
    template <typename Iterator>
    iterator insert(const_iterator position, Iterator first, Iterator last) {
        return insertAt(position,
                        [&](Storage& storage, auto at) { return storage.insert(at, first, last); });
    }
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        const std::size_t from = offset(first);
        const std::size_t to = offset(last);
        Storage& storage = mutableItems();
        const auto next = storage.erase(storage.begin() + static_cast<difference_type>(from),
                                        storage.begin() + static_cast<difference_type>(to));
        return storage.data() + (next - storage.begin());
    }
    // Removes the entries that match, copying shared storage only when one does; the count removed.
    template <typename Predicate>
    size_type eraseIf(Predicate&& matches) {
        for (const T& entry : items()) {
            if (matches(entry)) {
                return std::erase_if(mutableItems(), matches);
            }
        }
        return 0;
    }
    template <typename Iterator>
    void assign(Iterator first, Iterator last) {
        assign(Storage(first, last));
    }
    void swap(SceneSharedList& other) noexcept { storage_.swap(other.storage_); }

    friend bool operator==(const SceneSharedList& lhs, const SceneSharedList& rhs) {
        return lhs.storage_ == rhs.storage_ || lhs.items() == rhs.items();
    }
    friend bool operator==(const SceneSharedList& lhs, const Storage& rhs) {
        return lhs.items() == rhs;
    }

private:
    static const Storage& emptyStorage() noexcept {
        static const Storage empty;
        return empty;
    }
    void assign(Storage items) {
        if (items.empty()) {
            storage_.reset();
        } else {
            storage_ = std::make_shared<Storage>(std::move(items));
        }
    }
    void detach() {
        if (!storage_) {
            storage_ = std::make_shared<Storage>();
        } else if (storage_.use_count() != 1) {
            storage_ = std::make_shared<Storage>(*storage_);
        }
    }
    // An iterator's position, taken before the storage is made this list's own. Iterators handed
    // out for writing already point into storage this list owns alone, so the offset is the same.
    std::size_t offset(const_iterator position) const noexcept {
        return position == nullptr ? 0 : static_cast<std::size_t>(position - data());
    }
    template <typename Insert>
    iterator insertAt(const_iterator position, Insert&& insert) {
        const std::size_t at = offset(position);
        Storage& storage = mutableItems();
        const auto inserted = insert(storage, storage.begin() + static_cast<difference_type>(at));
        return storage.data() + (inserted - storage.begin());
    }

    std::shared_ptr<Storage> storage_;
};

}  // namespace mirel::scene
