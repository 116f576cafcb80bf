#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

#include <cstdint>
#include <string>

class IArchiveStream;

// Every element's identity and bookkeeping, stored in its "Properties" stream: the sixteen state
// flags, the GUID with its RSA signature, the original and current format versions, four cached mesh
// counts (kNotCounted until counted), the two encryption values and the updated GUID with its
// signature. GUID texts are narrow; signatures are byte strings.
class CElementProperties
{
public:
    static constexpr std::uint32_t kNotCounted = 0xFFFFFFFFu;
    static constexpr std::size_t kGuidLength = 36;
    static constexpr std::size_t kSignatureLength = 64;
    static constexpr LONG kStateCount = 16;
    static constexpr LONG kWrittenVersion = 2;

    // The stream's layout: byte offsets of versions 2 and 3, and of version 1 where it differs.
    static constexpr LONG kVersionOffset = 0;
    static constexpr LONG kGuidOffset = 4;
    static constexpr LONG kSignatureOffset = 40;
    static constexpr LONG kBlockOffset = 104;
    static constexpr LONG kBlockValues = 10;
    static constexpr LONG kStateCountOffset = 144;
    static constexpr LONG kStatesOffset = 148;
    static constexpr LONG kUpdatedGuidOffset = 276;
    static constexpr LONG kUpdatedSignatureOffset = 312;
    static constexpr LONG kVersion2Bytes = 276;
    static constexpr LONG kVersion3Bytes = 376;
    static constexpr LONG kVersion1StateCountOffset = 40;
    static constexpr LONG kVersion1Bytes = 76;

    static_assert(kSignatureOffset == kGuidOffset + static_cast<LONG>(kGuidLength));
    static_assert(kBlockOffset == kSignatureOffset + static_cast<LONG>(kSignatureLength));
    static_assert(kStateCountOffset == kBlockOffset + 4 * kBlockValues);
    static_assert(kVersion2Bytes == kStatesOffset + 8 * kStateCount && kUpdatedGuidOffset == kVersion2Bytes);
    static_assert(kVersion3Bytes == kUpdatedSignatureOffset + static_cast<LONG>(kSignatureLength));
    static_assert(kVersion1Bytes == kVersion1StateCountOffset + 4 + 2 * kStateCount);

    CElementProperties();
    ~CElementProperties();
    CElementProperties(const CElementProperties&) = default;
    CElementProperties& operator=(const CElementProperties&) = default;

    // Empties the four texts, versions 2.0 and 2.0, counts not counted, the default encryption values;
    // the flag word stays.
    void Reset();

    // Reads the record from, or writes it to, the stream at its current position; callers seek to 0.
    // Ends with the validity test: S_OK, or vxErrorInvalidGUID. A record that fails the test is never
    // written: the stream is left untouched. A stored flag count outside 0 to 16 gives
    // vxErrorUnsupportedFile; a stream that ends early gives the stream's read error. Either way the
    // fields read before the failure keep their new values.
    HRESULT Serialize(IArchiveStream* stream, bool read);

    std::string GetGUID() const { return guid; }
    std::string GetSignature() const { return signature; }
    // The sum of the GUID's characters, each a signed 8-bit value, in 32-bit arithmetic.
    std::int32_t GuidCharSum() const;

    bool GetState(std::uint32_t bit) const { return ((state >> bit) & 1u) != 0; }
    void SetState(std::uint32_t bit, bool on);

    // A new random GUID into `text` and its signature into `signatureText`; true when the GUID was
    // made. The signature is made in every case (of the old text when no GUID could be made) and is
    // empty when signing fails.
    static bool NewGUID(std::string& text, std::string& signatureText);
    // 0 renews both GUIDs, 1 the GUID, 2 the updated GUID, each with its signature; false as soon as
    // one renewal fails (a failed GUID skips the updated one).
    bool RenewGUIDs(int which);

    // A GUID of 36 characters with '-' at 8, 13, 18 and 23 whose signature decodes to it.
    bool IsValid() const;
    static bool CheckSignature(const std::string& guidText, const std::string& signatureBytes);

    std::uint32_t state = 0;
    std::string guid;
    std::string signature;
    std::uint32_t origMajor = 2;
    std::uint32_t origMinor = 0;
    std::uint32_t major = 2;
    std::uint32_t minor = 0;
    std::uint32_t vertexCount = kNotCounted;
    std::uint32_t triangleCount = kNotCounted;
    std::uint32_t attachedVertexCount = kNotCounted;
    std::uint32_t attachedTriangleCount = kNotCounted;
    std::uint32_t encryptionValue1 = 0;
    std::uint32_t encryptionValue2 = 0;
    std::string updatedGUID;
    std::string updatedSignature;

private:
    HRESULT Write(IArchiveStream* stream) const;
    HRESULT Read(IArchiveStream* stream);
};
