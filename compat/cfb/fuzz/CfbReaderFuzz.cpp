// libFuzzer target over the compound-file reader: whatever the bytes, opening must end
// with a result; a file that opens is read whole, changed, and must open again.

#include "compat/cfb/CfbName.h"
#include "compat/cfb/CfbStorage.h"
#include "compat/cfb/CfbStream.h"
#include "compat/cfb/StorageFlags.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr std::uint32_t kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Reads every element; false when the tree cannot be walked as it enumerates.
bool ReadEverything(CCfbStorage& root)
{
    std::vector<std::unique_ptr<CCfbStorage>> work;
    std::vector<SCfbStat> elements;
    if (root.EnumElements(elements) != S_OK)
    {
        return false;
    }
    std::vector<std::uint8_t> buffer;
    auto visit = [&](CCfbStorage& storage, const std::vector<SCfbStat>& children)
    {
        for (std::size_t i = 0; i < children.size(); ++i)
        {
            const SCfbStat& element = children[i];
            // Of siblings whose names compare equal (foreign files have them), a name
            // reaches one only.
            if (i > 0 && CCfbName::Compare(children[i - 1].name, element.name) == 0)
            {
                continue;
            }
            if (element.type == STGTY_STORAGE)
            {
                std::unique_ptr<CCfbStorage> child;
                if (storage.OpenStorage(element.name, kRead, child) != S_OK)
                {
                    return false;
                }
                work.push_back(std::move(child));
                continue;
            }
            std::unique_ptr<CCfbStream> stream;
            if (storage.OpenStream(element.name, kRead, stream) != S_OK)
            {
                return false;
            }
            buffer.resize(static_cast<std::size_t>(element.size));
            std::uint32_t read = 0;
            if (stream->Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &read) != S_OK ||
                read != element.size)
            {
                return false;
            }
        }
        return true;
    };
    if (!visit(root, elements))
    {
        return false;
    }
    while (!work.empty())
    {
        auto storage = std::move(work.back());
        work.pop_back();
        if (storage->EnumElements(elements) != S_OK || !visit(*storage, elements))
        {
            return false;
        }
    }
    return true;
}

std::string PathOf(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("cfb-fuzz", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size))
    {
        std::abort();
    }
    const std::string path = PathOf(fd);
    bool opened = false;
    {
        std::unique_ptr<CCfbStorage> root;
        if (CCfbStorage::Open(path, kRead, root) == S_OK)
        {
            opened = true;
            if (!ReadEverything(*root))
            {
                std::abort();
            }
        }
    }
    if (opened)
    {
        {
            std::unique_ptr<CCfbStorage> root;
            if (CCfbStorage::Open(path, kWrite, root) != S_OK)
            {
                std::abort();
            }
            std::vector<SCfbStat> elements;
            root->EnumElements(elements);
            if (!elements.empty())
            {
                root->DestroyElement(elements.front().name);
            }
            std::unique_ptr<CCfbStream> stream;
            if (root->CreateStream(u"Fuzz", kWrite | STGM_CREATE, stream) == S_OK)
            {
                std::vector<std::uint8_t> bytes(size % 9000, 0x5A);
                std::uint32_t written = 0;
                stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
            }
        }
        std::unique_ptr<CCfbStorage> root;
        if (CCfbStorage::Open(path, kRead, root) != S_OK || !ReadEverything(*root))
        {
            std::abort(); // what we wrote into an accepted file must read again
        }
    }
    ::close(fd);
    return 0;
}
