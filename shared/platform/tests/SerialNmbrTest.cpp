#include "shared/platform/SerialNmbr.h"

#include <gtest/gtest.h>

#include <string>

TEST(SerialNmbrTest, KeepsOnlyTextsOfOneToFourteenCharacters)
{
    struct Case
    {
        const char* text;
        const char* kept;
    };
    const Case cases[] = {
        {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN"}, // 14
        {"ABCDEFGHIJKLMNO", ""},              // 15
        {"ABCDEFGHIJKLMNOP", ""},             // 16
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases)
    {
        CSerialNmbr serial("previous");
        serial.SetText(c.text);
        EXPECT_STREQ(c.kept, serial.GetText()) << (c.text ? c.text : "(null)");
    }
}

TEST(SerialNmbrTest, WideTextIsStoredAsUtf8WhenItFits)
{
    CSerialNmbr serial;
    serial = L"SN-\u00c4\u00d6";
    EXPECT_STREQ("SN-\xc3\x84\xc3\x96", serial.GetText());
    serial = L"\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4"; // 16 bytes in UTF-8
    EXPECT_STREQ("", serial.GetText());
}

TEST(SerialNmbrTest, NumberIsTheLastFiveCharacters)
{
    EXPECT_EQ(23456, CSerialNmbr("VX10023456").ToInt());
    EXPECT_EQ(1234, CSerialNmbr("1234").ToInt());
    CSerialNmbr serial;
    EXPECT_STREQ("-2147483648", serial.FromInt(-2147483647 - 1));
}

TEST(SerialNmbrTest, ValidityAndComparisons)
{
    EXPECT_FALSE(CSerialNmbr().IsValid());
    EXPECT_FALSE(CSerialNmbr("-1").IsValid());
    EXPECT_TRUE(CSerialNmbr("0").IsValid());

    CSerialNmbr serial("VX100");
    EXPECT_TRUE(serial == static_cast<const char*>(nullptr));
    EXPECT_TRUE(serial != "");
    EXPECT_FALSE(CSerialNmbr() != "");
    EXPECT_TRUE(serial == CSerialNmbr("VX100"));
    EXPECT_TRUE(serial != CSerialNmbr("VX101"));
    // Two invalid serial numbers never differ, even with different texts.
    EXPECT_FALSE(CSerialNmbr("-1") != CSerialNmbr());
    EXPECT_TRUE(serial != CSerialNmbr("-1"));
}
