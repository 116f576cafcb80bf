#include "dataprocessing/textureprocessing/LaserCalibration.h"

#include "dataprocessing/textureprocessing/ILaserLayout.h"
#include "dataprocessing/textureprocessing/ILaserPlane.h"
#include "dataprocessing/textureprocessing/LaserCalibrationParts.h"
#include "dataprocessing/textureprocessing/tests/CalibrationRecords.h"
#include "framework/scan_framework/common/IPanScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

namespace
{
template <class F> std::string ErrorOf(F&& work)
{
    try
    {
        work();
    }
    catch (CError* error)
    {
        return TakeErrorText(error);
    }
    return "<no error>";
}

CRefPtr<CLaserCalibration> NewCalibration()
{
    CRefPtr<CLaserCalibration> calibration(new CLaserCalibration());
    calibration->SetPandriveCount(4000);
    return calibration;
}

std::int32_t Read(CLaserCalibration& calibration, const std::vector<std::uint8_t>& bytes)
{
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    return calibration.ReadFromStream(stream);
}

std::vector<std::uint8_t> Write(CLaserCalibration& calibration, std::int32_t revision)
{
    std::ostringstream stream;
    const std::int32_t written = calibration.WriteToStreamVersion(stream, revision);
    const std::string text = stream.str();
    EXPECT_EQ(static_cast<std::size_t>(written), text.size());
    return {text.begin(), text.end()};
}
} // namespace

TEST(LaserCalibrationTest, NewCalibrationHasNothingToComputeFrom)
{
    CRefPtr<CLaserCalibration> calibration = NewCalibration();
    EXPECT_EQ(calibration->GetRevision(), 0);
    EXPECT_FALSE(calibration->ComputeXYMaps());
    float* x = reinterpret_cast<float*>(1);
    float* y = reinterpret_cast<float*>(1);
    calibration->GetXYMaps(x, y);
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(y, nullptr);
    double fx, fy, cx, cy, skew, distortion[8];
    EXPECT_FALSE(calibration->GetCameraModel(fx, fy, cx, cy, distortion, skew));
    EXPECT_EQ(calibration->GetSerializedSize(), 1204);
    EXPECT_STREQ(calibration->GetSerialNumber()->GetText(), "-2");
    EXPECT_EQ(calibration->GetLaserCount(), 0);
}

// Each revision's record size, the bytes the reader consumes and a field from each part of it.
TEST(LaserCalibrationTest, ReadsEveryRevisionAtItsSize)
{
    struct SCase
    {
        std::int32_t revision;
        std::vector<std::uint8_t> record;
        std::size_t size;
    };
    const SCase cases[] = {
        {7, Revision7Record(), 1804}, {6, Revision6Record(), 1361}, {5, Revision5Record(), 1304}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.revision);
        ASSERT_EQ(c.record.size(), c.size);
        CRefPtr<CLaserCalibration> calibration = NewCalibration();
        EXPECT_EQ(Read(*calibration, c.record), static_cast<std::int32_t>(c.size));
        EXPECT_EQ(calibration->GetRevision(), c.revision);
        std::int32_t width = 0, height = 0;
        calibration->GetImageSize(width, height);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        EXPECT_EQ(calibration->GetLaserCount(), 3);
        EXPECT_EQ(calibration->GetSerializedSize(), 1804);
        EXPECT_DOUBLE_EQ(calibration->GetDepth(), 6.0);
        EXPECT_DOUBLE_EQ(calibration->GetMaxDepth(), 8.0);
        EXPECT_EQ(calibration->GetMaxDPI(), 400);
        double matrix[16];
        calibration->GetLaserMatrix(matrix, 2);
        EXPECT_DOUBLE_EQ(matrix[5], 205.0);
        double fx, fy, cx, cy, skew, distortion[8];
        ASSERT_TRUE(calibration->GetCameraModel(fx, fy, cx, cy, distortion, skew));
        EXPECT_DOUBLE_EQ(fy, 1010.0);
        EXPECT_DOUBLE_EQ(cy, 240.0);
        CRefPtr<ILaserPlane> plane;
        calibration->GetLaserPlane(plane, 2);
        ASSERT_NE(plane.Get(), nullptr);
        EXPECT_EQ(plane->GetIndex(), 2);
        double dirA[4], dirAFalling[4], dirB[4], dirBFalling[4], point[4], pointFalling[4];
        plane->GetGeometry(dirA, dirAFalling, dirB, dirBFalling, point, pointFalling);
        EXPECT_DOUBLE_EQ(dirA[2], 0.2);
        EXPECT_DOUBLE_EQ(dirAFalling[2], 0.2);
        EXPECT_DOUBLE_EQ(dirB[1], 1.0);
        EXPECT_DOUBLE_EQ(point[0], 4.0);
        EXPECT_DOUBLE_EQ(point[3], 1.0);
        EXPECT_DOUBLE_EQ(pointFalling[0], 4.0);
    }
}

