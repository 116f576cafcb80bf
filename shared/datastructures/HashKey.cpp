#include "shared/datastructures/HashKey.h"

#include "shared/system/Text.h"

std::uint32_t HashTextKey(const CText& key)
{
    const char* text = key.GetText();
    if (!text)
    {
        return 0;
    }
    std::uint32_t hash = 0;
    std::uint32_t position = 0;
    for (; text[position]; ++position)
    {
        const auto code = static_cast<std::int32_t>(static_cast<signed char>(text[position]));
        hash += position * static_cast<std::uint32_t>(code);
    }
    return hash + position;
}

int TextKeyEqual(const CText& stored, const CText& key)
{
    return stored.IsEqual(key) ? 1 : 0;
}
