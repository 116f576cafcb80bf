#include "framework/scan_framework/common/RawImageData.h"

#include <unordered_set>
#include <utility>

namespace
{
constexpr const char* kFile = "RawImageData";
} // namespace

CRawImageData::CRawImageData() = default;

CRawImageData::CRawImageData(std::uint8_t* lentBuffer, const CRefPtr<IScanlineHeader>& header,
                             std::uint32_t size, std::int32_t pixelDataType, std::int32_t colorEncoding,
                             const CRefPtr<IBufferLender>& lender, std::uint32_t cookie)
    : m_header(header), m_pixelDataType(pixelDataType), m_colorEncoding(colorEncoding)
{
    if (!lentBuffer)
    {
        return;
    }
    if (!lender)
    {
        CError::LogAndDelete(NewError<CRawImageDataError>(
            nullptr, kFile, __LINE__,
            "A lent buffer without its lender was passed to CRawImageData; it is not used"));
        return;
    }
    m_buffer = lentBuffer;
    m_capacity = size;
    m_size = size;
    m_lender = lender;
    m_cookie = cookie;
}

CRawImageData::~CRawImageData()
{
    DropBuffer();
    // A long chain is let go one frame at a time: releasing it through the frames' own destructors
    // would recurse once per frame.
    CRefPtr<CRawImageData> next = std::move(m_next);
    while (next && next->GetRefCount() == 1)
    {
        CRefPtr<CRawImageData> after = std::move(next->m_next);
        next = std::move(after);
    }
}

void CRawImageData::DropBuffer() noexcept
{
    if (m_lender)
    {
        try
        {
            m_lender->Free(m_cookie);
        }
        catch (...)
        {
            CError::LogAndDelete(WrapCurrentError<CRawImageDataError>(
                kFile, __LINE__, "Error giving a lent buffer back in CRawImageData", EComText::Append,
                EUnknownText::Short));
        }
        m_lender = nullptr;
    }
    m_ownedBuffer.reset();
    m_buffer = nullptr;
    m_capacity = 0;
}

const CRawImageData* CRawImageData::FrameAt(std::uint32_t frame) const
{
    const CRawImageData* current = this;
    for (std::uint32_t i = 0; i < frame && current; ++i)
    {
        current = current->m_next.Get();
    }
    return current;
}

CRawImageData* CRawImageData::FrameAt(std::uint32_t frame)
{
    return const_cast<CRawImageData*>(std::as_const(*this).FrameAt(frame));
}

CRefPtr<IRawImageData> CRawImageData::NewReference() const
{
    return CRefPtr<IRawImageData>::FromBorrowed(const_cast<CRawImageData*>(this));
}

const std::uint8_t* CRawImageData::GetBuffer(std::uint32_t frame) const
{
    const CRawImageData* found = FrameAt(frame);
    return found ? found->m_buffer : nullptr;
}

std::uint8_t* CRawImageData::GetBuffer(std::uint32_t frame)
{
    CRawImageData* found = FrameAt(frame);
    return found ? found->m_buffer : nullptr;
}

CRefPtr<IScanlineHeader> CRawImageData::GetHeader(std::uint32_t frame) const
{
    const CRawImageData* found = FrameAt(frame);
    return found ? found->m_header : CRefPtr<IScanlineHeader>();
}

std::uint32_t CRawImageData::GetSize() const
{
    return m_size;
}

std::int32_t CRawImageData::GetPixelDataType(std::uint32_t frame) const
{
    const CRawImageData* found = FrameAt(frame);
    return found ? found->m_pixelDataType : kNoFrame;
}

std::int32_t CRawImageData::GetColorEncoding(std::uint32_t frame) const
{
    const CRawImageData* found = FrameAt(frame);
    return found ? found->m_colorEncoding : kNoFrame;
}

const char* CRawImageData::GetSourceFileName(std::uint32_t frame) const
{
    const CRawImageData* found = FrameAt(frame);
    return found ? found->m_sourceFileName.c_str() : nullptr;
}

