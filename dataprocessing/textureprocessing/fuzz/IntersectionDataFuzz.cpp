// libFuzzer target over the intersection-data reader: whatever the bytes, a read ends in true,
// false or a CLaserIntersectionDataError. A file that reads is written again and must come out
// byte for byte as it went in.

#include "dataprocessing/textureprocessing/LaserIntersectionData.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
struct SState
{
    std::string folder;
    std::string input;
    std::string output;

    SState()
    {
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/intersectionfuzz-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
        {
            std::abort();
        }
        input = folder + "/input.dat";
        output = folder + "/output.dat";
    }
    SState(const SState&) = delete;
    SState& operator=(const SState&) = delete;
    ~SState()
    {
        ::unlink(input.c_str());
        ::unlink(output.c_str());
        ::rmdir(folder.c_str());
    }
};

std::string ReadBack(const std::string& path)
{
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        std::abort();
    }
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    {
        bytes.append(buffer, got);
    }
    std::fclose(file);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SState state;
    FILE* file = std::fopen(state.input.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    {
        std::abort();
    }
    CRefPtr<CLaserIntersectionData> planes(new CLaserIntersectionData());
    try
    {
        if (!planes->ReadFromFile(state.input.c_str()))
        {
            return 0;
        }
    }
    catch (CLaserIntersectionDataError* error)
    {
        delete error;
        return 0;
    }
    if (!planes->WriteToFile(state.output.c_str()) ||
        ReadBack(state.output) != std::string(reinterpret_cast<const char*>(data), size))
    {
        std::abort();
    }
    return 0;
}
