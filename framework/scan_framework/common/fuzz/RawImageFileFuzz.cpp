// libFuzzer target over the raw image reader: whatever the bytes of a raw file, a read ends with a
// frame or an error. A frame that reads is written again and reads back to the same file bytes.

#include "framework/scan_framework/common/RawImageReaderWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
const std::string& Folder()
{
    static const std::string folder = []
    {
        // In the current folder, which the fuzz script makes the target's own work folder, so that
        // a run cut short leaves nothing outside it.
        std::string pattern = std::filesystem::current_path().string() + "/rawimage-scratch-XXXXXX";
        if (!::mkdtemp(pattern.data()))
        {
            std::abort();
        }
        return pattern;
    }();
    // Registered after the folder's name is made, so it runs before the name goes.
    static const bool cleanup = []
    {
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return true;
    }();
    (void)cleanup;
    return folder;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the file; null after an error.
CRefPtr<IRawImageData> Read(CRawImageReaderWriter& files, const std::string& path)
{
    try
    {
        return files.ReadRawImage(path.c_str());
    }
    catch (CError* error)
    {
        delete error;
        return {};
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = Folder() + "/input.raw";
    const std::string first = Folder() + "/first.raw";
    const std::string second = Folder() + "/second.raw";
    if (std::FILE* file = std::fopen(input.c_str(), "wb"))
    {
        const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
        std::fclose(file);
        if (!written)
        {
            std::abort();
        }
    }
    CRefPtr<CRawImageReaderWriter> files(new CRawImageReaderWriter());
    const CRefPtr<IRawImageData> image = Read(*files, input);
    if (!image)
    {
        return 0;
    }
    // What was read must write, read again and write the same bytes.
    try
    {
        files->WriteRawImage(first.c_str(), image);
        const CRefPtr<IRawImageData> again = files->ReadRawImage(first.c_str());
        if (!again)
        {
            std::abort();
        }
        files->WriteRawImage(second.c_str(), again);
    }
    catch (CError* error)
    {
        delete error;
        std::abort();
    }
    if (FileBytes(first) != FileBytes(second))
    {
        std::abort();
    }
    return 0;
}
