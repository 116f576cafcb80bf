#pragma once

#include "shared/system/Error.h"

#include <cstdint>
#include <memory>
#include <vector>

// A growable array kept in lumps of a power-of-two number of elements: element i lives in lump
// i >> shift at index i & mask. Lumps never move once allocated, so references to elements stay
// valid while the array grows, and no single allocation is larger than one lump and the lump table.
//
// Built only through CLumpArrayEx, which checks the lump size.
template <class T> class CLumpArray
{
public:
    CLumpArray(const CLumpArray&) = delete;
    CLumpArray& operator=(const CLumpArray&) = delete;
    ~CLumpArray() = default;

    std::uint32_t GetSize() const { return m_count; }
    std::uint32_t GetLumpSize() const { return m_lumpSize; }
    std::uint32_t GetMask() const { return m_mask; }
    std::uint32_t GetShift() const { return m_shift; }
    std::uint32_t GetLumpCount() const { return m_lumpCount; }
    // Slots of the lump table; shrinking keeps them, so this can exceed the lump count.
    std::uint32_t GetTableSize() const { return static_cast<std::uint32_t>(m_lumps.size()); }

    // No check: the caller keeps i below GetSize().
    T& ElementAt(std::uint32_t i) { return m_lumps[i >> m_shift][i & m_mask]; }
    const T& ElementAt(std::uint32_t i) const { return m_lumps[i >> m_shift][i & m_mask]; }
    T& operator[](std::uint32_t i) { return ElementAt(i); }
    const T& operator[](std::uint32_t i) const { return ElementAt(i); }

    // Allocates whole lumps only: n elements hold ((n - 1) >> shift) + 1 lumps. Shrinking frees the
    // surplus lumps at once and keeps the table. The count changes only once every lump it needs is
    // there, so a failed allocation leaves an array whose count its lumps cover.
    void SetSize(std::uint32_t n)
    {
        if (n == 0)
        {
            RemoveAll();
            return;
        }
        const std::uint32_t needed = ((n - 1) >> m_shift) + 1;
        if (needed > m_lumpCount)
        {
            GrowLumps(needed);
        }
        else
        {
            for (std::uint32_t lump = needed; lump < m_lumpCount; ++lump)
            {
                m_lumps[lump].reset();
            }
            m_lumpCount = needed;
        }
        m_count = n;
    }

    void SetAtGrow(std::uint32_t i, const T& value)
    {
        if (i == UINT32_MAX)
        {
            // The count would wrap to 0 with every lump still held.
            throw new CError(nullptr, "Lump array index out of range");
        }
        const std::uint32_t lump = i >> m_shift;
        if (lump >= m_lumpCount)
        {
            GrowLumps(lump + 1);
        }
        if (i >= m_count)
        {
            m_count = i + 1;
        }
        ElementAt(i) = value;
    }

    void RemoveAll()
    {
        m_lumps.clear();
        m_lumps.shrink_to_fit();
        m_count = 0;
        m_lumpCount = 0;
    }

protected:
    explicit CLumpArray(std::uint32_t shift)
        : m_lumpSize(std::uint32_t{1} << shift), m_mask(m_lumpSize - 1), m_shift(shift)
    {
    }

    // A table of exactly `lumps` slots when it has fewer, then every missing lump up to it, each of
    // lump size value-initialised elements.
    void GrowLumps(std::uint32_t lumps)
    {
        if (lumps > m_lumps.size())
        {
            std::vector<std::unique_ptr<T[]>> table;
            table.reserve(lumps);
            for (auto& held : m_lumps)
            {
                table.push_back(std::move(held));
            }
            table.resize(lumps);
            m_lumps = std::move(table);
        }
        for (; m_lumpCount < lumps; ++m_lumpCount)
        {
            m_lumps[m_lumpCount] = std::make_unique<T[]>(m_lumpSize);
        }
    }

    std::uint32_t m_count = 0;
    std::uint32_t m_lumpSize = 1;
    std::uint32_t m_mask = 0;
    std::uint32_t m_shift = 0;
    std::uint32_t m_lumpCount = 0;
    std::vector<std::unique_ptr<T[]>> m_lumps;
};
