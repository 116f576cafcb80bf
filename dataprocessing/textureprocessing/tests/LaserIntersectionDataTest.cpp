#include "dataprocessing/textureprocessing/LaserIntersectionData.h"

#include "framework/ui_framework/tests/OpTestSupport.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <vector>

namespace
{
constexpr std::int32_t kEmpty = INT_MAX;
constexpr std::int32_t kMasked = INT_MAX - 1;

// The file as its format lays it out, built independently of the class under test.
class CFileBytes
{
public:
    CFileBytes& UInt32(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
        {
            m_bytes.push_back(static_cast<char>(value >> shift));
        }
        return *this;
    }
    CFileBytes& Int32s(const std::vector<std::int32_t>& values)
    {
        for (std::int32_t value : values)
        {
            UInt32(static_cast<std::uint32_t>(value));
        }
        return *this;
    }
    CFileBytes& Bytes(const std::vector<std::uint8_t>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    CFileBytes& Header(std::uint32_t width, std::uint32_t height, std::uint32_t count)
    {
        return UInt32(width).UInt32(height).UInt32(count);
    }
    std::string Text() const { return m_bytes; }

private:
    std::string m_bytes;
};

LaserPositionPlane Plane(std::uint32_t values, std::int32_t first)
{
    LaserPositionPlane plane(values);
    for (std::uint32_t i = 0; i < values; ++i)
    {
        plane[i] = first + static_cast<std::int32_t>(i);
    }
    return plane;
}

// 5 x 3 pixels, three planes: type 1 has planes 0 and 2, type 2 only plane 1 (entry 0 absent).
CRefPtr<CLaserIntersectionData> SampleData()
{
    CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
    data->SetImageInfo(5, 3, true, false);
    LaserPositionPlanes type1(3);
    type1[0] = Plane(15, 100);
    type1[0][0] = kEmpty;
    type1[0][1] = kMasked;
    type1[0][2] = -7;
    type1[2] = Plane(15, 300);
    LaserPositionPlanes type2(3);
    type2[1] = Plane(15, 200);
    data->SetPlanes(std::move(type1), 3, 1);
    data->SetPlanes(std::move(type2), 3, 2);
    return data;
}

std::string SampleBytes()
{
    std::vector<std::int32_t> first = Plane(15, 100);
    first[0] = kEmpty;
    first[1] = kMasked;
    first[2] = -7;
    return CFileBytes()
        .Header(5, 3, 3)
        .Bytes({1, 0, 1})
        .Bytes({0, 1, 0})
        .Int32s(first)          // type 1, plane 0
        .Int32s(Plane(15, 200)) // type 2, plane 1
        .Int32s(Plane(15, 300)) // type 1, plane 2
        .Text();
}

std::vector<std::int32_t> Values(CLaserIntersectionData& data, std::uint32_t index, std::int32_t type)
{
    const std::int32_t* plane = data.GetPlane(index, type);
    const std::size_t count =
        static_cast<std::size_t>(data.GetWidth()) * static_cast<std::size_t>(data.GetHeight());
    return plane ? std::vector<std::int32_t>(plane, plane + count) : std::vector<std::int32_t>{};
}

TEST(LaserIntersectionDataTest, NewDataIsEmptyWithTheDocumentedDefaults)
{
    CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
    EXPECT_EQ(22235, data->GetId());
    EXPECT_STREQ("Laser Intersection Data", data->GetName());
    EXPECT_EQ(1, data->GetRefCount());
    EXPECT_EQ(0u, data->GetPlaneCount());
    EXPECT_EQ(0, data->GetWidth());
    EXPECT_EQ(0, data->GetHeight());
    EXPECT_TRUE(data->IsInterpolated());
    EXPECT_TRUE(data->IsHalfResolution());
    EXPECT_EQ(1, data->GetPanMultiplier());
    EXPECT_EQ(INT_MAX, data->GetPandriveThreshold());
    EXPECT_EQ(nullptr, data->GetPlanes(1));
    EXPECT_EQ(nullptr, data->GetPlanes(2));
    EXPECT_TRUE(data->GetPanPositions().empty());
    EXPECT_TRUE(data->GetFramePositions().empty());
    CRefPtr<IScanOpData> asScanData(data);
    EXPECT_EQ(2, data->GetRefCount());
}

TEST(LaserIntersectionDataTest, ErrorsAreScanOpDataErrorsKeyedByTheirClass)
{
    CLaserIntersectionDataError error(nullptr, "x");
    EXPECT_STREQ("CLaserIntersectionDataError", error.GetKey());
    EXPECT_NE(nullptr, dynamic_cast<IScanOpDataError*>(&error));
}

TEST(LaserIntersectionDataTest, PlaneLookupAnswersOnlyForPlanesInUse)
{
    CRefPtr<CLaserIntersectionData> data = SampleData();
    EXPECT_EQ(3u, data->GetPlaneCount());
    ASSERT_NE(nullptr, data->GetPlanes(1));
    EXPECT_EQ(3u, data->GetPlanes(1)->size());
    EXPECT_EQ(nullptr, data->GetPlanes(0));
    EXPECT_EQ(nullptr, data->GetPlanes(3));
    EXPECT_EQ(100 + 5, data->GetPlane(0, 1)[5]);
    EXPECT_EQ(nullptr, data->GetPlane(1, 1)); // absent entry
    EXPECT_EQ(nullptr, data->GetPlane(0, 2));
    EXPECT_EQ(200, data->GetPlane(1, 2)[0]);
    EXPECT_EQ(nullptr, data->GetPlane(3, 1)); // index = plane count
    EXPECT_EQ(nullptr, data->GetPlane(0, 3)); // no such type
    EXPECT_EQ(nullptr, data->GetPlane(0, 0));
}

TEST(LaserIntersectionDataTest, SetPlanesWithAnotherTypeChangesOnlyThePlaneCount)
{
    CRefPtr<CLaserIntersectionData> data = SampleData();
    LaserPositionPlanes* before = data->GetPlanes(1);
    data->SetPlanes(LaserPositionPlanes(7), 7, 3);
    EXPECT_EQ(7u, data->GetPlaneCount());
    EXPECT_EQ(before, data->GetPlanes(1));
    EXPECT_EQ(3u, data->GetPlanes(1)->size());
    // Entries beyond a shorter array are absent planes.
    EXPECT_EQ(nullptr, data->GetPlane(5, 1));
    EXPECT_EQ(300, data->GetPlane(2, 1)[0]);
}

TEST(LaserIntersectionDataTest, PlanesAreEnlargedByTakingAndHandingBackTheArray)
{
    CRefPtr<CLaserIntersectionData> data = SampleData();
    const std::int32_t* kept = data->GetPlane(0, 1);
    std::optional<LaserPositionPlanes> planes = data->TakePlanes(1);
    ASSERT_TRUE(planes);
    EXPECT_EQ(nullptr, data->GetPlanes(1));
    planes->resize(8);
    (*planes)[3] = Plane(15, 400);
    data->SetPlanes(std::move(planes), 4, 1);
    EXPECT_EQ(kept, data->GetPlane(0, 1)); // the plane itself never moved
    EXPECT_EQ(400, data->GetPlane(3, 1)[0]);
    data->SetPlanes(std::nullopt, 4, 2);
    EXPECT_EQ(nullptr, data->GetPlanes(2));
    EXPECT_FALSE(data->TakePlanes(2));
    EXPECT_FALSE(data->TakePlanes(5));
}

TEST(LaserIntersectionDataTest, ImageInfoAndPanMultiplierAreStored)
{
    CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
    data->SetImageInfo(640, 480, false, false);
    data->SetPanMultiplier(4);
    data->SetPandriveThreshold(182);
    EXPECT_EQ(640, data->GetWidth());
    EXPECT_EQ(480, data->GetHeight());
    EXPECT_FALSE(data->IsInterpolated());
    EXPECT_FALSE(data->IsHalfResolution());
    EXPECT_EQ(4, data->GetPanMultiplier());
    EXPECT_EQ(182, data->GetPandriveThreshold());
}

TEST(LaserIntersectionDataTest, PanPositionsAreUniqueAndSortedFramePositionsKeepTheirOrder)
{
    CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
    for (std::int32_t position : {30, 10, 20, 10})
    {
        data->AddPanPosition(position);
    }
    data->AddFramePositions(5, 9);
    data->AddFramePositions(1, 2);
    data->AddFramePositions(5, 9);
    EXPECT_EQ((std::set<std::int32_t>{10, 20, 30}), data->GetPanPositions());
    EXPECT_EQ((std::vector<LaserFramePosition>{{5, 9}, {1, 2}, {5, 9}}), data->GetFramePositions());
    data->ClearPanPositions();
    EXPECT_TRUE(data->GetPanPositions().empty());
    EXPECT_TRUE(data->GetFramePositions().empty());
}

TEST(LaserIntersectionDataTest, ClearKeepsTheFramePositionsAndSaysSoOnTheDebugOutput)
{
    optest::CScopedOpRegistry registry;
    CRefPtr<CLaserIntersectionData> data = SampleData();
    data->AddPanPosition(7);
    data->AddFramePositions(1, 2);
    data->SetPanMultiplier(4);
    data->Clear();
    EXPECT_EQ(0u, data->GetPlaneCount());
    EXPECT_EQ(nullptr, data->GetPlanes(1));
    EXPECT_EQ(nullptr, data->GetPlanes(2));
    EXPECT_FALSE(data->IsInterpolated());
    EXPECT_TRUE(data->IsHalfResolution());
    EXPECT_TRUE(data->GetPanPositions().empty());
    EXPECT_EQ((std::vector<LaserFramePosition>{{1, 2}}), data->GetFramePositions());
    EXPECT_EQ(5, data->GetWidth());
    EXPECT_EQ(4, data->GetPanMultiplier());
    std::size_t notes = 0;
    for (const auto& record : registry.Listener().Records())
    {
        if (record.kind == "comment" && record.name == "CLaserIntersectionData::Clear")
        {
            EXPECT_EQ("@@@ Planes cleared out!\n", record.text);
            ++notes;
        }
    }
    EXPECT_EQ(1u, notes);
}

// ---- The intersection-data file ----

class LaserIntersectionDataFileTest : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return m_scratch / name; }

