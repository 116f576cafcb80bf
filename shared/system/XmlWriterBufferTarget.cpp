#include "shared/system/XmlWriterBufferTarget.h"

#include "shared/system/ValidatePointer.h"

#include <cstring>
#include <limits>

namespace
{
constexpr const char* kFile = "XmlWriterBufferTarget";

std::unique_ptr<char[]> NewFilledBuffer(std::uint32_t capacity)
{
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::memset(buffer.get(), CXmlWriterBufferTarget::kFiller, capacity);
    return buffer;
}
} // namespace

CXmlWriterBufferTarget::CXmlWriterBufferTarget(std::uint32_t initialCapacity) : m_growthStep(initialCapacity)
{
    try
    {
        m_buffer = NewFilledBuffer(initialCapacity);
        m_capacity = initialCapacity;
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CXmlWriterBufferTargetError>(
            kFile, __LINE__, "Constructing a CXmlWriterBufferTarget"));
    }
}

CXmlWriterBufferTarget::~CXmlWriterBufferTarget() = default;

bool CXmlWriterBufferTarget::WriteBytes(const char* bytes, std::uint32_t count)
{
    try
    {
        if (count == 0)
        {
            return true;
        }
        VALIDATE_POINTER_VX_v2(bytes, 0);
        const std::uint64_t needed = std::uint64_t{m_size} + count;
        if (needed > m_capacity)
        {
            // A growth step of 0 (a target made with capacity 0) would never reach the size needed;
            // such a target grows to exactly what it needs.
            const std::uint64_t step = m_growthStep ? m_growthStep : needed - m_capacity;
            const std::uint64_t steps = (needed - m_capacity + step - 1) / step;
            const std::uint64_t capacity = m_capacity + steps * step;
            if (capacity > std::numeric_limits<std::uint32_t>::max())
            {
                throw NewError<CXmlWriterBufferTargetError>(
                    nullptr, kFile, __LINE__,
                    "The XML buffer cannot grow beyond %u bytes to hold %llu bytes.",
                    std::numeric_limits<std::uint32_t>::max(), static_cast<unsigned long long>(needed));
            }
            auto grown = NewFilledBuffer(static_cast<std::uint32_t>(capacity));
            if (m_size)
            {
                std::memcpy(grown.get(), m_buffer.get(), m_size);
            }
            m_buffer = std::move(grown);
            m_capacity = static_cast<std::uint32_t>(capacity);
        }
        std::memcpy(m_buffer.get() + m_size, bytes, count);
        m_size += count;
        return true;
    }
    catch (...)
    {
        throw WrapCurrentError<CXmlWriterBufferTargetError>(
            kFile, __LINE__, "Attempted to write XmlWriter bytes for a buffer target");
    }
}

const char* CXmlWriterBufferTarget::GetBuffer() const
{
    return m_buffer.get();
}

std::uint32_t CXmlWriterBufferTarget::GetSize() const
{
    return m_size;
}

std::uint32_t CXmlWriterBufferTarget::GetCapacity() const
{
    return m_capacity;
}

void CXmlWriterBufferTarget::Clear()
{
    if (m_buffer)
    {
        std::memset(m_buffer.get(), kFiller, m_capacity);
    }
    m_size = 0;
}
