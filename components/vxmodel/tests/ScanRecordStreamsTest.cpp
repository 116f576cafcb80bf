// The scan's parameter, texture and calibration records in their streams: the stored layouts, the
// older versions of "Parms", and streams that a damaged file cuts short or fills with made-up sizes.

#include "components/vxmodel/CScanCalibration.h"
#include "components/vxmodel/CScanParms.h"
#include "components/vxmodel/CScanTexture.h"
#include "components/vxmodel/tests/RecordArchiveTest.h"

#include <cstring>
#include <functional>

namespace
{
using namespace archivetest;

class ScanRecordStreamsTest : public CRecordArchiveTest
{
protected:
    template <class Record> Bytes Written(const Record& record)
    {
        CComPtr<IArchiveStream> stream = NewStream(u"Record", Bytes(400, 0xEE));
        EXPECT_EQ(S_OK, record.Write(stream));
        return StreamBytes(*stream);
    }

    static Bytes WithLong(Bytes bytes, std::size_t offset, std::int32_t value)
    {
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    }
};

std::int16_t ShortAt(const Bytes& bytes, std::size_t offset)
{
    std::int16_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 2);
    return value;
}

// A record whose every field differs from its default and from the others.
CScanParms Distinct()
{
    CScanParms parms;
    auto* depth = reinterpret_cast<std::uint8_t*>(&parms.m_depth);
    auto* filter = reinterpret_cast<std::uint8_t*>(&parms.m_filter);
    for (std::size_t i = 0; i < sizeof parms.m_depth; ++i)
    {
        depth[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    for (std::size_t i = 0; i < sizeof parms.m_filter; ++i)
    {
        filter[i] = static_cast<std::uint8_t>(i * 5 + 1);
    }
    VXFilterParms& f = parms.m_filter;
    // Fields the stream holds as shorts, and the yes/no fields, within what they can hold.
    parms.m_depth.enable_red_only = 1;
    parms.m_depth.uScale = -2;
    parms.m_depth.vScale = 3;
    for (LONG* flag : {&f.enable_archipelago, &f.enable_convolve, &f.enable_decimate, &f.enable_despeckle,
                       &f.enable_interpolate, &f.enable_median, &f.enable_outlier, &f.enable_patch,
                       &f.run_curvature_filter, &f.use_red_only, &f.run_contrast_artifact_filter,
                       &f.non_demosaiced, &f.run_shading_field_removal, &f.run_texture_artifact_removal,
                       &f.lod_initialized, &f.lod_preserve_edges})
    {
        *flag = 1;
    }
    f.enable_median = 0;
    f.auto_trim = 1;
    f.restore_trim_data = 1;
    f.processing_mode = 5;
    // The alignment gaps are never stored.
    std::memset(reinterpret_cast<std::uint8_t*>(&f) + 54, 0, 2);
    std::memset(reinterpret_cast<std::uint8_t*>(&f) + 78, 0, 2);
    return parms;
}

CScanTexture SampleTexture()
{
    CScanTexture texture;
    texture.m_width = 640;
    texture.m_height = 480;
    texture.m_textureName = u"scan001.jpg";
    texture.m_rawTextureName = u"raw";
    return texture;
}

TEST_F(ScanRecordStreamsTest, DefaultParametersGiveTheVersion7Layout)
{
    CScanParms parms;
    parms.m_filter.enable_patch = 2;
    const Bytes bytes = Written(parms);
    ASSERT_EQ(254u, bytes.size());
    EXPECT_EQ((Bytes{7, 0, 0, 0, 238, 0, 0, 0}), Bytes(bytes.begin(), bytes.begin() + 8));
    EXPECT_EQ(1, ShortAt(bytes, 48));
    EXPECT_EQ(1, ShortAt(bytes, 50));
    EXPECT_EQ(1, ShortAt(bytes, 52));
    EXPECT_EQ(0, ShortAt(bytes, 68)) << "a flag of 2 is not set";
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF}), Bytes(bytes.begin() + 190, bytes.begin() + 194))
        << "cropROI_left";
}

