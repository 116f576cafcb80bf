#include "shared/system/XmlWriterBufferTarget.h"

#include "framework/ui_framework/RefPtr.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string Content(const CXmlWriterBufferTarget& target)
{
    return std::string(target.GetBuffer(), target.GetSize());
}

std::string Pattern(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
    {
        bytes[i] = static_cast<char>('a' + i % 26);
    }
    return bytes;
}

TEST(XmlWriterBufferTargetTest, GrowsInWholeStepsAndKeepsTheBytes)
{
    CRefPtr<CXmlWriterBufferTarget> target = new CXmlWriterBufferTarget(1024);
    EXPECT_EQ(1024u, target->GetCapacity());
    EXPECT_EQ(0u, target->GetSize());
    EXPECT_EQ(std::string(1024, 'Z'), std::string(target->GetBuffer(), 1024));

    EXPECT_TRUE(target->WriteBytes("head", 4));
    const std::string bytes = Pattern(3000);
    EXPECT_TRUE(target->WriteBytes(bytes.data(), 3000));
    ASSERT_EQ(3072u, target->GetCapacity());
    EXPECT_EQ(3004u, target->GetSize());
    EXPECT_EQ("head" + bytes, Content(*target));
    EXPECT_EQ(std::string(3072 - 3004, 'Z'), std::string(target->GetBuffer() + 3004, 3072 - 3004));
    target->WriteBytes(bytes.data(), 69);
    EXPECT_EQ(4096u, target->GetCapacity());
    EXPECT_EQ("head" + bytes + bytes.substr(0, 69), Content(*target));

    CRefPtr<CXmlWriterBufferTarget> fresh = new CXmlWriterBufferTarget(1024);
    fresh->WriteBytes(bytes.data(), 3000);
    EXPECT_EQ(3072u, fresh->GetCapacity());
    EXPECT_EQ(3000u, fresh->GetSize());
    fresh->WriteBytes(bytes.data(), 72);
    EXPECT_EQ(3072u, fresh->GetCapacity()) << "an exact fit does not grow";
}

TEST(XmlWriterBufferTargetTest, ClearKeepsTheCapacity)
{
    CRefPtr<CXmlWriterBufferTarget> target = new CXmlWriterBufferTarget(16);
    target->WriteBytes("0123456789abcdefXY", 18);
    ASSERT_EQ(32u, target->GetCapacity());
    target->Clear();
    EXPECT_EQ(0u, target->GetSize());
    EXPECT_EQ(32u, target->GetCapacity());
    EXPECT_EQ(std::string(32, 'Z'), std::string(target->GetBuffer(), 32));
    target->WriteBytes("ab", 2);
    EXPECT_EQ("ab", Content(*target));
}

TEST(XmlWriterBufferTargetTest, ZeroCapacityGrowsToWhatItNeeds)
{
    CRefPtr<CXmlWriterBufferTarget> target = new CXmlWriterBufferTarget(0);
    EXPECT_TRUE(target->WriteBytes("", 0));
    EXPECT_TRUE(target->WriteBytes("abc", 3));
    EXPECT_TRUE(target->WriteBytes("de", 2));
    EXPECT_EQ("abcde", Content(*target));
    EXPECT_EQ(5u, target->GetCapacity());
}

TEST(XmlWriterBufferTargetTest, NullBytesRaise)
{
    CRefPtr<CXmlWriterBufferTarget> target = new CXmlWriterBufferTarget(8);
    try
    {
        target->WriteBytes(nullptr, 4);
        FAIL() << "no error raised";
    }
    catch (CXmlWriterBufferTargetError* error)
    {
        EXPECT_STREQ("Attempted to write XmlWriter bytes for a buffer target", error->GetMessage());
        EXPECT_STREQ("XmlWriterBufferTarget", error->GetFile());
        delete error;
    }
    EXPECT_EQ(0u, target->GetSize());
}
} // namespace
