#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

class IImageFileHandler;
class IImageReference;

// Creates images by type and reads and writes them through a handler per file type.
class ORVELLE_API IImageManager : public virtual IRefCounted
{
public:
    // Types are EImageType numbers. An empty reference for type 4; with allocate unset types 1 to 3
    // come without a buffer.
    virtual CRefPtr<IImageReference> CreateImage(std::int32_t type, std::uint32_t width, std::uint32_t height,
                                                 bool allocate) = 0;
    // A file type of 0 is taken from the path's extension ("bmp", "jpg", "png").
    virtual CRefPtr<IImageReference> ReadImageFromFile(const char* path, std::int32_t imageType,
                                                       std::int32_t fileType) = 0;
    virtual void WriteImageToFile(IImageReference* image, const char* path, std::int32_t fileType) = 0;
    // A later registration of the same type replaces the earlier one.
    virtual void RegisterFileHandler(IImageFileHandler* handler, std::int32_t fileType) = 0;
};
