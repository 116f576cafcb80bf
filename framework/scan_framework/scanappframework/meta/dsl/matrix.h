#pragma once

#include "framework/scan_framework/scanappframework/MatrixStreamFormat.h"
#include "framework/scan_framework/scanappframework/meta/dsl/matrix_allocator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <type_traits>
#include <vector>

namespace meta::dsl
{

// A grid of width × height cells of N interleaved channels of T, inside a ring of `border` extra
// cells on every side, with an optional null value marking empty cells and a region of interest.
// Cell (x, y) channel c lives at (y + border) · pitchElements + (x + border) · N + c, so x runs from
// −border to width − 1 + border (y likewise). Nothing here checks coordinates: callers keep them
// inside the ring.
template <class T, int N> class matrix : public matrix_allocator<T, N>
{
    static_assert(N >= 1, "a grid has at least one channel");

public:
    using value_type = T;
    static constexpr int kChannels = N;

    matrix() = default;
    matrix(int width, int height, int border, bool usesNull, T nullValue)
        : m_usesNull(usesNull), m_nullValue(nullValue)
    {
        ResizeGrid(width, height, border);
    }
    matrix(const matrix& other) { AssignGrid(other); }
    matrix& operator=(const matrix& other)
    {
        AssignGrid(other);
        return *this;
    }
    ~matrix() override = default;

    // Replaces the grid by the one the stream holds. A stream whose sizes disagree with each other,
    // whose region lies outside the grid or that ends early is refused with an IMatrixError naming
    // what is wrong; the grid is then left as it was.
    virtual void Read(std::istream& stream) { ReadGrid(stream); }
    // An IMatrixError when the stream fails or a value does not fit the stream's element width.
    virtual void Write(std::ostream& stream) const { WriteGrid(stream); }

    virtual T* At(int x, int y, int c) { return &Cell(x, y, c); }
    virtual const T* At(int x, int y, int c) const { return &Cell(x, y, c); }
    virtual void Set(int x, int y, int c, T value) { Cell(x, y, c) = value; }
    virtual void Clear() { ResizeGrid(0, 0, 0); }
    virtual bool Resize(int width, int height, int border) { return ResizeGrid(width, height, border); }
    virtual bool CropToNonNull() { return CropGridToNonNull(); }
    virtual bool Crop(int x0, int x1, int y0, int y1) { return CropGrid(x0, x1, y0, y1); }
    virtual void Free()
    {
        m_data.reset();
        m_width = m_height = m_border = 0;
        m_pitchBytes = m_pitchElements = m_elementCount = 0;
        m_roiX0 = 0;
        m_roiX1 = -1;
        m_roiY0 = 0;
        m_roiY1 = -1;
    }
    virtual bool Assign(const matrix& other) { return AssignGrid(other); }

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBorder() const { return m_border; }
    std::int32_t GetPitchBytes() const { return m_pitchBytes; }
    std::int32_t GetPitchElements() const { return m_pitchElements; }
    std::int32_t GetElementCount() const { return m_elementCount; }
    bool IsEmpty() const { return m_data == nullptr; }
    bool UsesNull() const { return m_usesNull; }
    T GetNullValue() const { return m_nullValue; }
    void SetNullUse(bool usesNull, T nullValue)
    {
        m_usesNull = usesNull;
        m_nullValue = nullValue;
    }
    T* GetData() { return m_data.get(); }
    const T* GetData() const { return m_data.get(); }

    // The element without a virtual call, for the inner loops of the grid algorithms.
    T& Cell(int x, int y, int c) { return m_data[Index(x, y, c)]; }
    const T& Cell(int x, int y, int c) const { return m_data[Index(x, y, c)]; }

    // −1 for x1 or y1 means the last column or row. False, and the region unchanged, when the bounds
    // are reversed, negative or beyond the grid; an empty grid gets (0, 0, 0, 0).
    bool SetROI(int x0, int x1, int y0, int y1)
    {
        if (IsEmpty())
        {
            m_roiX0 = m_roiX1 = m_roiY0 = m_roiY1 = 0;
            return true;
        }
        if (x1 == -1)
        {
            x1 = m_width - 1;
        }
        if (y1 == -1)
        {
            y1 = m_height - 1;
        }
        if (x1 < x0 || y1 < y0 || x0 < 0 || y0 < 0 || x1 >= m_width || y1 >= m_height)
        {
            return false;
        }
        m_roiX0 = x0;
        m_roiX1 = x1;
        m_roiY0 = y0;
        m_roiY1 = y1;
        return true;
    }
    void GetROI(int& x0, int& x1, int& y0, int& y1) const
    {
        x0 = m_roiX0;
        x1 = m_roiX1;
        y0 = m_roiY0;
        y1 = m_roiY1;
    }

    void FillBorder(T value)
    {
        for (int y = -m_border; y < m_height + m_border; ++y)
        {
            const bool ringRow = y < 0 || y >= m_height;
            for (int x = -m_border; x < m_width + m_border; ++x)
            {
                if (ringRow || x < 0 || x >= m_width)
                {
                    std::fill_n(&Cell(x, y, 0), N, value);
                }
            }
        }
    }
    void FillNull()
    {
        if (m_usesNull && m_data)
        {
            std::fill_n(m_data.get(), m_elementCount, m_nullValue);
        }
    }
    void Fill(T value)
    {
        for (int y = 0; y < m_height; ++y)
        {
            std::fill_n(&Cell(0, y, 0), static_cast<std::size_t>(m_width) * N, value);
        }
    }

    // True when the value marks an empty cell: within 10 units of the last place of 1 for floating
    // point, equal otherwise. Says nothing about whether the grid uses its null value.
    bool IsNullValue(T value) const
    {
        if constexpr (std::is_floating_point_v<T>)
        {
            return std::fabs(value - m_nullValue) <= 10 * std::numeric_limits<T>::epsilon();
        }
        else
        {
            return value == m_nullValue;
        }
    }
    // A channel above N − 1 asks for the whole cell, which is null only when every channel is.
    bool IsNull(int x, int y, int c) const
    {
        if (!m_usesNull)
        {
            return false;
        }
        if (c < N)
        {
            return IsNullValue(Cell(x, y, c));
        }
        const T* cell = &Cell(x, y, 0);
        for (int i = 0; i < N; ++i)
        {
            if (!IsNullValue(cell[i]))
            {
                return false;
            }
        }
        return true;
    }
    // The first channel: the one-channel grids' form.
    bool IsNull(int x, int y) const { return IsNull(x, y, 0); }
    int CountNonNull(int c) const
    {
        int count = 0;
        for (int y = 0; y < m_height; ++y)
        {
            for (int x = 0; x < m_width; ++x)
            {
                count += IsNull(x, y, c) ? 0 : 1;
            }
        }
        return count;
    }

    // The bounds of the non-null cells (channel c, N or more for whole cells) inside the window the
    // four arguments bring in (−1 for x1 or y1 meaning the last column or row). A grid without null
    // value answers the whole grid; a window without data answers the whole grid and false.
    bool FindNonNullBounds(int& x0, int& x1, int& y0, int& y1, int c) const
    {
        const int wx0 = x0;
        const int wy0 = y0;
        const int wx1 = x1 == -1 ? m_width - 1 : x1;
        const int wy1 = y1 == -1 ? m_height - 1 : y1;
        x0 = 0;
        x1 = m_width - 1;
        y0 = 0;
        y1 = m_height - 1;
        if (!m_usesNull)
        {
            return true;
        }
        auto rowHasData = [&](int y)
        {
            for (int x = wx0; x <= wx1; ++x)
            {
                if (!IsNull(x, y, c))
                {
                    return true;
                }
            }
            return false;
        };
        int top = wy0;
        while (top <= wy1 && !rowHasData(top))
        {
            ++top;
        }
        if (top > wy1)
        {
            return false;
        }
        int bottom = wy1;
        while (!rowHasData(bottom))
        {
            --bottom;
        }
        auto columnHasData = [&](int x)
        {
            for (int y = top; y <= bottom; ++y)
            {
                if (!IsNull(x, y, c))
                {
                    return true;
                }
            }
            return false;
        };
        int left = wx0;
        while (!columnHasData(left))
        {
            ++left;
        }
        int right = wx1;
        while (!columnHasData(right))
        {
            --right;
        }
        x0 = left;
        x1 = right;
        y0 = top;
        y1 = bottom;
        return true;
    }

    // Removes the empty rows and columns between regularly spaced samples; the step found, 1 when
    // there is nothing to do, −1 when the grid does not lend itself to it.
    int Compact();

protected:
    std::size_t Index(int x, int y, int c) const
    {
        return static_cast<std::size_t>(y + m_border) * static_cast<std::size_t>(m_pitchElements) +
               static_cast<std::size_t>(x + m_border) * N + static_cast<std::size_t>(c);
    }

    // The grid operations themselves, free of what a derived grid adds to the virtual ones.
    bool ResizeGrid(int width, int height, int border)
    {
        if (width == m_width && height == m_height && border == m_border)
        {
            return true;
        }
        if (width == 0 && height == 0)
        {
            Free();
            return true;
        }
        if (width <= 0 || height <= 0 || border < 0)
        {
            return false;
        }
        // The new cells are had before the old ones go, so a size that cannot be had leaves the grid.
        std::int32_t pitchBytes = 0;
        std::int32_t elementCount = 0;
        std::unique_ptr<T[]> data = this->Allocate(width, height, border, pitchBytes, elementCount);
        if (!data)
        {
            return false;
        }
        Free();
        m_data = std::move(data);
        m_width = width;
        m_height = height;
        m_border = border;
        m_pitchBytes = pitchBytes;
        m_pitchElements = pitchBytes / static_cast<std::int32_t>(sizeof(T));
        m_elementCount = elementCount;
        m_roiX0 = 0;
        m_roiX1 = width - 1;
        m_roiY0 = 0;
        m_roiY1 = height - 1;
        return true;
    }

    bool AssignGrid(const matrix& other)
    {
        if (&other == this)
        {
            return true;
        }
        if (!ResizeGrid(other.m_width, other.m_height, other.m_border))
        {
            return false;
        }
        m_usesNull = other.m_usesNull;
        m_nullValue = other.m_nullValue;
        m_roiX0 = other.m_roiX0;
        m_roiX1 = other.m_roiX1;
        m_roiY0 = other.m_roiY0;
        m_roiY1 = other.m_roiY1;
        if (m_data)
        {
            std::copy_n(other.m_data.get(), m_elementCount, m_data.get());
        }
        return true;
    }

    // The rectangle must lie inside the grid; false otherwise, the grid unchanged.
    bool CropGrid(int x0, int x1, int y0, int y1)
    {
        if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || x1 >= m_width || y1 >= m_height)
        {
            return false;
        }
        matrix cropped(x1 - x0 + 1, y1 - y0 + 1, m_border, m_usesNull, m_nullValue);
        if (cropped.IsEmpty())
        {
            return false;
        }
        cropped.FillBorder(m_nullValue);
        for (int y = 0; y < cropped.m_height; ++y)
        {
            std::copy_n(&Cell(x0, y0 + y, 0), static_cast<std::size_t>(cropped.m_width) * N,
                        &cropped.Cell(0, y, 0));
        }
        return AssignGrid(cropped);
    }