// Each plane works out its home position with the calibration's pan-drive count: the home of a
// read plane is that of a plane given the same geometry and count by hand, and changes with the count.
TEST(LaserCalibrationTest, PlanesTakeThePandriveCount)
{
    // Laser 2 gets a laser matrix that can be inverted (a shift), so that its plane has a home.
    double laserMatrix[16] = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 10, 0, 0, 0, 1};
    std::vector<std::uint8_t> record = Revision7Record();
    std::memcpy(record.data() + 180 + 188 + 400, laserMatrix, sizeof(laserMatrix));
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double dirA[4] = {1, 0, 0.2, 0};
    const double dirB[4] = {0, 1, 0, 0};
    const double point[4] = {4, 0, 10, 1};

    std::int32_t homes[2] = {};
    const std::int32_t counts[2] = {4000, 8000};
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(counts[c]);
        CRefPtr<ILaserPlane> byHand = CreateLaserPlane();
        byHand->SetPandriveCount(counts[c]);
        homes[c] = byHand->SetGeometry(dirA, dirA, dirB, dirB, point, point, identity, laserMatrix);
        EXPECT_NE(homes[c], 0);

        CRefPtr<CLaserCalibration> calibration(new CLaserCalibration());
        calibration->SetPandriveCount(counts[c]);
        Read(*calibration, record);
        CRefPtr<ILaserPlane> plane;
        calibration->GetLaserPlane(plane, 2);
        ASSERT_NE(plane.Get(), nullptr);
        EXPECT_EQ(plane->GetHomePosition(), homes[c]);
    }
    EXPECT_NE(homes[0], homes[1]);
}

TEST(LaserCalibrationTest, Revision7RoundTripsByteForByte)
{
    const std::vector<std::uint8_t> record = Revision7Record();
    CRefPtr<CLaserCalibration> calibration = NewCalibration();
    ASSERT_TRUE(calibration->ReadFromBuffer(record.data(), static_cast<std::int32_t>(record.size())));
    EXPECT_EQ(calibration->GetImagerInfo(), 11);
    std::uint8_t flag = 0;
    std::int32_t tail = 0;
    calibration->GetTailFields(flag, tail);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(tail, 9);
    EXPECT_STREQ(calibration->GetSerialNumber()->GetText(), "AB12345");

    std::vector<std::uint8_t> buffer(4096, 0xEE);
    ASSERT_TRUE(calibration->WriteToBuffer(buffer.data(), static_cast<std::int32_t>(buffer.size())));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 1804), record);
    EXPECT_EQ(buffer[1804], 0xEE);
    std::ostringstream stream;
    EXPECT_EQ(calibration->WriteToStream(stream), 1804);
}

// Revision 6 as this system writes it reads back to the same record. (A revision-7 calibration
// written as revision 6 loses its imager code, which revision 6 does not read.)
TEST(LaserCalibrationTest, Revision6RoundTripsByteForByte)
{
    SRecordValues values;
    values.baseSerial = "AB12345";
    CRefPtr<CLaserCalibration> calibration = NewCalibration();
    Read(*calibration, Revision6Record(values));
    const std::vector<std::uint8_t> first = Write(*calibration, 6);
    ASSERT_EQ(first.size(), 1361U);
    CRefPtr<CLaserCalibration> again = NewCalibration();
    EXPECT_EQ(Read(*again, first), 1361);
    EXPECT_STREQ(again->GetSerialNumber()->GetText(), "AB12345");
    EXPECT_EQ(Write(*again, 6), first);
}

