#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/system/Error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

ORVELLE_DECLARE_ERROR(CStringVectorError, CError);

// A reference-counted list of texts, in the order they were added. Not thread-safe: its owner
// locks around it.
class CStringVector : public CRefCounted
{
public:
    CStringVector();
    ~CStringVector() override;

    // A null text raises CNullPointerError and adds nothing.
    void Add(const char* text);
    // Valid until the vector changes. An index outside 0 to GetCount() - 1 raises CStringVectorError.
    const char* Get(std::int32_t index) const;
    // Later strings move down one place. An index outside the range raises CStringVectorError.
    void Remove(std::int32_t index);
    void RemoveAll();
    std::int32_t GetCount() const;

private:
    // Null only when its creation failed; every later change then fails.
    std::unique_ptr<std::vector<std::string>> m_strings;
    std::int32_t m_count = 0;
};