TEST_F(ScanRecordStreamsTest, EveryStoredFieldReadsBackAndThePerCallSettingsAreCleared)
{
    const CScanParms written = Distinct();
    CComPtr<IArchiveStream> stream = NewStream(u"Parms", Written(written));
    CScanParms read;
    read.m_filter.auto_trim = 1;
    read.m_filter.processing_mode = 4;
    ASSERT_EQ(S_OK, read.Read(stream));
    CScanParms expected = written;
    expected.m_filter.auto_trim = 0;
    expected.m_filter.restore_trim_data = 0;
    expected.m_filter.processing_mode = 0;
    EXPECT_EQ(0, std::memcmp(&expected.m_depth, &read.m_depth, sizeof read.m_depth));
    EXPECT_EQ(0, std::memcmp(&expected.m_filter, &read.m_filter, sizeof read.m_filter));
    EXPECT_EQ(-2, read.m_depth.uScale) << "sign-extended from its short";
}

TEST_F(ScanRecordStreamsTest, OlderVersionsReadTheirFieldsAndLeaveTheRest)
{
    const Bytes current = Written(Distinct());
    struct Case
    {
        std::int32_t version;
        std::function<bool(const VXFilterParms&)> read;
        std::function<bool(const VXFilterParms&)> kept;
    };
    const VXFilterParms distinct = Distinct().m_filter;
    const VXFilterParms defaults = CScanParms().m_filter;
    const Case cases[] = {
        {1, [&](const auto& f) { return f.nominal_depth == distinct.nominal_depth; },
         [&](const auto& f) { return f.simple_smoothing_level == defaults.simple_smoothing_level; }},
        {2, [&](const auto& f) { return f.simple_hole_filling_level == distinct.simple_hole_filling_level; },
         [&](const auto& f) { return f.cropROI_left == -1; }},
        {3, [&](const auto& f) { return f.cropROI_bottom == distinct.cropROI_bottom; },
         [&](const auto& f) { return f.nLowResScale == 1 && f.processing_mode == 5; }},
        {6, [&](const auto& f) { return f.lod_tolerance == distinct.lod_tolerance; },
         [&](const auto& f) { return f.nLowResScaleV == 1 && f.auto_trim == 1; }},
        {0, [&](const auto& f) { return f.nominal_depth == distinct.nominal_depth; },
         [&](const auto& f) { return f.simple_smoothing_level == defaults.simple_smoothing_level; }},
    };
    for (const Case& c : cases)
    {
        CComPtr<IArchiveStream> stream = NewStream(u"Parms", WithLong(current, 0, c.version));
        CScanParms read;
        read.m_filter.processing_mode = 5;
        read.m_filter.auto_trim = 1;
        ASSERT_EQ(S_OK, read.Read(stream)) << c.version;
        EXPECT_TRUE(c.read(read.m_filter)) << c.version;
        EXPECT_TRUE(c.kept(read.m_filter)) << c.version;
    }
}

TEST_F(ScanRecordStreamsTest, AParmsStreamCutShortKeepsWhatWasRead)
{
    const Bytes current = Written(Distinct());
    for (std::size_t length : {0u, 6u, 9u, 100u, 253u})
    {
        CComPtr<IArchiveStream> stream =
            NewStream(u"Parms", Bytes(current.begin(), current.begin() + length));
        CScanParms read;
        EXPECT_EQ(vxErrorStreamReadError, read.Read(stream)) << length;
        EXPECT_EQ(length >= 12 ? Distinct().m_depth.w : 0, read.m_depth.w) << length;
        EXPECT_EQ(1, read.m_filter.nLowResScaleV) << length;
    }
}