TEST(LaserCalibrationTest, Revision6GainsBecomeColourMaps)
{
    CRefPtr<CLaserCalibration> calibration = NewCalibration();
    SRecordValues values;
    values.filterCount = 0;
    Read(*calibration, Revision6Record(values));
    ILaserCalibration::CFilterMap gain, param2, param3, exposure;
    float filterless = 0.0F;
    calibration->Get2DColorMapsPlusExposure(gain, param2, param3, exposure, filterless);
    EXPECT_EQ(gain, (ILaserCalibration::CFilterMap{{0, 1.0F}, {2, 1.2F}, {4, 1.0F}, {7, 0.8F}}));
    EXPECT_EQ(exposure, (ILaserCalibration::CFilterMap{{0, 0.3F}, {2, 0.3F}, {4, 0.3F}, {7, 0.3F}}));
    EXPECT_EQ(param2, (ILaserCalibration::CFilterMap{{0, 0.0F}, {2, 0.0F}, {4, 0.0F}, {7, 0.0F}}));
    EXPECT_FLOAT_EQ(filterless, 0.3F);
}

TEST(LaserCalibrationTest, Revision6SerialNumbers)
{
    struct SCase
    {
        std::string baseSerial;
        const char* serial; // null: the read fails
    };
    const SCase cases[] = {{"", "12345"}, {"XY12345", "XY12345"}, {"XY54321", nullptr}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.baseSerial);
        SRecordValues values;
        values.baseSerial = c.baseSerial;
        CRefPtr<CLaserCalibration> calibration = NewCalibration();
        const std::string error = ErrorOf([&] { Read(*calibration, Revision6Record(values)); });
        if (c.serial)
        {
            EXPECT_EQ(error, "<no error>");
            EXPECT_STREQ(calibration->GetSerialNumber()->GetText(), c.serial);
        }
        else
        {
            EXPECT_NE(error.find("Error loading version 6 calibration. | "
                                 "Mismatch of base serial numbers within the same calibration file!"),
                      std::string::npos)
                << error;
        }
    }
}

TEST(LaserCalibrationTest, Revision5Defaults)
{
    SRecordValues values;
    values.exposure3DScale = 0.0F;
    CRefPtr<CLaserCalibration> calibration = NewCalibration();
    Read(*calibration, Revision5Record(values));
    float scale = 0.0F;
    calibration->Get3DExposureScale(scale);
    EXPECT_FLOAT_EQ(scale, 1.0F);
    EXPECT_DOUBLE_EQ(calibration->GetCalibrationScaling(), 1.0);
    EXPECT_DOUBLE_EQ(calibration->GetReferencePoint()[2], 0.5);
    EXPECT_DOUBLE_EQ(calibration->GetWorldMatrix()[14], -0.5);
    double fx, fy, cx, cy, skew, distortion[8];
    calibration->GetCameraModel(fx, fy, cx, cy, distortion, skew);
    EXPECT_DOUBLE_EQ(distortion[5], 0.002);
    EXPECT_EQ(calibration->GetModeFlag(7), 1); // a serial number was stored
    EXPECT_EQ(calibration->GetModeFlag(0), 1); // the flags were not marked valid
}

TEST(LaserCalibrationTest, RangeCode)
{
    struct SCase
    {
        std::int32_t stored;
        double depth;
        std::int32_t code;
    };
    const SCase cases[] = {{0, 12.5, 9}, {0, 12.4, 8}, {3, 6.0, 3}, {3, 20.0, 3}};
    for (const SCase& c : cases)
    {
        SRecordValues values;
        values.depth = c.depth;
        std::vector<std::uint8_t> record = Revision7Record(values);
        std::memcpy(record.data() + 236, &c.stored, 4);
        CRefPtr<CLaserCalibration> calibration = NewCalibration();
        Read(*calibration, record);
        EXPECT_EQ(calibration->GetRangeCode(), c.code) << c.stored << " " << c.depth;
    }
}

