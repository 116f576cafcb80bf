// JPEG encode and decode of a 2048 × 1536 colour image, each against libjpeg-turbo's command-line
// tools on the same pixels in the same run: cjpeg on the same pixmap at quality 85, djpeg on the
// same file. The tools' time includes starting the process and reading or writing the pixmap; ours
// includes creating the image. Counters: MB/s of image data for both and ours/tool time.

#include "shared/imaging/IImage.h"
#include "shared/imaging/ImageReference.h"
#include "shared/imaging/InterlacedImage.h"
#include "shared/imaging/JpegFileHandler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr std::uint32_t kWidth = 2048;
constexpr std::uint32_t kHeight = 1536;
constexpr double kImageBytes = double(kWidth) * kHeight * 3;

// A photograph-like picture: smooth shading with fine texture, so that the coder has real work.
struct SFixture
{
    std::string folder;
    std::string pixmap;
    std::string jpeg;
    CRefPtr<IImageReference> image;

    SFixture()
    {
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/jpegbench-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
        {
            std::abort();
        }
        pixmap = folder + "/image.ppm";
        jpeg = folder + "/image.jpg";
        CRefPtr<CInterlacedImage> pixels(new CInterlacedImage());
        pixels->CreateImage(kWidth, kHeight, 3, 1);
        std::ofstream out(pixmap, std::ios::binary);
        out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        std::string row(kWidth * 3, '\0');
        std::uint32_t noise = 12345;
        for (std::uint32_t y = 0; y < kHeight; ++y)
        {
            for (std::uint32_t x = 0; x < kWidth; ++x)
            {
                noise = noise * 1103515245u + 12345u;
                const int grain = static_cast<int>((noise >> 16) & 15) - 8;
                const int red = 40 + static_cast<int>(170 * x / kWidth) + grain;
                const int green = 30 + static_cast<int>(190 * y / kHeight) + grain;
                const int blue = 200 - (red + green) / 4 + ((x / 64 + y / 64) % 2) * 30;
                row[x * 3] = static_cast<char>(red);
                row[x * 3 + 1] = static_cast<char>(green);
                row[x * 3 + 2] = static_cast<char>(blue);
                // Type 2 holds blue, green, red, bottom row first.
                std::uint8_t* pixel = pixels->GetBuffer() + (kHeight - 1 - y) * pixels->GetPitch() + x * 3;
                pixel[0] = static_cast<std::uint8_t>(blue);
                pixel[1] = static_cast<std::uint8_t>(green);
                pixel[2] = static_cast<std::uint8_t>(red);
            }
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
        out.close();
        image = new CImageReference<std::uint8_t>(pixels, 2);
        CRefPtr<CJpegFileHandler> handler(new CJpegFileHandler());
        handler->WriteImageToFile(image.Get(), jpeg.c_str(), 2);
    }
};

SFixture& Fixture()
{
    static SFixture fixture;
    return fixture;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the tool and waits for it; seconds taken.
double TimeTool(const std::vector<std::string>& arguments, benchmark::State& state)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
    {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int status = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        state.SkipWithError(
            (arguments[0] + " failed (scripts/setup.sh installs libjpeg-turbo-progs)").c_str());
    }
    return SecondsSince(start);
}

void Report(benchmark::State& state, double ours, double tool, const char* toolName)
{
    state.counters["ours_MBps"] = kImageBytes * static_cast<double>(state.iterations()) / ours / 1e6;
    state.counters[std::string(toolName) + "_MBps"] =
        kImageBytes * static_cast<double>(state.iterations()) / tool / 1e6;
    state.counters["ours_per_tool"] = ours / tool;
}

void JpegEncode(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    CRefPtr<CJpegFileHandler> handler(new CJpegFileHandler());
    const int memory = ::memfd_create("jpeg-encode", MFD_CLOEXEC);
    const std::string output = fixture.folder + "/cjpeg.jpg";
    double ours = 0;
    double tool = 0;
    for (auto _ : state)
    {
        ::ftruncate(memory, 0);
        ::lseek(memory, 0, SEEK_SET);
        const auto start = std::chrono::steady_clock::now();
        handler->WriteToOpenedFile(fixture.image.Get(), memory);
        const double seconds = SecondsSince(start);
        ours += seconds;
        state.SetIterationTime(seconds);
        tool += TimeTool({"cjpeg", "-quality", "85", "-outfile", output, fixture.pixmap}, state);
    }
    ::close(memory);
    Report(state, ours, tool, "cjpeg");
}

void JpegDecode(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    CRefPtr<CJpegFileHandler> handler(new CJpegFileHandler());
    const int file = ::open(fixture.jpeg.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string output = fixture.folder + "/djpeg.ppm";
    double ours = 0;
    double tool = 0;
    for (auto _ : state)
    {
        ::lseek(file, 0, SEEK_SET);
        const auto start = std::chrono::steady_clock::now();
        CRefPtr<IImageReference> image;
        handler->ReadFromOpenedFile(image, file, 2);
        const double seconds = SecondsSince(start);
        benchmark::DoNotOptimize(image.Get());
        ours += seconds;
        state.SetIterationTime(seconds);
        tool += TimeTool({"djpeg", "-pnm", "-outfile", output, fixture.jpeg}, state);
    }
    ::close(file);
    Report(state, ours, tool, "djpeg");
}
} // namespace

BENCHMARK(JpegEncode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecode)->UseManualTime()->Unit(benchmark::kMillisecond);
