#pragma once

#include "shared/datastructures/KeyedIndex.h"
#include "shared/system/Text.h"

struct STextIndexTexts
{
    using Error = CError;
    using RetrieveError = CError;
    using HasKeyError = CError;
    static constexpr const char* kFile = "TextIndex";
    static constexpr EUnknownText kUnknown = EUnknownText::Short;
    static constexpr EUnknownText kHasKeyUnknown = EUnknownText::Short;
    static constexpr const char* kConstruct = "Constructing a CTextIndex";
    static constexpr const char* kPut = "Tried to place an element into a TextIndex";
    static constexpr const char* kRetrieveCheck = "Tried to retrieve an element from a TextIndex";
    static constexpr const char* kRetrieveUnknown =
        "Tried to retrieve an element \t\t\t\tfrom a TextIndex, but an unknown (...) error occurred.";
    static constexpr const char* kCount = "Tried to get the size of a TextIndex";
    static constexpr const char* kHasKey = "Unable to determine whether a text key exists.";
    static constexpr const char* kRemove = "Tried to remove an element from a TextIndex";
    static constexpr const char* kRemoveAt = "Tried to remove the element at position %d from a TextIndex";
    static constexpr const char* kRemoveAll = "Tried to clear out a TextIndex";
    static constexpr const char* kSort = "Sorting keys of a TextIndex";
};

// Text values under text keys, in the order their keys were first added. Get answers an empty
// text for an absent key. Failures are reported as plain CErrors.
class CTextIndex : public TKeyedIndex<CText, CText, STextIndexTexts>
{
public:
    static constexpr std::uint32_t kBucketCount = 128;

    CTextIndex();
};