TEST(LaserCalibrationTest, SerializedSizeCountsLasers)
{
    SRecordValues values;
    values.lasers = 4;
    CRefPtr<CLaserCalibration> calibration = NewCalibration();
    Read(*calibration, Revision7Record(values));
    EXPECT_EQ(calibration->GetSerializedSize(), 2004);
    EXPECT_EQ(Write(*calibration, 7).size(), 2004U);
}

TEST(LaserCalibrationTest, ActiveLasers)
{
    CRefPtr<CLaserCalibration> calibration = NewCalibration();
    SRecordValues none;
    none.lasers = 0;
    Read(*calibration, Revision7Record(none));
    EXPECT_EQ(ErrorOf([&] { calibration->SetAllLasersActive(true); }), "Empty layout in calibration object");

    Read(*calibration, Revision7Record());
    calibration->SetAllLasersActive(false);
    CRefPtr<ILaserLayout> layout;
    calibration->GetLaserLayout(layout);
    EXPECT_EQ(layout->GetActiveLasers(), (std::vector<bool>{false, true, false}));
    calibration->SetAllLasersActive(true);
    EXPECT_EQ(layout->GetActiveLasers(), (std::vector<bool>{true, true, true}));
}

// Every way a record can be broken ends in an error that says what is wrong, before anything
// is allocated for the sizes it claims.
TEST(LaserCalibrationTest, HostileRecords)
{
    auto with = [](std::vector<std::uint8_t> bytes, std::size_t offset, std::int32_t value)
    {
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size)
    {
        bytes.resize(size);
        return bytes;
    };
    const std::vector<std::uint8_t> r7 = Revision7Record();
    const std::vector<std::uint8_t> r6 = Revision6Record();
    const std::vector<std::uint8_t> r5 = Revision5Record();
    const std::size_t x7 = 368 + 600;
    struct SCase
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    };
    const SCase cases[] = {
        {"cut in revision word", cut(r7, 3),
         "The calibration record ends after 3 bytes, in the middle of its revision word."},
        {"revision 4", with(r7, 0, 4), "This calibration revision (4) is not supported."},
        {"revision 8", with(r7, 0, 8), "This calibration revision (8) is not supported."},
        {"cut in header", cut(r7, 100), "ends after 100 bytes, in the middle of its header."},
        {"cut in lasers", cut(r7, 368 + 250), "claims 3 lasers, but only 250 bytes follow."},
        {"cut in reserved", cut(r7, r7.size() - 1), "claims 3 lasers, but only 1435 bytes follow."},
        {"revision 6 cut", cut(r6, 1000),
         "Error loading version 6 calibration. | The calibration record claims 3 lasers"},
        {"revision 5 cut", cut(r5, 1303), "claims 3 lasers, but only 1107 bytes follow."},
        {"huge laser count", with(r7, 188, 0x7FFFFFFF),
         "claims 2147483647 lasers, but only 1436 bytes follow."},
        {"negative laser count", with(r7, 188, -1), "claims -1 lasers"},
        {"one laser too many", with(r7, 188, 4), "claims 4 lasers, but only 1436 bytes follow."},
        {"revision 5 laser count", with(r5, 16, 1000), "claims 1000 lasers"},
        {"huge image", with(r7, 184, 100000), "image size 100000 x 480 is not valid."},
        {"negative image", with(r7, 180, -5), "image size 640 x -5 is not valid."},
        {"too many pixels", with(with(r7, 180, 16384), 184, 16384), "image size 16384 x 16384 is not valid."},
        {"too many filters", with(r7, x7 + 272, 13), "has 13 filter slots; at most 12 exist."},
        {"negative filters", with(r7, x7 + 272, -1), "has -1 filter slots"},
        {"zero gain", with(r7, x7 + 276 + 4, 0), "Zero color gain for filter 0"},
        {"zero exposure", with(r7, x7 + 296 + 16, 0), "Zero exposure value for filter 2"},
        {"revision 6 zero slot gain", with(with(r6, 196 + 600 + 216, 1), 196 + 600 + 220 + 4, 0),
         "Calib. Ver. 6: Zero color gain for filter 0"},
        {"revision 6 zero slot exposure",
         with(with(with(r6, 196 + 600 + 216, 1), 196 + 600 + 224, 0x3F800000), 196 + 600 + 220 + 16, 0),
         "Calib. Ver. 6: Zero exposure value for filter 0"},
        {"revision 6 zero red gain", with(r6, 196 + 600 + 112, 0),
         "Zero color gains in Ver. 6 of calib. (0.00 1.00 1.20"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRefPtr<CLaserCalibration> calibration = NewCalibration();
        const std::string error = ErrorOf(
            [&] { calibration->ReadFromBuffer(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size())); });
        EXPECT_EQ(
            error.rfind(
                "Error reading calibration from memory blob. | Error reading calibration from stream.", 0),
            0U)
            << error;
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
}

