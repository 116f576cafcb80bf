#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/imaging/IImage.h"

#include <cstdint>

// An image together with its type number (EImageType), as the image manager and the file handlers
// pass images around.
class ORVELLE_API IImageReference : public virtual IRefCounted
{
public:
    virtual std::int32_t GetImageType() const = 0;
    // Hands out the image with a new reference; true when the reference holds an image of that element
    // type (out is emptied otherwise).
    virtual bool GetImage(CRefPtr<IImage<std::uint8_t>>& out) const = 0;
    virtual bool GetImage(CRefPtr<IImage<std::uint16_t>>& out) const = 0;
    virtual bool IsValid() const = 0;
    virtual void SetImageType(std::int32_t type) = 0;
};
