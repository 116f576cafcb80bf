// Saving and reopening a model of 100 scans of 300,000 vertices each, against plain file copies of the
// same bytes in the same run. A save commits the working file and copies it to the model file (written
// to disk before it replaces the old one); a reopen copies the model file to a new working file and
// loads the element tree. The plain side does the same: one copy that waits for the disk, one that
// does not. "ratio" is plain time / model time: 1.0 is as fast as copying files, 0.5 half as fast.
#include "compat/Utf.h"
#include "compat/com/ComBstr.h"
#include "components/vxmodel/IArchiveStorage.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/IArchiveStreams.h"
#include "components/vxmodel/IScan.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/VXModelAccess.h"

#include "compat/com/ComObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kScans = 100;
constexpr std::uint32_t kVertices = 300000;
// A grid triangulation holds about two triangles per vertex.
constexpr std::uint32_t kTriangles = 2 * kVertices;

using CClock = std::chrono::steady_clock;

void Check(bool ok)
{
    if (!ok)
    {
        std::abort();
    }
}

void Check(HRESULT hr)
{
    Check(SUCCEEDED(hr));
}

// A scan's "Topology" stream: the vertex count, u, v, x, y, z of each vertex, the triangle count and
// the three corners of each triangle, little-endian.
std::vector<char> TopologyBytes(int seed)
{
    std::vector<char> bytes;
    auto put = [&](const void* value, std::size_t size)
    {
        const char* p = static_cast<const char*>(value);
        bytes.insert(bytes.end(), p, p + size);
    };
    bytes.reserve(8 + 20u * kVertices + 12u * kTriangles);
    put(&kVertices, 4);
    for (std::uint32_t i = 0; i < kVertices; ++i)
    {
        const float vertex[5] = {static_cast<float>(i % 600), static_cast<float>(i / 600),
                                 static_cast<float>(i % 600) * 0.1f, static_cast<float>(i / 600) * 0.1f,
                                 static_cast<float>(seed) + static_cast<float>(i % 97) * 0.01f};
        put(vertex, sizeof vertex);
    }
    put(&kTriangles, 4);
    for (std::uint32_t i = 0; i < kTriangles; ++i)
    {
        const std::int32_t corners[3] = {static_cast<std::int32_t>(i / 2),
                                         static_cast<std::int32_t>(i / 2 + 1),
                                         static_cast<std::int32_t>(i / 2 + 600)};
        put(corners, sizeof corners);
    }
    return bytes;
}

class CScratch
{
public:
    CScratch()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/modelbench-XXXXXX";
        Check(::mkdtemp(pattern.data()) != nullptr);
        m_folder = pattern;
    }
    ~CScratch() { std::filesystem::remove_all(m_folder); }
    std::string Path(const char* leaf) const { return (m_folder / leaf).string(); }

private:
    std::filesystem::path m_folder;
};

CComPtr<IModel> NewModel()
{
    CComObject<CModel>* object = nullptr;
    Check(CComObject<CModel>::CreateInstance(&object));
    CComPtr<IModel> model(object);
    Check(model->AccessKey(VXAccessConstant()));
    return model;
}

// The model to save: 100 scans in the root, each with its topology written through its storage.
CComPtr<IModel> BuildModel(const std::string& path)
{
    CComPtr<IModel> model = NewModel();
    Check(model->Create(CComBSTR::FromUtf8(path), vxFileReadWrite));
    CComPtr<IFamily> root;
    Check(model->get_Root(&root));
    for (int i = 0; i < kScans; ++i)
    {
        const std::vector<char> topology = TopologyBytes(i);
        const std::u16string key = u"S" + CUtf::ToUtf16(std::to_string(1000 + i));
        CComPtr<IScan> scan;
        CComPtr<IArchiveStorage> storage;
        CComPtr<IArchiveStreams> streams;
        CComPtr<IArchiveStream> stream;
        Check(root->get_AddScan(CComBSTR(key.c_str()), &scan));
        Check(scan->get_Element(&storage));
        Check(storage->get_Streams(&streams));
        Check(streams->get_Add(CComBSTR(u"Topology"), &stream));
        Check(stream->WriteData(topology.data(), static_cast<LONG>(topology.size())));
    }
    return model;
}

double CopyFile(const std::string& from, const std::string& to, bool sync)
{
    ::unlink(to.c_str());
    const auto start = CClock::now();
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    Check(in >= 0 && out >= 0);
    std::vector<char> buffer(1 << 20);
    for (ssize_t got; (got = ::read(in, buffer.data(), buffer.size())) > 0;)
    {
        Check(::write(out, buffer.data(), static_cast<std::size_t>(got)) == got);
    }
    if (sync)
    {
        Check(::fsync(out) == 0);
    }
    ::close(in);
    ::close(out);
    return std::chrono::duration<double>(CClock::now() - start).count();
}

void BM_SaveAndReopen(benchmark::State& state)
{
    CScratch scratch;
    const std::string modelPath = scratch.Path("model.scn");
    CComPtr<IModel> model = BuildModel(modelPath);
    CComBSTR modelName = CComBSTR::FromUtf8(modelPath);
    double save = 0;
    double reopen = 0;
    double plainSave = 0;
    double plainReopen = 0;
    std::uintmax_t bytes = 0;
    for (auto _ : state)
    {
        auto start = CClock::now();
        Check(model->Save() == S_OK);
        const double s = std::chrono::duration<double>(CClock::now() - start).count();
        bytes = std::filesystem::file_size(modelPath);

        CComPtr<IModel> reader = NewModel();
        start = CClock::now();
        Check(reader->Open(modelName, vxFileRead) == S_OK);
        const double r = std::chrono::duration<double>(CClock::now() - start).count();
        Check(reader->Close());

        plainSave += CopyFile(modelPath, scratch.Path("plain-save.bin"), true);
        plainReopen += CopyFile(modelPath, scratch.Path("plain-open.bin"), false);
        save += s;
        reopen += r;
        state.SetIterationTime(s + r);
    }
    const double megabytes = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / (1 << 20);
    state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["save_MB/s"] = megabytes / save;
    state.counters["reopen_MB/s"] = megabytes / reopen;
    state.counters["plain_MB/s"] = 2 * megabytes / (plainSave + plainReopen);
    state.counters["save_ratio"] = plainSave / save;
    state.counters["reopen_ratio"] = plainReopen / reopen;
    state.counters["ratio"] = (plainSave + plainReopen) / (save + reopen);
    state.SetBytesProcessed(static_cast<std::int64_t>(2 * bytes) * state.iterations());
}
} // namespace

BENCHMARK(BM_SaveAndReopen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