TEST(LaserCalibrationTest, UnsupportedRevisionLeavesTheCalibrationReset)
{
    CRefPtr<CLaserCalibration> calibration = NewCalibration();
    Read(*calibration, Revision7Record());
    std::vector<std::uint8_t> bad = Revision7Record();
    bad[0] = 8;
    ErrorOf([&] { Read(*calibration, bad); });
    EXPECT_EQ(calibration->GetLaserCount(), 0);
    EXPECT_DOUBLE_EQ(calibration->GetDepth(), 0.0);
    EXPECT_STREQ(calibration->GetSerialNumber()->GetText(), "-2");
}

TEST(LaserCalibrationTest, WriteFailures)
{
    CRefPtr<CLaserCalibration> calibration = NewCalibration();
    Read(*calibration, Revision7Record());
    std::ostringstream failed;
    failed.setstate(std::ios::badbit);
    std::vector<std::uint8_t> small(1803);
    struct SCase
    {
        const char* name;
        std::function<void()> work;
        const char* text;
    };
    std::ostringstream stream;
    const SCase cases[] = {
        {"revision 5", [&] { calibration->WriteToStreamVersion(stream, 5); },
         "Error writing latest version of calibration file. | Requested output version 5 is an invalid "
         "calibration "
         "file revision."},
        {"failed stream", [&] { calibration->WriteToStream(failed); },
         "Error writing current version of calibration file. | Error writing latest version of calibration "
         "file. | "
         "Calibration file pointer is NULL. Cannot write to stream."},
        {"buffer too small", [&] { calibration->WriteToBuffer(small.data(), 1803); },
         "Error writing current version of calibration to buffer. | Error writing calibration to memory "
         "blob. | Error "
         "writing latest version of calibration file. | Error writing version 7 calibration. | The "
         "calibration record "
         "of 1804 bytes could not be written whole."},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(ErrorOf(c.work), c.text) << c.name;
    }
}

// Slots past the filter count are neither read nor written back.
TEST(LaserCalibrationTest, UnusedFilterSlotsAreNotRead)
{
    const std::vector<std::uint8_t> clean = Revision7Record();
    std::vector<std::uint8_t> record = clean;
    const std::size_t unusedSlot = 368 + 600 + 276 + 20 * 5;
    std::memset(record.data() + unusedSlot, 0x7F, 20);
    CRefPtr<CLaserCalibration> calibration = NewCalibration();
    Read(*calibration, record);
    ILaserCalibration::CFilterMap gain, param2, param3, exposure;
    calibration->Get2DColorMaps(gain, param2, param3, exposure);
    EXPECT_EQ(gain, (ILaserCalibration::CFilterMap{{0, 1.0F}, {2, 1.1F}}));
    EXPECT_EQ(Write(*calibration, 7), clean);
}

TEST(LaserCalibrationTest, ExposureWithoutFilterlessEntryIsZero)
{
    std::vector<std::uint8_t> record = Revision7Record();
    const std::int32_t id = 9;
    std::memcpy(record.data() + 368 + 600 + 276, &id, 4);
    CRefPtr<CLaserCalibration> calibration = NewCalibration();
    Read(*calibration, record);
    ILaserCalibration::CFilterMap gain, param2, param3, exposure = {{5, 5.0F}};
    float filterless = -1.0F;
    calibration->Get2DColorMapsPlusExposure(gain, param2, param3, exposure, filterless);
    EXPECT_EQ(filterless, 0.0F);
    EXPECT_EQ(exposure, (ILaserCalibration::CFilterMap{{0, 0.0F}, {2, 1.3F}, {9, 0.3F}}));
}
