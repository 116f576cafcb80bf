#include "components/vxmodel/ElementSignature.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

const std::string kGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

TEST(ElementSignatureTest, SignsWithTheProjectKey)
{
    // Made by the openssl tool from the committed key file (raw private-key operation on each 32-byte
    // block): a signature written by any build of the store must check in every other.
    const std::string expected = FromHex("295c0a86c267dd451c08d882169f56240383cd078f67602530949281d051e491"
                                         "087c8816f2d91c418282709431f032fa86c97dd0ad2265bc76c8e8028434d580");
    std::string signature = "old";
    ASSERT_EQ(S_OK, CreateSignature(kGuid, signature));
    EXPECT_EQ(expected, signature);

    std::string decoded;
    ASSERT_EQ(S_OK, DecodeSignature(signature, decoded));
    EXPECT_EQ(kGuid, decoded);
}

TEST(ElementSignatureTest, AChangedByteNoLongerDecodesToTheText)
{
    std::string signature;
    ASSERT_EQ(S_OK, CreateSignature(kGuid, signature));
    for (std::size_t at : {std::size_t{0}, std::size_t{17}, std::size_t{32}, std::size_t{63}})
    {
        std::string damaged = signature;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        std::string decoded;
        // A damaged block may decode to noise or fail outright; it never gives the GUID back.
        DecodeSignature(damaged, decoded);
        EXPECT_NE(kGuid, decoded) << "byte " << at;
    }
}

TEST(ElementSignatureTest, RefusesWhatIsNotASignature)
{
    std::string signature;
    ASSERT_EQ(S_OK, CreateSignature(kGuid, signature));
    const std::string cases[] = {"", signature.substr(0, 63), signature + "x", std::string(32, '\xFF')};
    for (const std::string& bytes : cases)
    {
        std::string text = "untouched";
        EXPECT_EQ(E_FAIL, DecodeSignature(bytes, text)) << bytes.size() << " bytes";
        EXPECT_EQ("untouched", text);
    }
    std::string empty = "untouched";
    EXPECT_EQ(E_FAIL, CreateSignature("", empty));
    EXPECT_EQ("untouched", empty);
}

TEST(ElementSignatureTest, BlockLoopsPadTheLastBlock)
{
    const unsigned char text[] = "abc";
    std::size_t length = 3;
    std::vector<unsigned char> signed_;
    ASSERT_EQ(S_OK, RsaPrivateEncryptBlocks(text, length, signed_));
    EXPECT_EQ(32u, length);
    std::vector<unsigned char> back;
    ASSERT_EQ(S_OK, RsaPublicDecryptBlocks(signed_.data(), length, back));
    ASSERT_EQ(32u, back.size());
    EXPECT_EQ(std::string("abc") + std::string(29, '\0'), std::string(back.begin(), back.end()));

    std::size_t zero = 0;
    EXPECT_EQ(E_FAIL, RsaPrivateEncryptBlocks(text, zero, signed_));
    std::size_t some = 3;
    EXPECT_EQ(E_FAIL, RsaPublicDecryptBlocks(nullptr, some, back));
}

} // namespace
