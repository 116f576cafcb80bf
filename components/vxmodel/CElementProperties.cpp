#include "components/vxmodel/CElementProperties.h"

#include "compat/com/Guid.h"
#include "components/vxmodel/CTea.h"
#include "components/vxmodel/ElementSignature.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/StoreMethod.h"
#include "components/vxmodel/StoreSecrets.h"
#include "components/vxmodel/VXModelErrors.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

// Stream failures are traced and returned as they are; the element method above translates them.
HRESULT Failed(HRESULT hr)
{
    return CStoreMethod::Fail(hr);
}

std::uint32_t Word(LONG value)
{
    return static_cast<std::uint32_t>(value);
}

LONG Long(std::uint32_t value)
{
    return static_cast<LONG>(value);
}

// A fixed-width text field: the text's bytes, cut or padded with zero bytes.
HRESULT WriteText(IArchiveStream* stream, const std::string& text, std::size_t width)
{
    std::array<char, CElementProperties::kSignatureLength> field{};
    std::memcpy(field.data(), text.data(), std::min(text.size(), width));
    return stream->WriteData(field.data(), static_cast<LONG>(width));
}

// A GUID field read back: its bytes up to the first zero byte.
HRESULT ReadGuidText(IArchiveStream* stream, std::string& text)
{
    std::array<char, CElementProperties::kGuidLength> field{};
    HRESULT hr = stream->ReadData(field.data(), static_cast<LONG>(field.size()));
    if (FAILED(hr))
    {
        return hr;
    }
    text.assign(field.data(), std::find(field.begin(), field.end(), '\0'));
    return S_OK;
}

HRESULT ReadSignatureBytes(IArchiveStream* stream, std::string& bytes)
{
    std::array<char, CElementProperties::kSignatureLength> field{};
    HRESULT hr = stream->ReadData(field.data(), static_cast<LONG>(field.size()));
    if (FAILED(hr))
    {
        return hr;
    }
    bytes.assign(field.data(), field.size());
    return S_OK;
}

} // namespace

CElementProperties::CElementProperties()
{
    state = 0;
    Reset();
}

CElementProperties::~CElementProperties()
{
    Reset();
}

void CElementProperties::Reset()
{
    guid.clear();
    signature.clear();
    updatedGUID.clear();
    updatedSignature.clear();
    origMajor = 2;
    origMinor = 0;
    major = 2;
    minor = 0;
    vertexCount = kNotCounted;
    triangleCount = kNotCounted;
    attachedVertexCount = kNotCounted;
    attachedTriangleCount = kNotCounted;
    encryptionValue1 = StoreSecrets().encryptionValues[0];
    encryptionValue2 = StoreSecrets().encryptionValues[1];
}

std::int32_t CElementProperties::GuidCharSum() const
{
    std::uint32_t sum = 0;
    for (char c : guid)
    {
        sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    }
    return static_cast<std::int32_t>(sum);
}

void CElementProperties::SetState(std::uint32_t bit, bool on)
{
    if (on)
    {
        state |= 1u << bit;
    }
    else
    {
        state &= ~(1u << bit);
    }
}

HRESULT CElementProperties::Serialize(IArchiveStream* stream, bool read)
{
    if (stream == nullptr)
    {
        return Failed(E_POINTER);
    }
    HRESULT hr = read ? Read(stream) : Write(stream);
    if (FAILED(hr))
    {
        return hr;
    }
    return IsValid() ? S_OK : vxErrorInvalidGUID;
}

HRESULT CElementProperties::Write(IArchiveStream* stream) const
{
    // The fields have fixed widths: a record without a whole GUID and signature cannot be stored
    // faithfully, so it is refused before anything is written.
    if (!IsValid())
    {
        return vxErrorInvalidGUID;
    }
    const LONG version = kWrittenVersion;
    HRESULT hr = stream->put_Long(1, &version);
    if (SUCCEEDED(hr))
    {
        hr = WriteText(stream, guid, kGuidLength);
    }
    if (SUCCEEDED(hr))
    {
        hr = WriteText(stream, signature, kSignatureLength);
    }
    if (FAILED(hr))
    {
        return Failed(hr);
    }

    const CTea tea;
    const std::uint32_t pairs[4][2] = {
        {origMajor + vertexCount, origMinor + triangleCount},
        {major + vertexCount, minor + triangleCount},
        {vertexCount, triangleCount},
        {attachedVertexCount, attachedTriangleCount},
    };
    std::array<LONG, kBlockValues> block{};
    for (std::size_t i = 0; i < 4; ++i)
    {
        std::uint32_t out[2];
        tea.Encipher(pairs[i], out);
        block[2 * i] = Long(out[0]);
        block[2 * i + 1] = Long(out[1]);
    }
    block[8] = Long(encryptionValue1);
    block[9] = Long(encryptionValue2);
    hr = stream->put_Long(kBlockValues, block.data());
    if (FAILED(hr))
    {
        return Failed(hr);
    }

    const LONG count = kStateCount;
    const std::uint32_t key = Word(GuidCharSum());
    std::array<LONG, 2 * kStateCount> states{};
    for (std::uint32_t i = 0; i < kStateCount; ++i)
    {
        const std::uint32_t in[2] = {(GetState(i) ? 1u : 0u) + key, 0};
        std::uint32_t out[2];
        tea.Encipher(in, out);
        states[2 * i] = Long(out[0]);
        states[2 * i + 1] = Long(out[1]);
    }
    hr = stream->put_Long(1, &count);
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Long(2 * kStateCount, states.data());
    }
    return FAILED(hr) ? Failed(hr) : S_OK;
}