    bool CropGridToNonNull()
    {
        if (!m_usesNull)
        {
            return true;
        }
        int x0 = 0;
        int x1 = -1;
        int y0 = 0;
        int y1 = -1;
        if (IsEmpty() || !FindNonNullBounds(x0, x1, y0, y1, N))
        {
            return false;
        }
        return CropGrid(x0, x1, y0, y1);
    }

    void ReadGrid(std::istream& stream)
    {
        matrix read;
        read.ReadBlock(stream);
        TakeGrid(read);
    }

    // Takes the other grid's cells and header without copying; the other is left without cells.
    void TakeGrid(matrix& other)
    {
        std::swap(m_data, other.m_data);
        AssignHeader(other);
    }

    void WriteGrid(std::ostream& stream) const
    {
        using namespace MatrixStreamFormat;
        CMatrixStreamWriter writer(stream);
        unsigned char value[sizeof(T) > 4 ? sizeof(T) : 4] = {};
        writer.WriteByte(m_usesNull ? 1 : 0);
        if (!Encode(m_nullValue, value))
        {
            CMatrixStreamReader::Refuse("The matrix's null value does not fit the stream.");
        }
        writer.WriteBytes(value, kElementBytes<T>);
        const std::int32_t streamPitch = m_pitchElements * kElementBytes<T>;
        for (std::int32_t field : {m_width, m_height, m_border, streamPitch, m_pitchElements, m_elementCount,
                                   m_roiX0, m_roiX1, m_roiY0, m_roiY1})
        {
            writer.WriteInt32(field);
        }
        std::vector<unsigned char> cells(static_cast<std::size_t>(m_elementCount) * kElementBytes<T>);
        for (std::int32_t i = 0; i < m_elementCount; ++i)
        {
            if (!Encode(m_data[i], cells.data() + static_cast<std::size_t>(i) * kElementBytes<T>))
            {
                CMatrixStreamReader::Refuse("Cell %d of the matrix does not fit the stream.",
                                            static_cast<int>(i));
            }
        }
        writer.WriteBytes(cells.data(), cells.size());
    }

private:
    void AssignHeader(const matrix& other)
    {
        m_usesNull = other.m_usesNull;
        m_nullValue = other.m_nullValue;
        m_width = other.m_width;
        m_height = other.m_height;
        m_border = other.m_border;
        m_pitchBytes = other.m_pitchBytes;
        m_pitchElements = other.m_pitchElements;
        m_elementCount = other.m_elementCount;
        m_roiX0 = other.m_roiX0;
        m_roiX1 = other.m_roiX1;
        m_roiY0 = other.m_roiY0;
        m_roiY1 = other.m_roiY1;
    }

