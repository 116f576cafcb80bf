#pragma once

#include <cstdint>
#include <memory>
#include <utility>

// One entry of a hash map's bucket chain. The hash is computed once, when the entry is made, so
// growing the map never calls the hash callback again.
template <class Key, class Value> class cHashtableEntry
{
public:
    cHashtableEntry(std::uint32_t hashValue, Key storedKey, Value storedValue)
        : hash(hashValue), key(std::move(storedKey)), value(std::move(storedValue))
    {
    }
    cHashtableEntry(const cHashtableEntry&) = delete;
    cHashtableEntry& operator=(const cHashtableEntry&) = delete;
    // Chains are taken apart entry by entry before they are destroyed (see HashMap), so this never
    // recurses down a long chain.
    virtual ~cHashtableEntry() = default;

    std::uint32_t hash;
    Key key;
    Value value;
    std::unique_ptr<cHashtableEntry> next;
};
