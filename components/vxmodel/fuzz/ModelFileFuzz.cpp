// A model file from the fuzzer's bytes, opened through the archive, its whole tree loaded and every
// stream read through the typed getters; then its element tree opened as a model opens it; then
// opened as a model and every scan in it loaded, read back and processed into a new mesh.

#include "components/vxmodel/fuzz/ElementTreeWalk.h"
#include "components/vxmodel/fuzz/ModelFileWalk.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
// One scratch file for the whole run, removed at exit.
const std::string& ScratchPath()
{
    static const std::string path = []
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/modelfile-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
        {
            std::abort();
        }
        ::close(fd);
        std::atexit([] { ::unlink(ScratchPath().c_str()); });
        return pattern;
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = ScratchPath();
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0)
    {
        return 0;
    }
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written <= 0)
        {
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    ::close(fd);
    WalkModelFile(std::u16string(path.begin(), path.end()));
    WalkElementTree(std::u16string(path.begin(), path.end()));
    WalkModelScans(std::u16string(path.begin(), path.end()));
    return 0;
}
