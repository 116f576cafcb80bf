// libFuzzer target over reading image files through the image manager: whatever the bytes, a read
// ends with an image or an error. An image that reads is written as a JPEG and must read again at
// the same size.

#include "shared/imaging/IImage.h"
#include "shared/imaging/IImageReference.h"
#include "shared/imaging/ImageManager.h"
#include "shared/imaging/JpegFileHandler.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
struct SState
{
    CRefPtr<CImageManager> manager{new CImageManager()};
    CRefPtr<CJpegFileHandler> jpeg{new CJpegFileHandler()};
    std::string path;

    SState()
    {
        manager->RegisterFileHandler(jpeg.Get(), 2);
        const char* base = std::getenv("TMPDIR");
        std::string folder = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/imagefuzz-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
        {
            std::abort();
        }
        path = folder + "/input.jpg";
    }
};

bool SameSize(IImageReference& a, IImageReference& b)
{
    CRefPtr<IImage<std::uint8_t>> first;
    CRefPtr<IImage<std::uint8_t>> second;
    a.GetImage(first);
    b.GetImage(second);
    return first && second && first->GetWidth() == second->GetWidth() &&
           first->GetHeight() == second->GetHeight();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SState state;
    FILE* file = std::fopen(state.path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    {
        std::abort();
    }
    const std::int32_t imageType = static_cast<std::int32_t>(size % 3) + 1;
    CRefPtr<IImageReference> image;
    try
    {
        image = state.manager->ReadImageFromFile(state.path.c_str(), imageType, 0);
    }
    catch (CError* error)
    {
        delete error;
        return 0;
    }
    if (!image)
    {
        std::abort(); // success must hand out an image
    }
    // What we read, we can write; what we write, we read again.
    const int memory = ::memfd_create("image-fuzz", MFD_CLOEXEC);
    try
    {
        state.jpeg->WriteToOpenedFile(image.Get(), memory);
        ::lseek(memory, 0, SEEK_SET);
        CRefPtr<IImageReference> again;
        state.jpeg->ReadFromOpenedFile(again, memory, imageType);
        if (!again || !SameSize(*image, *again))
        {
            std::abort();
        }
    }
    catch (CError* error)
    {
        delete error;
        std::abort();
    }
    ::close(memory);
    return 0;
}