    // Reads the stream into this empty grid, checking every size against the others before any
    // cell is read.
    void ReadBlock(std::istream& stream)
    {
        using namespace MatrixStreamFormat;
        CMatrixStreamReader reader(stream);
        const std::uint8_t usesNull = reader.ReadByte("null flag");
        if (usesNull > 1)
        {
            CMatrixStreamReader::Refuse("The matrix stream's null flag is %u; 0 or 1 expected.", usesNull);
        }
        const std::vector<unsigned char> nullBytes = reader.ReadBytes(kElementBytes<T>, "null value");
        T nullValue{};
        if (!Decode(nullBytes.data(), nullValue))
        {
            CMatrixStreamReader::Refuse("The matrix stream's null value is not a value of its element type.");
        }
        const std::int32_t width = reader.ReadInt32("width");
        const std::int32_t height = reader.ReadInt32("height");
        const std::int32_t border = reader.ReadInt32("border");
        const std::int32_t pitchBytes = reader.ReadInt32("row size");
        const std::int32_t pitchElements = reader.ReadInt32("row element count");
        const std::int32_t elementCount = reader.ReadInt32("element count");
        const std::int32_t roiX0 = reader.ReadInt32("region of interest");
        const std::int32_t roiX1 = reader.ReadInt32("region of interest");
        const std::int32_t roiY0 = reader.ReadInt32("region of interest");
        const std::int32_t roiY1 = reader.ReadInt32("region of interest");

        if (width < 0 || height < 0 || border < 0)
        {
            CMatrixStreamReader::Refuse(
                "The matrix stream gives a negative size: width %d, height %d, border %d.", width, height,
                border);
        }
        if ((width == 0) != (height == 0) || (width == 0 && border != 0))
        {
            CMatrixStreamReader::Refuse(
                "The matrix stream gives an empty grid of width %d, height %d, border %d.", width, height,
                border);
        }
        std::int32_t expectedPitch = 0;
        std::int32_t expectedCount = 0;
        if (!matrix_allocator<T, N>::Layout(width, height, border, expectedPitch, expectedCount) ||
            std::int64_t{expectedPitch} * kElementBytes < T >> INT32_MAX)
        {
            CMatrixStreamReader::Refuse(
                "The matrix stream's grid of width %d, height %d, border %d is too large.", width, height,
                border);
        }
        if (pitchElements != expectedPitch || pitchBytes != expectedPitch * kElementBytes<T> ||
            elementCount != expectedCount)
        {
            CMatrixStreamReader::Refuse(
                "The matrix stream's row of %d elements (%d bytes) and count of %d elements do not match "
                "width %d, "
                "height %d, border %d and %d channels: %d elements (%d bytes) and %d expected.",
                pitchElements, pitchBytes, elementCount, width, height, border, N, expectedPitch,
                expectedPitch * kElementBytes<T>, expectedCount);
        }
        const bool emptyRegion =
            roiX0 == 0 && roiY0 == 0 && ((roiX1 == -1 && roiY1 == -1) || (roiX1 == 0 && roiY1 == 0));
        const bool regionInside = width == 0 ? emptyRegion
                                             : roiX0 >= 0 && roiY0 >= 0 && roiX0 <= roiX1 && roiY0 <= roiY1 &&
                                                   roiX1 < width && roiY1 < height;
        if (!regionInside)
        {
            CMatrixStreamReader::Refuse(
                "The matrix stream's region of interest (%d, %d, %d, %d) lies outside its "
                "%d x %d grid.",
                roiX0, roiX1, roiY0, roiY1, width, height);
        }

        const std::vector<unsigned char> cells =
            reader.ReadBytes(static_cast<std::size_t>(elementCount) * kElementBytes<T>, "cells");
        m_usesNull = usesNull != 0;
        m_nullValue = nullValue;
        if (width > 0)
        {
            if (!ResizeGrid(width, height, border))
            {
                CMatrixStreamReader::Refuse("Could not allocate the matrix stream's %d x %d grid.", width,
                                            height);
            }
            for (std::int32_t i = 0; i < elementCount; ++i)
            {
                if (!Decode(cells.data() + static_cast<std::size_t>(i) * kElementBytes<T>, m_data[i]))
                {
                    CMatrixStreamReader::Refuse(
                        "Element %d of the matrix stream is not a value of its element type.",
                        static_cast<int>(i));
                }
            }
        }
        m_roiX0 = roiX0;
        m_roiX1 = roiX1;
        m_roiY0 = roiY0;
        m_roiY1 = roiY1;
    }

protected:
    std::unique_ptr<T[]> m_data;
    bool m_usesNull = false;
    T m_nullValue{};
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_border = 0;
    std::int32_t m_pitchBytes = 0;
    std::int32_t m_pitchElements = 0;
    std::int32_t m_elementCount = 0;
    std::int32_t m_roiX0 = 0;
    std::int32_t m_roiX1 = -1;
    std::int32_t m_roiY0 = 0;
    std::int32_t m_roiY1 = -1;
};

} // namespace meta::dsl
