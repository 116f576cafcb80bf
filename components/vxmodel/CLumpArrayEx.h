#pragma once

#include "compat/com/ComError.h"
#include "components/vxmodel/CLumpArray.h"
#include "shared/system/Error.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

// A lump array whose lump size is given at construction and must be a power of two, with
// byte-wise initialisation and copying for plain-data elements.
template <class T> class CLumpArrayEx : public CLumpArray<T>
{
    using base = CLumpArray<T>;

public:
    // Throws the framework's error "Out of synch lump size: <given>, <power of two>" when the size
    // is not a power of two (0 included); nothing is allocated then.
    explicit CLumpArrayEx(std::uint32_t lumpSize) : base(ShiftFor(lumpSize)) {}

    // The system copies only empty arrays this way, but any array copies whole.
    CLumpArrayEx(const CLumpArrayEx& other) : base(other.m_shift) { Copy(other); }
    CLumpArrayEx& operator=(const CLumpArrayEx& other)
    {
        if (&other != this)
        {
            Copy(other);
        }
        return *this;
    }

    // n elements with every byte of every allocated lump (also past the count) set to fill.
    void Init(std::uint32_t n, unsigned char fill)
    {
        static_assert(std::is_trivially_copyable_v<T>, "Init sets elements byte by byte");
        Guarded(75, "Error initializing lump array to %u elems", n,
                [&]
                {
                    this->SetSize(n);
                    for (std::uint32_t lump = 0; lump < this->m_lumpCount; ++lump)
                    {
                        std::memset(static_cast<void*>(this->m_lumps[lump].get()), fill,
                                    sizeof(T) * this->m_lumpSize);
                    }
                });
    }

    // The other's elements, byte for byte; an empty other empties this array.
    void Copy(const CLumpArrayEx& other)
    {
        static_assert(std::is_trivially_copyable_v<T>, "Copy moves elements as bytes");
        Guarded(119, "Error copying lump array", 0,
                [&]
                {
                    if (other.m_count == 0 || other.m_lumpCount == 0)
                    {
                        this->RemoveAll();
                        return;
                    }
                    this->SetSize(other.m_count);
                    if (other.m_shift == this->m_shift)
                    {
                        for (std::uint32_t lump = 0; lump < other.m_lumpCount; ++lump)
                        {
                            std::memcpy(static_cast<void*>(this->m_lumps[lump].get()),
                                        other.m_lumps[lump].get(), sizeof(T) * this->m_lumpSize);
                        }
                        return;
                    }
                    // Lumps of another size do not line up: element by element.
                    for (std::uint32_t i = 0; i < other.m_count; ++i)
                    {
                        this->ElementAt(i) = other.ElementAt(i);
                    }
                });
    }

private:
    static std::uint32_t ShiftFor(std::uint32_t lumpSize)
    {
        std::uint32_t shift = 0;
        for (std::uint32_t rest = lumpSize - 1; rest != 0; rest >>= 1)
        {
            ++shift;
        }
        shift %= 32;
        const std::uint32_t rounded = std::uint32_t{1} << shift;
        if (rounded != lumpSize)
        {
            Fail(nullptr, 30, "Out of synch lump size: %u, %u", lumpSize, rounded);
        }
        return shift;
    }

    template <class Work>
    static void Guarded(std::int32_t line, const char* format, std::uint32_t value, Work work)
    {
        try
        {
            work();
        }
        catch (CError* cause)
        {
            Fail(cause, line, format, value);
        }
        catch (const _com_error& error)
        {
            CError* failure = Make(nullptr, line, format, value);
            failure->AppendString(": %s", error.Description().empty() ? error.ErrorMessage()
                                                                      : error.Description().c_str());
            throw failure;
        }
        catch (...)
        {
            CError* failure = Make(nullptr, line, format, value);
            failure->AppendString(" (...)");
            throw failure;
        }
    }

    template <class... Args>
    static CError* Make(CError* cause, std::int32_t line, const char* format, Args... args)
    {
        auto* failure = new CError(cause);
        failure->SetMessage(format, args...);
        failure->SetLine(line);
        failure->SetFile("CLumpArrayEx");
        return failure;
    }

    template <class... Args>
    [[noreturn]] static void Fail(CError* cause, std::int32_t line, const char* format, Args... args)
    {
        throw Make(cause, line, format, args...);
    }
};
