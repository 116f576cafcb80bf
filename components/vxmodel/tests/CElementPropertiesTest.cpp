#include "components/vxmodel/CElementProperties.h"
#include "components/vxmodel/CTea.h"
#include "components/vxmodel/ElementSignature.h"
#include "components/vxmodel/StoreSecrets.h"
#include "components/vxmodel/TryConvert.h"
#include "components/vxmodel/tests/GuidForm.h"
#include "components/vxmodel/tests/MemoryArchiveStream.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{

using Props = CElementProperties;

std::uint32_t WordAt(const std::string& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

void PutWord(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

std::string Words(std::initializer_list<std::uint32_t> values)
{
    std::string bytes;
    for (std::uint32_t value : values)
    {
        bytes.append(reinterpret_cast<const char*>(&value), 4);
    }
    return bytes;
}

Props SignedRecord()
{
    Props record;
    EXPECT_TRUE(record.RenewGUIDs(0));
    return record;
}

std::string Written(const Props& record)
{
    Props copy = record;
    CMemoryArchiveStream stream;
    EXPECT_EQ(S_OK, copy.Serialize(&stream, false));
    return stream.Bytes();
}

HRESULT ReadInto(Props& record, const std::string& bytes)
{
    CMemoryArchiveStream stream(bytes);
    return record.Serialize(&stream, true);
}

bool SameFields(const Props& a, const Props& b)
{
    return a.state == b.state && a.guid == b.guid && a.signature == b.signature &&
           a.origMajor == b.origMajor && a.origMinor == b.origMinor && a.major == b.major &&
           a.minor == b.minor && a.vertexCount == b.vertexCount && a.triangleCount == b.triangleCount &&
           a.attachedVertexCount == b.attachedVertexCount &&
           a.attachedTriangleCount == b.attachedTriangleCount && a.encryptionValue1 == b.encryptionValue1 &&
           a.encryptionValue2 == b.encryptionValue2;
}

// A version-1 stream: version, the GUID's 36 bytes, the count and one 16-bit value per flag.
std::string Version1Stream(const std::string& guid, std::uint32_t flags)
{
    std::string bytes = Words({1}) + guid + Words({16});
    for (int i = 0; i < 16; ++i)
    {
        const std::int16_t value = static_cast<std::int16_t>((flags >> i) & 1u ? 7 : 0);
        bytes.append(reinterpret_cast<const char*>(&value), 2);
    }
    return bytes;
}

TEST(CElementPropertiesTest, WritesTheVersion2LayoutAndReadsItBack)
{
    Props counted = SignedRecord();
    counted.state = 0x8821;
    counted.origMajor = 1;
    counted.origMinor = 7;
    counted.major = 2;
    counted.minor = 3;
    counted.vertexCount = 10;
    counted.triangleCount = 20;
    counted.attachedVertexCount = 30;
    counted.attachedTriangleCount = 40;
    counted.encryptionValue1 = 5;
    counted.encryptionValue2 = 6;
    const Props fresh = SignedRecord(); // every count not yet counted

    for (const Props& record : {counted, fresh})
    {
        const std::string bytes = Written(record);
        ASSERT_EQ(static_cast<std::size_t>(Props::kVersion2Bytes), bytes.size());
        EXPECT_EQ(2u, WordAt(bytes, Props::kVersionOffset));
        EXPECT_EQ(record.guid, bytes.substr(Props::kGuidOffset, 36));
        EXPECT_EQ(record.signature, bytes.substr(Props::kSignatureOffset, 64));
        EXPECT_EQ(16u, WordAt(bytes, Props::kStateCountOffset));
        EXPECT_EQ(record.encryptionValue1, WordAt(bytes, Props::kBlockOffset + 32));

        // Each flag is the block Encipher(bit + sum of the GUID's characters, 0).
        const CTea tea;
        for (std::uint32_t bit = 0; bit < 16; ++bit)
        {
            const std::uint32_t in[2] = {
                (record.GetState(bit) ? 1u : 0u) + std::uint32_t(record.GuidCharSum()), 0};
            std::uint32_t out[2];
            tea.Encipher(in, out);
            EXPECT_EQ(out[0], WordAt(bytes, Props::kStatesOffset + 8 * bit)) << bit;
            EXPECT_EQ(out[1], WordAt(bytes, Props::kStatesOffset + 8 * bit + 4)) << bit;
        }

        Props back;
        back.state = 0xFFFF;
        ASSERT_EQ(S_OK, ReadInto(back, bytes));
        EXPECT_TRUE(SameFields(record, back));
        EXPECT_EQ(bytes, Written(back));
    }
}

TEST(CElementPropertiesTest, ReadsRecordsMadeOutsideTheStore)
{
    // Seeds of the records' fuzz target, made by a separate script (its own TEA, the openssl tool's
    // raw RSA with the committed key): flags 0x0121, counts 10, 20, 30, 40, version 2.0.
    const std::string folder = ELEMENT_RECORDS_CORPUS;
    const struct
    {
        const char* file;
        std::uint32_t major;
        std::uint32_t vertexCount;
        bool updated;
    } cases[] = {
        {"/properties-v1", 1, Props::kNotCounted, false},
        {"/properties-v2", 2, 10, false},
        {"/properties-v3", 2, 10, true},
    };
    for (const auto& c : cases)
    {
        Props record;
        ASSERT_EQ(S_OK, ReadInto(record, ReadFileBytes(folder + c.file).substr(1))) << c.file;
        EXPECT_EQ("0f8fad5b-d9cb-469f-a165-70867728950e", record.guid) << c.file;
        EXPECT_EQ(0x0121u, record.state) << c.file;
        EXPECT_EQ(c.major, record.major) << c.file;
        EXPECT_EQ(c.major, record.origMajor) << c.file;
        EXPECT_EQ(0u, record.minor) << c.file;
        EXPECT_EQ(c.vertexCount, record.vertexCount) << c.file;
        EXPECT_EQ(StoreSecrets().encryptionValues[1], record.encryptionValue2) << c.file;
        EXPECT_EQ(c.updated, Props::CheckSignature(record.updatedGUID, record.updatedSignature)) << c.file;
        if (c.major == 2)
        {
            EXPECT_EQ(40u, record.attachedTriangleCount) << c.file;
            // The store writes the same bytes the script did.
            EXPECT_EQ(ReadFileBytes(folder + "/properties-v2").substr(1), Written(record)) << c.file;
        }
    }
}

TEST(CElementPropertiesTest, SameFlagsUnderAnotherGuidGiveOtherBlocks)
{
    const Props a = SignedRecord();
    // The flag blocks are keyed by the GUID's character sum, which two random GUIDs share now and
    // then: take one whose sum differs.
    Props b = SignedRecord();
    for (int tries = 0; tries < 100 && b.GuidCharSum() == a.GuidCharSum(); ++tries)
    {
        b = SignedRecord();
    }
    ASSERT_NE(a.GuidCharSum(), b.GuidCharSum());
    const std::string first = Written(a);
    EXPECT_EQ(first, Written(a));
    EXPECT_NE(first.substr(Props::kStatesOffset), Written(b).substr(Props::kStatesOffset));
}

TEST(CElementPropertiesTest, ReadsAVersion1StreamAndWritesItBackAsVersion2)
{
    const Props source = SignedRecord();
    const std::string bytes = Version1Stream(source.guid, 0x0122);
    ASSERT_EQ(static_cast<std::size_t>(Props::kVersion1Bytes), bytes.size());

    Props record;
    record.encryptionValue1 = 99;
    ASSERT_EQ(S_OK, ReadInto(record, bytes));
    EXPECT_EQ(0x0122u, record.state);
    EXPECT_EQ(1u, record.origMajor);
    EXPECT_EQ(0u, record.origMinor);
    EXPECT_EQ(1u, record.major);
    EXPECT_EQ(0u, record.minor);
    EXPECT_EQ(Props::kNotCounted, record.vertexCount);
    EXPECT_EQ(Props::kNotCounted, record.attachedTriangleCount);
    EXPECT_EQ(StoreSecrets().encryptionValues[0], record.encryptionValue1);
    EXPECT_EQ(source.signature, record.signature); // signed on reading

    CMemoryArchiveStream stream(bytes);
    ASSERT_EQ(S_OK, record.Serialize(&stream, false));
    EXPECT_EQ(static_cast<std::size_t>(Props::kVersion2Bytes), stream.Bytes().size());
    EXPECT_EQ(2u, WordAt(stream.Bytes(), 0));
}

TEST(CElementPropertiesTest, Version3CarriesTheUpdatedGuidWhichIsNotWrittenBack)
{
    const Props source = SignedRecord();
    std::string bytes = Written(source);
    PutWord(bytes, Props::kVersionOffset, 3);
    bytes += source.updatedGUID + source.updatedSignature;
    ASSERT_EQ(static_cast<std::size_t>(Props::kVersion3Bytes), bytes.size());

    Props record;
    ASSERT_EQ(S_OK, ReadInto(record, bytes));
    EXPECT_EQ(source.updatedGUID, record.updatedGUID);
    EXPECT_EQ(source.updatedSignature, record.updatedSignature);
    EXPECT_EQ(static_cast<std::size_t>(Props::kVersion2Bytes), Written(record).size());

    Props version2;
    version2.updatedGUID = "kept";
    ASSERT_EQ(S_OK, ReadInto(version2, Written(source)));
    EXPECT_EQ("kept", version2.updatedGUID);
}

TEST(CElementPropertiesTest, AShortFlagCountSetsOnlyThoseFlags)
{
    Props source = SignedRecord();
    source.state = 0x0155;
    std::string bytes = Written(source);
    PutWord(bytes, Props::kStateCountOffset, 10);
    bytes.resize(Props::kStatesOffset + 8 * 10);

    Props record;
    record.state = 0xFFFF;
    ASSERT_EQ(S_OK, ReadInto(record, bytes));
    EXPECT_EQ(0xFC00u | 0x0155u, record.state);
}

TEST(CElementPropertiesTest, HostileStreamsGiveTheStoreErrors)
{
    const std::string good = Written(SignedRecord());
    const std::string version1 = Version1Stream(SignedRecord().guid, 0);
    const auto withCount = [&](const std::string& bytes, std::size_t offset, std::uint32_t count)
    {
        std::string changed = bytes;
        PutWord(changed, offset, count);
        return changed;
    };
    const struct
    {
        const char* name;
        std::string bytes;
        HRESULT expected;
    } cases[] = {
        {"empty", "", vxErrorStreamReadError},
        {"cut in the version", good.substr(0, 3), vxErrorStreamReadError},
        {"cut in the GUID", good.substr(0, 39), vxErrorStreamReadError},
        {"cut in the signature", good.substr(0, 103), vxErrorStreamReadError},
        {"cut in the block", good.substr(0, 143), vxErrorStreamReadError},
        {"cut in the count", good.substr(0, 147), vxErrorStreamReadError},
        {"cut in the flags", good.substr(0, 275), vxErrorStreamReadError},
        {"version 3 without its updated GUID", withCount(good, 0, 3), vxErrorStreamReadError},
        {"version 1 cut in the flags", version1.substr(0, 75), vxErrorStreamReadError},
        {"17 flags", withCount(good, Props::kStateCountOffset, 17), vxErrorUnsupportedFile},
        {"33 flags", withCount(good, Props::kStateCountOffset, 33), vxErrorUnsupportedFile},
        {"a negative count", withCount(good, Props::kStateCountOffset, 0xFFFFFFFFu), vxErrorUnsupportedFile},
        {"the largest count", withCount(good, Props::kStateCountOffset, 0x7FFFFFFFu), vxErrorUnsupportedFile},
        {"version 1 with 40000 flags", withCount(version1, Props::kVersion1StateCountOffset, 40000),
         vxErrorUnsupportedFile},
    };
    // Capped well below what any of the counts would take: a reader that believed one would fail here.
    EXPECT_EQ(0, RunWithAddressSpaceCap(64u << 20,
                                        [&]
                                        {
                                            int failures = 0;
                                            for (const auto& c : cases)
                                            {
                                                Props record;
                                                const HRESULT hr = ReadInto(record, c.bytes);
                                                if (hr != c.expected)
                                                {
                                                    std::fprintf(stderr, "%s: 0x%08X\n", c.name,
                                                                 static_cast<unsigned>(hr));
                                                    ++failures;
                                                }
                                            }
                                            return failures;
                                        }));
}

TEST(CElementPropertiesTest, ADamagedIdentityReadsButIsNotValid)
{
    const Props source = SignedRecord();
    const std::string good = Written(source);
    const auto changed = [&](std::size_t at, char value)
    {
        std::string bytes = good;
        bytes[at] = value;
        return bytes;
    };
    const char other = source.guid[0] == 'a' ? 'b' : 'a';
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a GUID digit", changed(Props::kGuidOffset, other)},
        {"a hyphen", changed(Props::kGuidOffset + 8, '0')},
        {"a zero byte in the GUID", changed(Props::kGuidOffset + 20, '\0')},
        {"a signature byte", changed(Props::kSignatureOffset + 5, static_cast<char>(good[45] ^ 0x10))},
        {"no signature", good.substr(0, 40) + std::string(64, '\0') + good.substr(104)},
    };
    for (const auto& c : cases)
    {
        Props record;
        EXPECT_EQ(vxErrorInvalidGUID, ReadInto(record, c.bytes)) << c.name;
        EXPECT_FALSE(record.IsValid()) << c.name;
        EXPECT_EQ(source.vertexCount, record.vertexCount) << c.name;
    }
}

TEST(CElementPropertiesTest, AnInvalidRecordIsNeverWritten)
{
    Props otherSignature = SignedRecord();
    otherSignature.signature = SignedRecord().signature;
    Props shortGuid = SignedRecord();
    shortGuid.guid.pop_back();
    for (Props record : {Props(), otherSignature, shortGuid})
    {
        CMemoryArchiveStream stream("previous");
        EXPECT_EQ(vxErrorInvalidGUID, record.Serialize(&stream, false));
        EXPECT_EQ(0, stream.Writes());
        EXPECT_EQ("previous", stream.Bytes());
    }
}

TEST(CElementPropertiesTest, NewGuidsAreLowerCaseRandomUuidsWithTheirSignatures)
{
    Props record = SignedRecord();
    EXPECT_TRUE(IsStoreGuidText(record.guid)) << record.guid;
    EXPECT_TRUE(IsStoreGuidText(record.updatedGUID)) << record.updatedGUID;
    EXPECT_NE(record.guid, record.updatedGUID);
    EXPECT_EQ(64u, record.signature.size());
    EXPECT_TRUE(record.IsValid());
    EXPECT_TRUE(Props::CheckSignature(record.updatedGUID, record.updatedSignature));

    const Props before = record;
    ASSERT_TRUE(record.RenewGUIDs(2));
    EXPECT_EQ(before.guid, record.guid);
    EXPECT_NE(before.updatedGUID, record.updatedGUID);
    ASSERT_TRUE(record.RenewGUIDs(1));
    EXPECT_NE(before.guid, record.guid);
    EXPECT_TRUE(record.IsValid());
}

TEST(CElementPropertiesTest, GuidCharSumTakesCharactersAsSigned)
{
    Props record;
    EXPECT_EQ(0, record.GuidCharSum());
    record.guid = "ab";
    EXPECT_EQ('a' + 'b', record.GuidCharSum());
    record.guid = "\xFF\x01";
    EXPECT_EQ(0, record.GuidCharSum());
}

TEST(CElementPropertiesTest, TryConvertToFloat)
{
    const struct
    {
        double in;
        bool converts;
        float out;
    } cases[] = {
        {1.5, true, 1.5f},
        {-1e39, true, -FLT_MAX},
        {1e39, false, 7.0f},
        {std::nan(""), false, 7.0f},
        {static_cast<double>(FLT_MAX), true, FLT_MAX},
    };
    for (const auto& c : cases)
    {
        float out = 7.0f;
        EXPECT_EQ(c.converts, TryConvert<float>(out, c.in)) << c.in;
        EXPECT_EQ(c.out, out) << c.in;
    }
}

} // namespace
