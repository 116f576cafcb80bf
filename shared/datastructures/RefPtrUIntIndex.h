#pragma once

#include "framework/ui_framework/RefPtr.h"
#include "shared/datastructures/HashKey.h"
#include "shared/datastructures/KeyedIndex.h"

#include <cstdint>

ORVELLE_DECLARE_ERROR(CRefPtrUIntIndexError, CError);

struct SRefPtrUIntIndexTexts
{
    using Error = CRefPtrUIntIndexError;
    using RetrieveError = CRefPtrUIntIndexError;
    using HasKeyError = CRefPtrUIntIndexError;
    static constexpr const char* kFile = "RefPtrUIntIndex";
    static constexpr EUnknownText kUnknown = EUnknownText::Long;
    static constexpr EUnknownText kHasKeyUnknown = EUnknownText::Long;
    static constexpr const char* kConstruct = "Constructing a CRefPtrUIntIndex";
    static constexpr const char* kPut = "Tried to place an element into a RefPtrUIntIndex";
    static constexpr const char* kRetrieveCheck =
        "Tried to retrieve an element from a RefPtrUIntIndexwith an invalid internal index";
    static constexpr const char* kRetrieveUnknown =
        "Tried to retrieve an element from a RefPtrUIntIndex, but an unknown (...) error occurred.";
    static constexpr const char* kCount = "Tried to get the size of a RefPtrUIntIndex";
    static constexpr const char* kHasKey = "Tried to look up a key in a RefPtrUIntIndex";
    static constexpr const char* kRemove = "Tried to remove an element from a RefPtrUIntIndex";
    static constexpr const char* kRemoveAt =
        "Tried to remove the element at position %d from a RefPtrUIntIndex";
    static constexpr const char* kRemoveAll = "Tried to clear out a RefPtrUIntIndex";
    static constexpr const char* kSort = "Sorting keys of a RefPtrUIntIndex";
};

// Reference-counted objects under an unsigned 32-bit key, in the order their keys were first added
// (or ascending after SortKeys). Shared through CRefPtr.
template <class T>
class CRefPtrUIntIndex : public TKeyedIndex<std::uint32_t, CRefPtr<T>, SRefPtrUIntIndexTexts>
{
    using Base = TKeyedIndex<std::uint32_t, CRefPtr<T>, SRefPtrUIntIndexTexts>;

public:
    static constexpr std::uint32_t kDefaultBucketCount = 128;

    explicit CRefPtrUIntIndex(std::uint32_t bucketCount = kDefaultBucketCount)
        : Base(bucketCount, &HashIntKey, &IntKeyEqual, &SamePointer<T>)
    {
    }

    // Ascending keys; each value stays with its key.
    void SortKeys() { Base::SortKeys(); }
};
