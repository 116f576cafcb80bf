// libFuzzer target over the grid text file: the bytes are the file. Whatever they hold, loading ends
// with a grid or an IMeshError, and a grid that loads triangulates or fails with an IMeshError.
// Grids above 65,536 cells are read but not loaded, to keep each run short.

#include "framework/scan_framework/scanappframework/GridTextReader.h"
#include "framework/scan_framework/scanappframework/Mesh.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int file = ::memfd_create("grid-text", MFD_CLOEXEC);
    if (file < 0 || ::write(file, data, size) != static_cast<ssize_t>(size))
    {
        std::abort();
    }
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<SGridTextRecord> records;
    std::string failure;
    const CGridTextReader::EResult result = CGridTextReader::Read(path, width, height, records, failure);
    if (result == CGridTextReader::eRead && records.size() > size)
    {
        std::abort();
    }
    if (result == CGridTextReader::eRead && std::int64_t{width} * height <= 65536)
    {
        CMesh* mesh = new CMesh();
        try
        {
            mesh->Load(path.c_str(), 1);
            mesh->Triangulate(size % 3);
        }
        catch (CError* error)
        {
            delete error;
        }
        mesh->Release();
    }
    ::close(file);
    return 0;
}