std::uint32_t CRawImageData::GetFrameCount() const
{
    std::uint32_t count = 1;
    for (const CRawImageData* current = m_next.Get(); current; current = current->m_next.Get())
    {
        ++count;
    }
    return count;
}

CRefPtr<IRawImageData> CRawImageData::FindFrame(std::int32_t key) const
{
    for (const CRawImageData* current = this; current; current = current->m_next.Get())
    {
        if (current->m_frameKey == key)
        {
            return current->NewReference();
        }
    }
    return {};
}

CRefPtr<IRawImageData> CRawImageData::GetFrame(std::uint32_t frame) const
{
    const CRawImageData* found = FrameAt(frame);
    return found ? found->NewReference() : CRefPtr<IRawImageData>();
}

CRefPtr<IRawImageData> CRawImageData::GetNextFrame() const
{
    return m_next;
}

std::int32_t CRawImageData::GetFrameTag() const
{
    return m_frameTag;
}

std::int32_t CRawImageData::GetFrameKey() const
{
    return m_frameKey;
}

void CRawImageData::AppendFrame(const CRefPtr<IRawImageData>& frame)
{
    if (!frame)
    {
        throw NewError<CRawImageDataError>(nullptr, kFile, __LINE__,
                                           "NULL frame passed to CRawImageData::AppendFrame");
    }
    auto* appended = dynamic_cast<CRawImageData*>(frame.Get());
    if (!appended)
    {
        throw NewError<CRawImageDataError>(
            nullptr, kFile, __LINE__, "Only a CRawImageData can be chained in CRawImageData::AppendFrame");
    }
    // A frame already in this chain would close it into a loop.
    std::unordered_set<const CRawImageData*> chain;
    CRawImageData* last = this;
    chain.insert(last);
    while (last->m_next)
    {
        last = last->m_next.Get();
        chain.insert(last);
    }
    for (const CRawImageData* current = appended; current; current = current->m_next.Get())
    {
        if (chain.count(current) != 0)
        {
            throw NewError<CRawImageDataError>(
                nullptr, kFile, __LINE__,
                "Frame passed to CRawImageData::AppendFrame is already in the chain");
        }
    }
    last->m_next = CRefPtr<CRawImageData>::FromBorrowed(appended);
}

void CRawImageData::SetSourceFileName(const char* name)
{
    m_sourceFileName.assign(name ? name : "");
    if (m_sourceFileName.size() >= kSourceFileNameSize)
    {
        m_sourceFileName.resize(kSourceFileNameSize - 1);
    }
}

void CRawImageData::SetBuffer(std::unique_ptr<std::uint8_t[]> buffer, std::uint32_t size)
{
    if (!buffer && size != 0)
    {
        throw NewError<CRawImageDataError>(
            nullptr, kFile, __LINE__, "NULL buffer of %u bytes passed to CRawImageData::SetBuffer", size);
    }
    DropBuffer();
    m_ownedBuffer = std::move(buffer);
    m_buffer = m_ownedBuffer.get();
    m_capacity = size;
    m_size = size;
}

void CRawImageData::SetHeader(const CRefPtr<IScanlineHeader>& header)
{
    m_header = header;
}

void CRawImageData::SetSize(std::uint32_t size)
{
    if (m_buffer && size > m_capacity)
    {
        throw NewError<CRawImageDataError>(
            nullptr, kFile, __LINE__,
            "Size %u passed to CRawImageData::SetSize exceeds the %u bytes of the buffer", size, m_capacity);
    }
    m_size = size;
}

void CRawImageData::SetPixelDataType(std::int32_t type)
{
    m_pixelDataType = type;
}

void CRawImageData::SetFrameFormat(std::int32_t colorEncoding, std::int32_t tag, std::int32_t key)
{
    m_colorEncoding = colorEncoding;
    m_frameTag = tag;
    m_frameKey = key;
}

void CRawImageData::SetFrameTag(std::int32_t tag)
{
    m_frameTag = tag;
}

void CRawImageData::SetFrameKey(std::int32_t key)
{
    m_frameKey = key;
}
