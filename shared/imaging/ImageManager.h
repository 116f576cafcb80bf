#pragma once

#include "shared/datastructures/RefPtrIntIndex.h"
#include "shared/imaging/IImageFileHandler.h"
#include "shared/imaging/IImageManager.h"
#include "shared/system/Error.h"

ORVELLE_DECLARE_ERROR(CImageManagerError, CError);

class CImageManager : public virtual CRefCounted, public IImageManager
{
public:
    CImageManager();
    ~CImageManager() override;

    CRefPtr<IImageReference> CreateImage(std::int32_t type, std::uint32_t width, std::uint32_t height,
                                         bool allocate) override;
    CRefPtr<IImageReference> ReadImageFromFile(const char* path, std::int32_t imageType,
                                               std::int32_t fileType) override;
    void WriteImageToFile(IImageReference* image, const char* path, std::int32_t fileType) override;
    void RegisterFileHandler(IImageFileHandler* handler, std::int32_t fileType) override;

private:
    // The handler of the file type; the null-pointer error when there is none.
    CRefPtr<IImageFileHandler> HandlerOf(std::int32_t fileType) const;
    static std::int32_t FileTypeOfPath(const char* path);

    CRefPtr<CRefPtrIntIndex<IImageFileHandler>> m_handlers;
};
