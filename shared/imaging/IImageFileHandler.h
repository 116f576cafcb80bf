#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

class IImageReference;

// Reads and writes one image file format; registered with an image manager under its file type.
// Failures are raised as errors derived from CError.
class ORVELLE_API IImageFileHandler : public virtual IRefCounted
{
public:
    // Creates the image, of the image type asked for, into image and returns it as well.
    virtual CRefPtr<IImageReference> ReadImageFromFile(CRefPtr<IImageReference>& image, const char* path,
                                                       std::int32_t imageType, std::int32_t fileType) = 0;
    virtual void WriteImageToFile(IImageReference* image, const char* path, std::int32_t fileType) = 0;
};
