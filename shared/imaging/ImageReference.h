#pragma once

#include "shared/imaging/IImageReference.h"

#include <cstdint>
#include <type_traits>
#include <utility>

// The image reference of 8-bit or 16-bit images; holds one reference to its image.
template <class T> class ORVELLE_API CImageReference : public virtual CRefCounted, public IImageReference
{
    static_assert(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>);

public:
    CImageReference(CRefPtr<IImage<T>> image, std::int32_t type) : m_type(type), m_image(std::move(image)) {}

    std::int32_t GetImageType() const override { return m_type; }
    bool GetImage(CRefPtr<IImage<std::uint8_t>>& out) const override { return HandOut(out); }
    bool GetImage(CRefPtr<IImage<std::uint16_t>>& out) const override { return HandOut(out); }
    bool IsValid() const override { return true; }
    void SetImageType(std::int32_t type) override { m_type = type; }

private:
    template <class U> bool HandOut(CRefPtr<IImage<U>>& out) const
    {
        if constexpr (std::is_same_v<T, U>)
        {
            out = m_image;
            return out.IsValid();
        }
        else
        {
            out = nullptr;
            return false;
        }
    }

    std::int32_t m_type = 0;
    CRefPtr<IImage<T>> m_image;
};
