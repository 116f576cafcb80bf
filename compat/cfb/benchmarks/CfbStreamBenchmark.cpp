// Reading and writing one large stream against plain file I/O of the same size on the
// same run. Each iteration times both; "ratio" is plain time / compound-file time, so
// 1.0 means as fast as plain files and 0.5 means half their speed.

#include "compat/cfb/CfbStorage.h"
#include "compat/cfb/CfbStream.h"
#include "compat/cfb/StorageFlags.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr std::size_t kSize = 256u << 20;
constexpr std::size_t kBlock = 1u << 20;
constexpr std::uint32_t kCreate = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE;
constexpr std::uint32_t kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

class CScratch
{
public:
    CScratch()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/cfbbench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            std::abort();
        }
        m_folder = pattern;
    }
    ~CScratch() { std::filesystem::remove_all(m_folder); }
    std::string Plain() const { return (m_folder / "plain.bin").string(); }
    std::string Compound() const { return (m_folder / "compound.scn").string(); }

private:
    std::filesystem::path m_folder;
};

using CClock = std::chrono::steady_clock;

// Both writers start from a new file: truncating a large one costs the file system
// differently than the write itself. Both end by waiting for the disk, as the release of
// a compound file does.
double WritePlain(const std::string& path, const std::vector<char>& block)
{
    ::unlink(path.c_str());
    const auto start = CClock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (std::size_t done = 0; done < kSize; done += kBlock)
    {
        if (::write(fd, block.data(), kBlock) != static_cast<ssize_t>(kBlock))
        {
            std::abort();
        }
    }
    ::fdatasync(fd);
    ::close(fd);
    return std::chrono::duration<double>(CClock::now() - start).count();
}

double WriteCompound(const std::string& path, const std::vector<char>& block)
{
    ::unlink(path.c_str());
    const auto start = CClock::now();
    {
        std::unique_ptr<CCfbStorage> root;
        std::unique_ptr<CCfbStream> stream;
        if (CCfbStorage::Create(path, kCreate, root) != S_OK ||
            root->CreateStream(u"Depth", kCreate, stream) != S_OK)
        {
            std::abort();
        }
        for (std::size_t done = 0; done < kSize; done += kBlock)
        {
            std::uint32_t written = 0;
            if (stream->Write(block.data(), kBlock, &written) != S_OK)
            {
                std::abort();
            }
        }
    } // the final release commits and waits for the disk
    return std::chrono::duration<double>(CClock::now() - start).count();
}

double ReadPlain(const std::string& path, std::vector<char>& block)
{
    const auto start = CClock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (std::size_t done = 0; done < kSize; done += kBlock)
    {
        if (::read(fd, block.data(), kBlock) != static_cast<ssize_t>(kBlock))
        {
            std::abort();
        }
    }
    ::close(fd);
    return std::chrono::duration<double>(CClock::now() - start).count();
}

double ReadCompound(const std::string& path, std::vector<char>& block)
{
    const auto start = CClock::now();
    std::unique_ptr<CCfbStorage> root;
    std::unique_ptr<CCfbStream> stream;
    if (CCfbStorage::Open(path, kRead, root) != S_OK || root->OpenStream(u"Depth", kRead, stream) != S_OK)
    {
        std::abort();
    }
    for (std::size_t done = 0; done < kSize; done += kBlock)
    {
        std::uint32_t read = 0;
        if (stream->Read(block.data(), kBlock, &read) != S_OK || read != kBlock)
        {
            std::abort();
        }
    }
    stream.reset();
    root.reset();
    return std::chrono::duration<double>(CClock::now() - start).count();
}

void Report(benchmark::State& state, double plain, double compound)
{
    const double megabytes = static_cast<double>(kSize) * static_cast<double>(state.iterations()) / (1 << 20);
    state.counters["plain_MB/s"] = megabytes / plain;
    state.counters["cfb_MB/s"] = megabytes / compound;
    state.counters["ratio"] = plain / compound;
    state.SetBytesProcessed(static_cast<std::int64_t>(kSize) * state.iterations());
}

void BM_LargeStreamWrite(benchmark::State& state)
{
    CScratch scratch;
    const std::vector<char> block(kBlock, 'w');
    double plain = 0;
    double compound = 0;
    bool plainFirst = true;
    for (auto _ : state)
    {
        // Alternate the order so that neither side always meets a busier page cache.
        const double p = plainFirst ? WritePlain(scratch.Plain(), block) : 0;
        const double c = WriteCompound(scratch.Compound(), block);
        const double q = plainFirst ? p : WritePlain(scratch.Plain(), block);
        plainFirst = !plainFirst;
        plain += q;
        compound += c;
        state.SetIterationTime(c);
    }
    Report(state, plain, compound);
}

void BM_LargeStreamRead(benchmark::State& state)
{
    CScratch scratch;
    std::vector<char> block(kBlock, 'r');
    WritePlain(scratch.Plain(), block);
    WriteCompound(scratch.Compound(), block);
    double plain = 0;
    double compound = 0;
    bool plainFirst = true;
    for (auto _ : state)
    {
        const double p = plainFirst ? ReadPlain(scratch.Plain(), block) : 0;
        const double c = ReadCompound(scratch.Compound(), block);
        const double q = plainFirst ? p : ReadPlain(scratch.Plain(), block);
        plainFirst = !plainFirst;
        plain += q;
        compound += c;
        state.SetIterationTime(c);
    }
    Report(state, plain, compound);
}
} // namespace

BENCHMARK(BM_LargeStreamWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_LargeStreamRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