    CScratchFolder m_scratch;
};

TEST_F(LaserIntersectionDataFileTest, WrittenFileIsTheDocumentedLayoutByteForByte)
{
    const std::string path = PathOf("planes.dat");
    ASSERT_TRUE(SampleData()->WriteToFile(path.c_str()));
    EXPECT_EQ(SampleBytes(), ReadFileBytes(path));
    EXPECT_EQ((std::vector<std::string>{"planes.dat"}), NamesIn(m_scratch.Path()));
}

TEST_F(LaserIntersectionDataFileTest, AFileWrittenAndReadBackIsIdentical)
{
    const std::string first = PathOf("first.dat");
    const std::string second = PathOf("second.dat");
    WriteFileBytes(first, SampleBytes());
    CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
    ASSERT_TRUE(data->ReadFromFile(first.c_str()));
    ASSERT_TRUE(data->WriteToFile(second.c_str()));
    EXPECT_EQ(ReadFileBytes(first), ReadFileBytes(second));

    CRefPtr<CLaserIntersectionData> original = SampleData();
    EXPECT_EQ(5, data->GetWidth());
    EXPECT_EQ(3, data->GetHeight());
    EXPECT_EQ(3u, data->GetPlaneCount());
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        for (std::int32_t type : {1, 2})
        {
            EXPECT_EQ(Values(*original, i, type), Values(*data, i, type))
                << "plane " << i << " type " << type;
        }
    }
    EXPECT_EQ(kEmpty, data->GetPlane(0, 1)[0]);
    EXPECT_EQ(kMasked, data->GetPlane(0, 1)[1]);
    EXPECT_EQ(-7, data->GetPlane(0, 1)[2]);
}

