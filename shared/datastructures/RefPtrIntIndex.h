#pragma once

#include "framework/ui_framework/RefPtr.h"
#include "shared/datastructures/HashKey.h"
#include "shared/datastructures/KeyedIndex.h"

#include <cstdint>

ORVELLE_DECLARE_ERROR(CRefPtrIntIndexError, CError);

struct SRefPtrIntIndexTexts
{
    using Error = CRefPtrIntIndexError;
    using RetrieveError = CRefPtrIntIndexError;
    using HasKeyError = CRefPtrIntIndexError;
    static constexpr const char* kFile = "RefPtrIntIndex";
    static constexpr EUnknownText kUnknown = EUnknownText::Long;
    static constexpr EUnknownText kHasKeyUnknown = EUnknownText::Long;
    static constexpr const char* kConstruct = "Constructing a CRefPtrIntIndex";
    static constexpr const char* kPut = "Tried to place an element into a RefPtrIntIndex";
    static constexpr const char* kRetrieveCheck =
        "Tried to retrieve an element from a RefPtrIntIndexwith an invalid internal index";
    static constexpr const char* kRetrieveUnknown =
        "Tried to retrieve an element from a RefPtrIntIndex, but an unknown (...) error occurred.";
    static constexpr const char* kCount = "Tried to get the size of a RefPtrIntIndex";
    static constexpr const char* kHasKey = "Tried to look up a key in a RefPtrIntIndex";
    static constexpr const char* kRemove = "Tried to remove an element from a RefPtrIntIndex";
    static constexpr const char* kRemoveAt =
        "Tried to remove the element at position %d from a RefPtrIntIndex";
    static constexpr const char* kRemoveAll = "Tried to clear out a RefPtrIntIndex";
    static constexpr const char* kSort = "Sorting keys of a RefPtrIntIndex";
};

// Reference-counted objects under a signed 32-bit key, in the order their keys were first added.
// Shared through CRefPtr; a value is held with one reference while it is stored.
template <class T> class CRefPtrIntIndex : public TKeyedIndex<std::int32_t, CRefPtr<T>, SRefPtrIntIndexTexts>
{
public:
    static constexpr std::uint32_t kBucketCount = 128;

    CRefPtrIntIndex()
        : TKeyedIndex<std::int32_t, CRefPtr<T>, SRefPtrIntIndexTexts>(kBucketCount, &HashIntKey, &IntKeyEqual,
                                                                      &SamePointer<T>)
    {
    }
};
