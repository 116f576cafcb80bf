#pragma once

#include "framework/ui_framework/RefPtr.h"
#include "shared/datastructures/HashKey.h"
#include "shared/datastructures/KeyedIndex.h"

ORVELLE_DECLARE_ERROR(CRefPtrStringIndexError, CError);

struct SRefPtrStringIndexTexts
{
    using Error = CRefPtrStringIndexError;
    using RetrieveError = CRefPtrStringIndexError;
    using HasKeyError = CError;
    static constexpr const char* kFile = "RefPtrStringIndex";
    static constexpr EUnknownText kUnknown = EUnknownText::Long;
    static constexpr EUnknownText kHasKeyUnknown = EUnknownText::Short;
    static constexpr const char* kConstruct = "Constructing a CRefPtrStringIndex";
    static constexpr const char* kPut = "Tried to place an element into a RefPtrStringIndex";
    static constexpr const char* kRetrieveCheck = "Tried to retrieve an element from a RefPtrStringIndex";
    static constexpr const char* kRetrieveUnknown =
        "Tried to retrieve an element \t\t\t\tfrom a RefPtrStringIndex, but an unknown (...) error occurred.";
    static constexpr const char* kCount = "Tried to get the size of a RefPtrStringIndex";
    static constexpr const char* kHasKey = "Unable to determine whether a string key exists.";
    static constexpr const char* kRemove = "Tried to remove an element from a RefPtrStringIndex";
    static constexpr const char* kRemoveAt =
        "Tried to remove the element at position %d from a RefPtrStringIndex";
    static constexpr const char* kRemoveAll = "Tried to remove all elements from a RefPtrStringIndex";
    static constexpr const char* kSort = "Sorting keys of a RefPtrStringIndex";
};

// Reference-counted objects under a text key (compared case-sensitively, byte for byte), in the
// order their keys were first added. Every empty key, with or without a buffer, is one key.
template <class Text, class T>
class CRefPtrStringIndexT : public TKeyedIndex<Text, CRefPtr<T>, SRefPtrStringIndexTexts>
{
public:
    static constexpr std::uint32_t kBucketCount = 128;

    CRefPtrStringIndexT()
        : TKeyedIndex<Text, CRefPtr<T>, SRefPtrStringIndexTexts>(
              kBucketCount, [](const Text& key) { return HashTextKey(key); },
              [](const Text& stored, const Text& key) { return TextKeyEqual(stored, key); }, &SamePointer<T>)
    {
    }
};