TEST_F(LaserIntersectionDataFileTest, ReadingLeavesWhatTheFileDoesNotHoldAsClearSetsIt)
{
    const std::string path = PathOf("planes.dat");
    WriteFileBytes(path, SampleBytes());
    CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
    data->SetPanMultiplier(4);
    data->SetPandriveThreshold(182);
    data->AddPanPosition(9);
    data->AddFramePositions(1, 2);
    ASSERT_TRUE(data->ReadFromFile(path.c_str()));
    EXPECT_EQ(4, data->GetPanMultiplier());
    EXPECT_EQ(182, data->GetPandriveThreshold());
    EXPECT_TRUE(data->GetPanPositions().empty());
    EXPECT_EQ((std::vector<LaserFramePosition>{{1, 2}}), data->GetFramePositions());
    EXPECT_FALSE(data->IsInterpolated());
    EXPECT_TRUE(data->IsHalfResolution());
}

TEST_F(LaserIntersectionDataFileTest, AMissingTypeArrayIsWrittenAsAbsentPlanes)
{
    CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
    data->SetImageInfo(2, 1, true, true);
    LaserPositionPlanes planes(2);
    planes[1] = {7, 8};
    data->SetPlanes(std::move(planes), 2, 2);
    const std::string path = PathOf("planes.dat");
    ASSERT_TRUE(data->WriteToFile(path.c_str()));
    EXPECT_EQ(CFileBytes().Header(2, 1, 2).Bytes({0, 0, 0, 1}).Int32s({7, 8}).Text(), ReadFileBytes(path));
}

