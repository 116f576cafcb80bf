// The image pipe's read path for full 2048 × 1536 area images: from the simulated scanner's bulk
// endpoint into a pool slot, framed and wrapped as a raw image without a copy, and released back
// to the pool; against memcpy of the same bytes. A second figure runs the read thread end to end.

#include "device/USBInterface.h"
#include "device/USBScanComm.h"
#include "device/simulator/SimulatedUsbBackend.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr std::uint32_t kRows = 1536;
constexpr std::uint32_t kColumns = 2048;
constexpr std::size_t kRecordBytes = 160 + std::size_t{kRows} * kColumns;

struct SSimulatedComm
{
    SSimulatedComm()
    {
        auto backend = std::make_unique<CSimulatedUsbBackend>();
        scanner = std::make_shared<CScannerSimulator>();
        scanner->SetImageFormat(kRows, kColumns, 1);
        const UsbHandle handle = backend->Plug(scanner);
        usb = std::make_unique<CUSBInterface>(std::move(backend), SUsbMatch{0x1234, 1});
        auto record = std::make_unique<SUsbDeviceRecord>();
        record->handle = handle;
        comm = new CUSBScanComm(usb.get(), std::move(record));
    }
    ~SSimulatedComm()
    {
        comm->Stop(2000);
        comm = nullptr;
        usb.reset();
    }

    std::shared_ptr<CScannerSimulator> scanner;
    std::unique_ptr<CUSBInterface> usb;
    CRefPtr<CUSBScanComm> comm;
};

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kRecordBytes));
}

// Seconds that memcpy takes for the bytes of `records` records, between two buffers of a slot's size.
double MemcpySeconds(benchmark::IterationCount records)
{
    std::vector<std::uint8_t> source(kRecordBytes, 0x5A);
    std::unique_ptr<std::uint8_t[]> target(new std::uint8_t[kRecordBytes]);
    std::memset(target.get(), 0, kRecordBytes);
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < records; ++i)
    {
        std::memcpy(target.get(), source.data(), kRecordBytes);
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// The ratio vs_memcpy is the read path's rate over memcpy's for the same bytes, measured right after.
void BM_ReadPathIntoPoolSlots(benchmark::State& state)
{
    SSimulatedComm simulated;
    DeviceCommand reply;
    simulated.comm->CommandResponse(DeviceCommand::Make(DeviceCommand::kStartImaging), reply);
    simulated.comm->CreateReadBuffer();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        simulated.comm->ReadScanline();
        CRefPtr<IRawImageData> image = simulated.comm->BuildImage();
        benchmark::DoNotOptimize(image->GetBuffer(0));
    }
    const std::chrono::duration<double> readTime = std::chrono::steady_clock::now() - start;
    SetBytes(state);
    state.counters["vs_memcpy"] = MemcpySeconds(state.iterations()) / readTime.count();
}
BENCHMARK(BM_ReadPathIntoPoolSlots)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpySameBytes(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.SetIterationTime(MemcpySeconds(1));
    }
    SetBytes(state);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseManualTime();

// The read thread with a listener that lets every image go at once; its loop polls for a stop
// once per record.
class CDroppingListener : public IImageDataListener, public virtual CRefCounted
{
public:
    CRefPtr<IRawImageData> GetImage(std::int32_t) override { return nullptr; }
    float GiveImage(const CRefPtr<IRawImageData>&) override
    {
        ++m_given;
        return 0.0f;
    }
    void EmptyList() override {}
    void SetMaxImages(std::uint32_t) override {}
    std::uint32_t GetMaxImages() override { return 5; }
    bool IsProducerActive() override { return true; }
    void SetProducerActive(bool) override {}
    std::uint32_t GetImageCount() override { return 0; }
    std::uint32_t GetDroppedCount() override { return 0; }
    std::uint32_t GetGivenCount() override { return m_given; }
    void SetPollPeriod(std::uint32_t) override {}
    void SetMemoryPool(const CRefPtr<CMemoryPool>&) override {}

    std::atomic<std::uint32_t> m_given{0};
};

void BM_ReadThreadEndToEnd(benchmark::State& state)
{
    SSimulatedComm simulated;
    simulated.comm->SetAttached(true);
    CRefPtr<CDroppingListener> listener = new CDroppingListener();
    simulated.comm->StartImaging(DeviceCommand::Make(DeviceCommand::kStartImaging), listener);
    for (auto _ : state)
    {
        const std::uint32_t target = listener->m_given + 1;
        while (listener->m_given < target)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    SetBytes(state);
    simulated.comm->StopImaging();
}
BENCHMARK(BM_ReadThreadEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
} // namespace
