#pragma once

#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

class CText;

// The hash and equality callbacks the keyed containers are built with. They are plain functions so
// that a map can be given them, or have them replaced, by whoever owns it.

inline std::uint32_t HashIntKey(const std::int32_t& key)
{
    return static_cast<std::uint32_t>(key);
}

inline std::uint32_t HashIntKey(const std::uint32_t& key)
{
    return key;
}

// 0 for an empty text; otherwise the length plus the sum of position times character (characters
// taken as signed bytes), wrapping at 32 bits. The first character weighs nothing, so texts that
// differ only there collide and are told apart by key equality.
std::uint32_t HashTextKey(const CText& key);

inline int IntKeyEqual(const std::int32_t& stored, const std::int32_t& key)
{
    return stored == key;
}

inline int IntKeyEqual(const std::uint32_t& stored, const std::uint32_t& key)
{
    return stored == key;
}

// Byte for byte; an empty key matches only a stored key without buffer, which every stored empty
// key is, because the containers store copies.
int TextKeyEqual(const CText& stored, const CText& key);

template <class T> int SamePointer(const CRefPtr<T>& stored, const CRefPtr<T>& value)
{
    return stored.Get() == value.Get();
}