TEST_F(LaserIntersectionDataFileTest, WritingReplacesAnEarlierFileWhole)
{
    const std::string path = PathOf("planes.dat");
    WriteFileBytes(path, std::string(10000, 'x'));
    ASSERT_TRUE(SampleData()->WriteToFile(path.c_str()));
    EXPECT_EQ(SampleBytes(), ReadFileBytes(path));
    EXPECT_EQ((std::vector<std::string>{"planes.dat"}), NamesIn(m_scratch.Path()));
}

TEST_F(LaserIntersectionDataFileTest, FilesThatCannotBeOpenedGiveFalse)
{
    CRefPtr<CLaserIntersectionData> data = SampleData();
    EXPECT_FALSE(data->WriteToFile(PathOf("missing/planes.dat").c_str()));
    EXPECT_FALSE(data->WriteToFile(nullptr));
    EXPECT_FALSE(data->ReadFromFile(PathOf("missing.dat").c_str()));
    EXPECT_FALSE(data->ReadFromFile(nullptr));
    // Nothing was read, so nothing was cleared.
    EXPECT_EQ(3u, data->GetPlaneCount());
}

TEST_F(LaserIntersectionDataFileTest, APlaneOfTheWrongSizeIsNotWrittenAndTheOldFileStays)
{
    const std::string path = PathOf("planes.dat");
    WriteFileBytes(path, "old");
    CRefPtr<CLaserIntersectionData> data = SampleData();
    data->GetPlanes(2)->at(1).pop_back();
    EXPECT_EQ(
        (std::vector<std::string>{"Error writing data to file",
                                  "Plane 1 of type 2 holds 14 positions, not the 5 x 3 of the image, in "
                                  "WriteToFile()."}),
        ORVELLE_ERROR_CHAIN(data->WriteToFile(path.c_str())));
    EXPECT_EQ("old", ReadFileBytes(path));
    EXPECT_EQ((std::vector<std::string>{"planes.dat"}), NamesIn(m_scratch.Path()));
}

// A header of zeros is no error: the read answers false and the data is left cleared.
TEST_F(LaserIntersectionDataFileTest, AZeroInTheHeaderGivesFalse)
{
    const std::string path = PathOf("planes.dat");
    for (const auto& [width, height, count] :
         std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>{
             {0, 3, 1}, {5, 0, 1}, {5, 3, 0}})
    {
        WriteFileBytes(path, CFileBytes().Header(width, height, count).Text());
        CRefPtr<CLaserIntersectionData> data = SampleData();
        EXPECT_FALSE(data->ReadFromFile(path.c_str()));
        EXPECT_EQ(0u, data->GetPlaneCount());
        EXPECT_EQ(nullptr, data->GetPlanes(1));
        EXPECT_EQ(static_cast<std::int32_t>(width), data->GetWidth());
        EXPECT_EQ(static_cast<std::int32_t>(height), data->GetHeight());
    }
}