HRESULT CElementProperties::Read(IArchiveStream* stream)
{
    LONG version = 0;
    HRESULT hr = stream->get_Long(1, &version);
    if (SUCCEEDED(hr))
    {
        hr = ReadGuidText(stream, guid);
    }
    if (FAILED(hr))
    {
        return Failed(hr);
    }

    const CTea tea;
    if (version == 1)
    {
        origMajor = major = 1;
        origMinor = minor = 0;
        vertexCount = triangleCount = attachedVertexCount = attachedTriangleCount = kNotCounted;
        encryptionValue1 = StoreSecrets().encryptionValues[0];
        encryptionValue2 = StoreSecrets().encryptionValues[1];
        if (signature.empty())
        {
            CreateSignature(guid, signature);
        }
    }
    else
    {
        std::array<LONG, kBlockValues> block{};
        hr = ReadSignatureBytes(stream, signature);
        if (SUCCEEDED(hr))
        {
            hr = stream->get_Long(kBlockValues, block.data());
        }
        if (FAILED(hr))
        {
            return Failed(hr);
        }
        std::uint32_t plain[4][2];
        for (std::size_t i = 0; i < 4; ++i)
        {
            const std::uint32_t in[2] = {Word(block[2 * i]), Word(block[2 * i + 1])};
            tea.Decipher(in, plain[i]);
        }
        vertexCount = plain[2][0];
        triangleCount = plain[2][1];
        attachedVertexCount = plain[3][0];
        attachedTriangleCount = plain[3][1];
        origMajor = plain[0][0] - vertexCount;
        origMinor = plain[0][1] - triangleCount;
        major = plain[1][0] - vertexCount;
        minor = plain[1][1] - triangleCount;
        encryptionValue1 = Word(block[8]);
        encryptionValue2 = Word(block[9]);
    }

    // The record has sixteen flags: a larger (or negative) count cannot come from a writer of this
    // format, and is refused before any value is read.
    LONG count = 0;
    hr = stream->get_Long(1, &count);
    if (FAILED(hr))
    {
        return Failed(hr);
    }
    if (count < 0 || count > kStateCount)
    {
        return Failed(vxErrorUnsupportedFile);
    }
    const std::uint32_t key = Word(GuidCharSum());
    std::array<std::uint32_t, kStateCount> values{};
    if (version == 1)
    {
        std::array<SHORT, kStateCount> shorts{};
        hr = count == 0 ? S_OK : stream->get_Short(count, shorts.data());
        for (LONG i = 0; i < count; ++i)
        {
            values[static_cast<std::size_t>(i)] = Word(shorts[static_cast<std::size_t>(i)]);
        }
    }
    else
    {
        std::array<LONG, 2 * kStateCount> blocks{};
        hr = count == 0 ? S_OK : stream->get_Long(2 * count, blocks.data());
        for (LONG i = 0; i < count; ++i)
        {
            const std::uint32_t in[2] = {Word(blocks[2 * static_cast<std::size_t>(i)]),
                                         Word(blocks[2 * static_cast<std::size_t>(i) + 1])};
            std::uint32_t out[2];
            tea.Decipher(in, out);
            values[static_cast<std::size_t>(i)] = out[0] - key;
        }
    }
    if (FAILED(hr))
    {
        return Failed(hr);
    }
    for (LONG i = 0; i < count; ++i)
    {
        SetState(static_cast<std::uint32_t>(i), values[static_cast<std::size_t>(i)] != 0);
    }

    if (version >= 3)
    {
        hr = ReadGuidText(stream, updatedGUID);
        if (SUCCEEDED(hr))
        {
            hr = ReadSignatureBytes(stream, updatedSignature);
        }
        if (FAILED(hr))
        {
            return Failed(hr);
        }
    }
    return S_OK;
}

bool CElementProperties::NewGUID(std::string& text, std::string& signatureText)
{
    GUID value{};
    const bool made = SUCCEEDED(CoCreateGuid(&value));
    if (made)
    {
        text = GuidToString(value, EGuidFormat::Lower);
    }
    signatureText.clear();
    CreateSignature(text, signatureText);
    return made;
}

bool CElementProperties::RenewGUIDs(int which)
{
    if (which == 0 || which == 1)
    {
        if (!NewGUID(guid, signature))
        {
            return false;
        }
    }
    if (which == 0 || which == 2)
    {
        return NewGUID(updatedGUID, updatedSignature);
    }
    return true;
}

bool CElementProperties::IsValid() const
{
    if (guid.size() != kGuidLength || guid[8] != '-' || guid[13] != '-' || guid[18] != '-' || guid[23] != '-')
    {
        return false;
    }
    return CheckSignature(guid, signature);
}

bool CElementProperties::CheckSignature(const std::string& guidText, const std::string& signatureBytes)
{
    if (signatureBytes.empty())
    {
        return false;
    }
    std::string decoded;
    DecodeSignature(signatureBytes, decoded);
    return decoded == guidText;
}
