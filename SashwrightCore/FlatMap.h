/*
 * A sorted-vector map and set whose whole state is one contiguous vector, so copying one is a
 * single block copy. Every lookup, insert and erase finds its place with std::lower_bound, and
 * inserts go in at that place, so entries stay sorted by key with no duplicates. Because of that
 * invariant, the defaulted equality and the hashes below depend only on content and not on
 * insertion order. Key needs only < and ==.
 */
#pragma once

#include "SashwrightCore/Geometry.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace sashwright {

// A map kept as one sorted vector. The tiling state is copied for every trial arrangement,
// and a handful of entries in one block copy far more cheaply than a tree of nodes.
template <typename Key, typename Value>
class FlatMap {
public:
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    FlatMap() = default;
    // Duplicate keys in the list do not throw: each later entry overwrites the earlier one, so the
    // last value wins.
    FlatMap(std::initializer_list<value_type> entries) {
        for (const value_type& entry : entries) {
            insert_or_assign(entry.first, entry.second);
        }
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

    // lower_bound lands on the first entry whose key is not less than `key`; it is a hit only if
    // that key is equal.
    const_iterator find(const Key& key) const {
        const auto it = lowerBound(key);
        return it != entries_.end() && it->first == key ? it : entries_.end();
    }
    bool contains(const Key& key) const { return find(key) != end(); }
    std::size_t count(const Key& key) const { return contains(key) ? 1 : 0; }

    // The value for `key`, or nullptr.
    const Value* get(const Key& key) const {
        const auto it = find(key);
        return it == end() ? nullptr : &it->second;
    }

    // A missing key gets a default-constructed Value, inserted at its sorted position; this shifts
    // later entries, costing linear time.
    Value& operator[](const Key& key) {
        auto it = lowerBound(key);
        if (it == entries_.end() || !(it->first == key)) {
            it = entries_.insert(it, value_type{key, Value{}});
        }
        return it->second;
    }

    // A new key is first default-constructed by operator[] and then assigned.
    void insert_or_assign(const Key& key, Value value) { (*this)[key] = std::move(value); }

    std::size_t erase(const Key& key) {
        const auto it = lowerBound(key);
        if (it == entries_.end() || !(it->first == key)) {
            return 0;
        }
        entries_.erase(it);
        return 1;
    }

    // Compares the vectors element by element; sorted unique keys make equal contents compare
    // equal.
    friend bool operator==(const FlatMap&, const FlatMap&) = default;

private:
    // The comparator takes an entry and a bare key, so lookups never build a pair.
    typename std::vector<value_type>::const_iterator lowerBound(const Key& key) const {
        return std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const value_type& entry, const Key& k) { return entry.first < k; });
    }
    iterator lowerBound(const Key& key) {
        return std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const value_type& entry, const Key& k) { return entry.first < k; });
    }

    std::vector<value_type> entries_;
};

// A set kept as one sorted vector, for the same reason as FlatMap.
template <typename Key>
class FlatSet {
public:
    using const_iterator = typename std::vector<Key>::const_iterator;

    FlatSet() = default;
    // Duplicates collapse to one key.
    FlatSet(std::initializer_list<Key> keys) {
        for (const Key& key : keys) {
            insert(key);
        }
    }

    const_iterator begin() const { return keys_.begin(); }
    const_iterator end() const { return keys_.end(); }
    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    void clear() { keys_.clear(); }

    bool contains(const Key& key) const { return std::binary_search(keys_.begin(), keys_.end(), key); }
    std::size_t count(const Key& key) const { return contains(key) ? 1 : 0; }

    // Returns false and leaves the set unchanged when the key is already present.
    bool insert(const Key& key) {
        const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
        if (it != keys_.end() && *it == key) {
            return false;
        }
        keys_.insert(it, key);
        return true;
    }

    std::size_t erase(const Key& key) {
        const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
        if (it == keys_.end() || !(*it == key)) {
            return 0;
        }
        keys_.erase(it);
        return 1;
    }

    friend bool operator==(const FlatSet&, const FlatSet&) = default;

private:
    std::vector<Key> keys_;
};

} // namespace sashwright

template <typename Key, typename Value>
struct std::hash<sashwright::FlatMap<Key, Value>> {
    std::size_t operator()(const sashwright::FlatMap<Key, Value>& map) const noexcept {
        // Seeding with the size, then mixing key and value per entry in sorted order, gives equal
        // maps equal hashes.
        std::size_t seed = map.size();
        for (const auto& [key, value] : map) {
            seed = sashwright::detail::hashCombine(seed, std::hash<Key>{}(key));
            seed = sashwright::detail::hashCombine(seed, std::hash<Value>{}(value));
        }
        return seed;
    }
};

template <typename Key>
struct std::hash<sashwright::FlatSet<Key>> {
    std::size_t operator()(const sashwright::FlatSet<Key>& set) const noexcept {
        std::size_t seed = set.size();
        for (const Key& key : set) {
            seed = sashwright::detail::hashCombine(seed, std::hash<Key>{}(key));
        }
        return seed;
    }
};