struct SHostileFile
{
    const char* name;
    std::string bytes;
    // The inner message, with FILE standing for the file's path.
    std::string message;
};

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Every file that is not a whole intersection-data file is refused with what was expected and what
// was found; no count or size from the file is trusted before the file's size confirms it.
std::vector<SHostileFile> HostileFiles()
{
    const std::string sample = SampleBytes();
    const std::string trunc = "The intersection-data file \"FILE\" is truncated: ";
    return {
        {"empty", "",
         "The intersection-data file \"FILE\" holds 0 bytes, fewer than the 12 of its header (width, "
         "height, plane count)."},
        {"short header", sample.substr(0, 11),
         "The intersection-data file \"FILE\" holds 11 bytes, fewer than the 12 of its header (width, "
         "height, plane "
         "count)."},
        {"plane count beyond the file", CFileBytes().Header(5, 3, 0xFFFFFFFFu).Text(),
         "The intersection-data file \"FILE\" holds 12 bytes; the presence bytes of its 4294967295 planes "
         "alone "
         "need 8589934590 after the header."},
        {"presence bytes cut", sample.substr(0, 16),
         "The intersection-data file \"FILE\" holds 16 bytes; the presence bytes of its 3 planes alone need "
         "6 "
         "after the header."},
        {"presence byte neither 0 nor 1", CFileBytes().Header(1, 1, 2).Bytes({1, 0, 0, 7}).Int32s({5}).Text(),
         "The presence byte of plane 1 of type 2 in \"FILE\" is 7; only 0 (absent) and 1 (present) are "
         "allowed."},
        {"last plane cut by one value", sample.substr(0, sample.size() - 4),
         trunc + "it holds 194 bytes, but its header (5 x 3 positions, 3 planes per type, 3 planes present) "
                 "describes 198 bytes."},
        {"planes missing altogether", sample.substr(0, 18),
         trunc + "it holds 18 bytes, but its header (5 x 3 positions, 3 planes per type, 3 planes present) "
                 "describes 198 bytes."},
        {"image size beyond the file",
         CFileBytes().Header(65535, 65535, 1).Bytes({1, 0}).Int32s({1, 2}).Text(),
         trunc + "it holds 22 bytes, but its header (65535 x 65535 positions, 1 planes per type, 1 planes "
                 "present) describes 17179344914 bytes."},
        {"image size beyond 64 bits", CFileBytes().Header(0x7FFFFFFF, 0x7FFFFFFF, 1).Bytes({1, 1}).Text(),
         trunc + "it holds 14 bytes, but its header (2147483647 x 2147483647 positions, 1 planes per type, 2 "
                 "planes present) describes more than 2^64 bytes."},
        {"width beyond a camera image", CFileBytes().Header(0x80000000u, 1, 1).Bytes({0, 0}).Text(),
         "The image size 2147483648 x 1 in \"FILE\" is beyond any camera image (at most 2147483647 per "
         "side)."},
        {"trailing bytes", sample + "x",
         "The intersection-data file \"FILE\" is longer than its header says: it holds 199 bytes, but its "
         "header "
         "(5 x 3 positions, 3 planes per type, 3 planes present) describes 198 bytes."},
    };
}

TEST_F(LaserIntersectionDataFileTest, HostileFilesAreRefusedWithAClearErrorAndLeaveNothingBehind)
{
    const std::string good = PathOf("good.dat");
    WriteFileBytes(good, SampleBytes());
    const std::string path = PathOf("hostile.dat");
    for (const SHostileFile& file : HostileFiles())
    {
        SCOPED_TRACE(file.name);
        WriteFileBytes(path, file.bytes);
        CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
        ASSERT_TRUE(data->ReadFromFile(good.c_str()));
        EXPECT_EQ(
            (std::vector<std::string>{"Error reading data from file", Replace(file.message, "FILE", path)}),
            ORVELLE_ERROR_CHAIN(data->ReadFromFile(path.c_str())));
        EXPECT_EQ(0u, data->GetPlaneCount());
        EXPECT_EQ(nullptr, data->GetPlanes(1));
        EXPECT_EQ(nullptr, data->GetPlanes(2));
        EXPECT_EQ(0, data->GetWidth());
        EXPECT_EQ(0, data->GetHeight());
    }
}

TEST_F(LaserIntersectionDataFileTest, AFolderIsNoIntersectionDataFile)
{
    CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
    EXPECT_EQ(
        (std::vector<std::string>{"Error reading data from file",
                                  "\"" + m_scratch.Path() +
                                      "\" is not a regular file; an intersection-data file is expected."}),
        ORVELLE_ERROR_CHAIN(data->ReadFromFile(m_scratch.Path().c_str())));
}

TEST_F(LaserIntersectionDataFileTest, ANamedPipeIsRefusedWithoutWaitingForAWriter)
{
    const std::string path = PathOf("pipe.dat");
    ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
    CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
    EXPECT_EQ((std::vector<std::string>{
                  "Error reading data from file",
                  "\"" + path + "\" is not a regular file; an intersection-data file is expected."}),
              ORVELLE_ERROR_CHAIN(data->ReadFromFile(path.c_str())));
}

TEST_F(LaserIntersectionDataFileTest, NamesThatDifferOnlyInCaseMeanTheFileOnDisk)
{
    const std::string path = PathOf("planes.dat");
    WriteFileBytes(path, "old");
    ASSERT_TRUE(SampleData()->WriteToFile(PathOf("Planes.DAT").c_str()));
    EXPECT_EQ((std::vector<std::string>{"planes.dat"}), NamesIn(m_scratch.Path()));
    EXPECT_EQ(SampleBytes(), ReadFileBytes(path));
    CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
    EXPECT_TRUE(data->ReadFromFile(PathOf("PLANES.dat").c_str()));
    EXPECT_EQ(3u, data->GetPlaneCount());
}

