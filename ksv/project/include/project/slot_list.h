// SlotList: the list shape every project list has.
//
// Index 0 is a scratch slot that never holds a real item (the text and
// reference dialogs park their preview there); the items are 1..count().
// An empty list is slot 0 alone. Removing an item moves the later ones down
// by one, as the model's links (list indices) expect.
#pragma once

#include <cassert>
#include <utility>
#include <vector>

namespace ksv {

template <typename T> class SlotList {
public:
    SlotList() : slots_(1) {}

    // Number of real items (slot 0 not counted).
    int count() const { return static_cast<int>(slots_.size()) - 1; }
    bool isEmpty() const { return count() == 0; }

    // Valid indices are 0..count().
    bool isValidIndex(int index) const { return index >= 0 && index <= count(); }
    T& operator[](int index) {
        assert(isValidIndex(index));
        return slots_[static_cast<std::size_t>(index)];
    }
    const T& operator[](int index) const {
        assert(isValidIndex(index));
        return slots_[static_cast<std::size_t>(index)];
    }

    T& scratch() { return slots_.front(); }
    const T& scratch() const { return slots_.front(); }

    // Appends an item and returns its index (count() afterwards).
    int append(T item) {
        slots_.push_back(std::move(item));
        return count();
    }

    // Removes item 1..count(); later items move down by one.
    void removeAt(int index) {
        assert(index >= 1 && index <= count());
        slots_.erase(slots_.begin() + index);
    }

    // Drops every item and resets the scratch slot.
    void clear() { slots_.assign(1, T{}); }

    // Sets the number of items; new slots hold default items.
    void resize(int itemCount) {
        assert(itemCount >= 0);
        slots_.resize(static_cast<std::size_t>(itemCount) + 1);
    }

    bool operator==(const SlotList&) const = default;

private:
    std::vector<T> slots_;
};

} // namespace ksv