TEST_F(ScanRecordStreamsTest, TheTextureStreamHoldsTheSizeAndBothNames)
{
    const CScanTexture texture = SampleTexture();
    const Bytes bytes = Written(texture);
    ASSERT_EQ(16u + 2u * (11u + 3u), bytes.size());
    EXPECT_EQ((Bytes{0x80, 2, 0, 0, 0xE0, 1, 0, 0, 22, 0, 0, 0, 's', 0}),
              Bytes(bytes.begin(), bytes.begin() + 14));

    CComPtr<IArchiveStream> stream = NewStream(u"Texture", bytes);
    CScanTexture read;
    ASSERT_EQ(S_OK, read.Read(stream));
    EXPECT_EQ(640, read.m_width);
    EXPECT_EQ(480, read.m_height);
    EXPECT_EQ(u"scan001.jpg", read.m_textureName);
    EXPECT_EQ(u"raw", read.m_rawTextureName);

    EXPECT_EQ(16u, Written(CScanTexture()).size());
}

TEST_F(ScanRecordStreamsTest, ADamagedTextureStreamKeepsTheFieldsReadBeforeIt)
{
    const CScanTexture texture = SampleTexture();
    const Bytes good = Written(texture);
    struct Case
    {
        const char* what;
        Bytes bytes;
        LONG height;
        std::u16string name;
    };
    const Case cases[] = {
        {"cut after the width", Bytes(good.begin(), good.begin() + 6), 7, u"old"},
        {"name count past the end", WithLong(good, 8, 0x7FFFFFF0), 480, u"old"},
        {"odd name count", WithLong(good, 8, 3), 480, u"old"},
        {"raw name cut short", Bytes(good.begin(), good.end() - 1), 480, u"scan001.jpg"},
    };
    for (const Case& c : cases)
    {
        CComPtr<IArchiveStream> stream = NewStream(u"Texture", c.bytes);
        CScanTexture read;
        read.m_height = 7;
        read.m_textureName = u"old";
        read.m_rawTextureName = u"old";
        EXPECT_TRUE(FAILED(read.Read(stream))) << c.what;
        EXPECT_EQ(640, read.m_width) << c.what;
        EXPECT_EQ(c.height, read.m_height) << c.what;
        EXPECT_EQ(c.name, read.m_textureName) << c.what;
        EXPECT_EQ(u"old", read.m_rawTextureName) << c.what;
    }
}

TEST_F(ScanRecordStreamsTest, TheCalibrationStreamHoldsTheRecordAndItsLength)
{
    const CScanCalibration calibration;
    const Bytes bytes = Written(calibration);
    ASSERT_EQ(4u + 1204u, bytes.size());
    EXPECT_EQ((Bytes{0xB4, 4, 0, 0}), Bytes(bytes.begin(), bytes.begin() + 4));
    CComPtr<IArchiveStream> stream = NewStream(u"Calibration", bytes);
    CScanCalibration read;
    EXPECT_EQ(S_OK, read.Read(stream));
    EXPECT_EQ(bytes, Written(read));
}

TEST_F(ScanRecordStreamsTest, DamagedCalibrationStreamsAreRefusedWithoutAllocatingPastThem)
{
    const Bytes good = Written(CScanCalibration());
    Bytes garbage = good;
    std::memset(garbage.data() + 4, 0x7F, 64);
    ExpectDamagedStreams(
        u"Calibration",
        {
            {"no length", {}, vxErrorStreamReadError},
            {"zero length", WithLong(good, 0, 0), E_FAIL},
            {"negative length", WithLong(good, 0, -1204), E_FAIL},
            {"length past the end", WithLong(good, 0, 0x7FFFFFFF), vxErrorStreamReadError},
            {"record cut short", Bytes(good.begin(), good.end() - 1), vxErrorStreamReadError},
            {"length short of the record", WithLong(good, 0, 100), E_FAIL},
            {"record that is no calibration", garbage, E_FAIL},
        },
        [](IArchiveStream* stream, HRESULT expected)
        {
            CScanCalibration read;
            return read.Read(stream) == expected;
        });
}
} // namespace