// The counts of the hostile files promise gigabytes; with the address space capped at 256 MB above
// what the process holds, reading them must still end in the clear error, not in a failed allocation.
TEST_F(LaserIntersectionDataFileTest, HostileCountsAllocateNothingBeyondTheFile)
{
    const std::string path = PathOf("hostile.dat");
    const int result = RunWithAddressSpaceCap(
        256u << 20,
        [&]
        {
            int index = 20;
            for (const SHostileFile& file : HostileFiles())
            {
                WriteFileBytes(path, file.bytes);
                CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
                try
                {
                    data->ReadFromFile(path.c_str());
                    return index;
                }
                catch (CLaserIntersectionDataError* error)
                {
                    const std::string inner =
                        error->GetInnerError() ? error->GetInnerError()->GetMessage() : "";
                    delete error;
                    if (inner != Replace(file.message, "FILE", path))
                    {
                        return 100 + index;
                    }
                }
                ++index;
            }
            return 0;
        });
    if (result == kNoAddressSpaceFigure)
    {
        GTEST_SKIP() << "no /proc/self/status";
    }
    EXPECT_EQ(0, result);
}

// A full disk is simulated with a file size limit in a child process: the write fails the way it
// would on a full disk. The earlier file must stay whole and no partial file may be left behind.
TEST_F(LaserIntersectionDataFileTest, AFileSizeLimitFailsTheWriteAndKeepsTheEarlierFile)
{
    const std::string path = PathOf("planes.dat");
    WriteFileBytes(path, SampleBytes());
    const int result = RunWithFileSizeLimit(
        4096,
        [&]
        {
            CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
            data->SetImageInfo(100, 100, true, true);
            LaserPositionPlanes planes(1);
            planes[0] = Plane(10000, 0);
            data->SetPlanes(std::move(planes), 1, 1);
            const std::vector<std::string> chain = ORVELLE_ERROR_CHAIN(data->WriteToFile(path.c_str()));
            const std::vector<std::string> expected = {"Error writing data to file",
                                                       "Couldn't write plane 0 of type 1 to \"" + path +
                                                           "\": " + std::strerror(EFBIG)};
            return chain == expected ? 0 : 11;
        });
    EXPECT_EQ(0, result);
    EXPECT_EQ(SampleBytes(), ReadFileBytes(path));
    EXPECT_EQ((std::vector<std::string>{"planes.dat"}), NamesIn(m_scratch.Path()));
}

// A real full disk: a 64 KB memory file system mounted over a folder of the scratch folder, in a
// mount namespace of a child process so that nothing outside it ever sees the mount.
TEST_F(LaserIntersectionDataFileTest, AFullDiskFailsTheWriteAndKeepsTheEarlierFile)
{
    const std::string folder = PathOf("small-disk");
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0777));
    const std::string path = folder + "/planes.dat";
    const int result = RunInChild(
        [&]
        {
            if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            {
                return 77;
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            {
                return 77;
            }
            WriteFileBytes(path, SampleBytes());
            if (ReadFileBytes(path) != SampleBytes())
            {
                return 12;
            }
            CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
            data->SetImageInfo(200, 100, true, true);
            LaserPositionPlanes planes(2);
            planes[0] = Plane(20000, 0);
            planes[1] = Plane(20000, 0);
            data->SetPlanes(std::move(planes), 2, 1);
            const std::vector<std::string> chain = ORVELLE_ERROR_CHAIN(data->WriteToFile(path.c_str()));
            const std::vector<std::string> expected = {"Error writing data to file",
                                                       "Couldn't write plane 0 of type 1 to \"" + path +
                                                           "\": " + std::strerror(ENOSPC)};
            if (chain != expected)
            {
                for (const std::string& message : chain)
                {
                    std::fprintf(stderr, "%s\n", message.c_str());
                }
                return 11;
            }
            if (ReadFileBytes(path) != SampleBytes() ||
                NamesIn(folder) != std::vector<std::string>{"planes.dat"})
            {
                return 13;
            }
            // With the space back the same data goes in whole.
            data->GetPlanes(1)->at(1) = LaserPositionPlane();
            data->SetImageInfo(100, 10, true, true);
            data->GetPlanes(1)->at(0).resize(1000);
            return data->WriteToFile(path.c_str()) && ReadFileBytes(path).size() == 12 + 4 + 4000 ? 0 : 14;
        },
        false);
    if (result == 77)
    {
        GTEST_SKIP() << "no mount namespace for a small disk here";
    }
    EXPECT_EQ(0, result);
    EXPECT_TRUE(NamesIn(folder).empty());
}
} // namespace
