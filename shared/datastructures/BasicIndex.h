#pragma once

#include "shared/datastructures/HashKey.h"
#include "shared/datastructures/KeyedIndex.h"
#include "shared/system/Text.h"

#include <cstdint>
#include <type_traits>

ORVELLE_DECLARE_ERROR(CBasicIndexError, CError);

struct SBasicIndexTexts
{
    using Error = CBasicIndexError;
    using RetrieveError = CBasicIndexError;
    using HasKeyError = CBasicIndexError;
    static constexpr const char* kFile = "BasicIndex";
    static constexpr EUnknownText kUnknown = EUnknownText::Long;
    static constexpr EUnknownText kHasKeyUnknown = EUnknownText::Long;
    static constexpr const char* kConstruct = "Constructing a CBasicIndex";
    static constexpr const char* kPut = "Tried to place an element into a BasicIndex";
    static constexpr const char* kRetrieveCheck = "Tried to get a value matching a key.";
    static constexpr const char* kRetrieveUnknown =
        "Tried to get a value matching a key, but an unknown (...) error occurred.";
    static constexpr const char* kCount = "Tried to get the size of a BasicIndex";
    static constexpr const char* kHasKey = "Tried to look up a key in a BasicIndex";
    static constexpr const char* kRemove = "Tried to remove an element from a BasicIndex";
    static constexpr const char* kRemoveAt = "Tried to remove the element at position %d from a BasicIndex";
    static constexpr const char* kRemoveAll = "Tried to clear out a BasicIndex";
    static constexpr const char* kSort = "Sorting keys of a BasicIndex";
};

// The hash and equality of a plain key or value: integers (and enumerations) by their value, texts
// as the text indexes hash and compare them.
template <class K> std::uint32_t HashBasicKey(const K& key)
{
    if constexpr (std::is_same_v<K, CText>)
    {
        return HashTextKey(key);
    }
    else
    {
        return static_cast<std::uint32_t>(key);
    }
}

template <class V> int BasicEqual(const V& stored, const V& value)
{
    if constexpr (std::is_same_v<V, CText>)
    {
        return TextKeyEqual(stored, value);
    }
    else
    {
        return stored == value;
    }
}

// Plain values (numbers, flags, texts) under a plain key, in the order their keys were first added
// (or ascending after SortKeys). Get answers an empty value (0, false) for an absent key.
template <class K, class V> class CBasicIndex : public TKeyedIndex<K, V, SBasicIndexTexts>
{
    using Base = TKeyedIndex<K, V, SBasicIndexTexts>;

public:
    static constexpr std::uint32_t kBucketCount = 128;

    CBasicIndex() : Base(kBucketCount, &HashBasicKey<K>, &BasicEqual<K>, &BasicEqual<V>) {}

    void SortKeys() { Base::SortKeys(); }
};
