#include "dataprocessing/textureprocessing/DataAverager.h"

#include "shared/imaging/ISignalProcessingPrimitives.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr const char* kFile = "DataAverager";

// Frames are summed in chunks whose sample total fits 32 bits even for 16-bit samples
// (65536 × 65535 < 2^32), so the inner loop keeps one narrow running total the compiler can vectorise.
constexpr std::uint32_t kChunk = 65536;

// sum += frame (sum = frame for the first frame, so that the sum never needs clearing), and the
// frame's exact sample total, in one pass over the frame.
template <bool first, class T>
std::uint64_t AccumulateFrame(const T* __restrict data, float* __restrict sum, std::uint32_t size)
{
    std::uint64_t total = 0;
    for (std::uint32_t start = 0; start < size; start += kChunk)
    {
        const std::uint32_t end = start + std::min(kChunk, size - start);
        std::uint32_t chunkTotal = 0;
        for (std::uint32_t i = start; i < end; ++i)
        {
            sum[i] = (first ? 0.0f : sum[i]) + static_cast<float>(data[i]);
            chunkTotal += data[i];
        }
        total += chunkTotal;
    }
    return total;
}

// out = sum / count, truncated toward zero and saturated to T.
template <class T>
void DivideAndTruncate(const float* __restrict sum, float divisor, T* __restrict out, std::uint32_t size)
{
    constexpr float kMax = static_cast<float>(std::numeric_limits<T>::max());
    for (std::uint32_t i = 0; i < size; ++i)
    {
        const float mean = std::min(sum[i] / divisor, kMax);
        out[i] = static_cast<T>(static_cast<std::int32_t>(mean));
    }
}

void Divide(const float* __restrict sum, float divisor, float* __restrict out, std::uint32_t size)
{
    for (std::uint32_t i = 0; i < size; ++i)
    {
        out[i] = sum[i] / divisor;
    }
}
} // namespace

template <class T> bool CDataAverager<T>::Prepare(const T* data, std::uint32_t size)
{
    if (!data)
    {
        throw NewError<CDataAveragerError>(nullptr, kFile, __LINE__, "NULL data pointer");
    }
    if (size == 0)
    {
        throw NewError<CDataAveragerError>(nullptr, kFile, __LINE__, "Zero size data");
    }
    if (m_size != 0 && m_size != size)
    {
        throw NewError<CDataAveragerError>(nullptr, kFile, __LINE__,
                                           "Data is of different size. Use Clear() to reset");
    }
    if (m_sum)
    {
        return true;
    }
    m_sum.reset(ISignalProcessingPrimitives::Malloc<float>(size));
    if (!m_sum)
    {
        CError::HandleAndDelete(NewError(nullptr, kFile, __LINE__,
                                         "Could not allocate %llu bytes for averaging frames.",
                                         static_cast<unsigned long long>(size) * sizeof(float)),
                                eSeverityExplain, "Performance.Ram.Critical");
        return false;
    }
    m_size = size;
    m_count = 0;
    return true;
}

template <class T> bool CDataAverager<T>::Add(const T* data, std::uint32_t size)
{
    if (!Prepare(data, size))
    {
        return false;
    }
    const std::uint64_t total = m_count == 0 ? AccumulateFrame<true>(data, m_sum.get(), size)
                                             : AccumulateFrame<false>(data, m_sum.get(), size);
    m_means.push_back(static_cast<float>(static_cast<double>(total) / size));
    ++m_count;
    return true;
}

template <class T> void CDataAverager<T>::GetAverage(T* out) const
{
    if (m_count == 0)
    {
        return;
    }
    VALIDATE_POINTER_VX_v2(out, 1);
    DivideAndTruncate(m_sum.get(), static_cast<float>(m_count), out, m_size);
}

template <class T> void CDataAverager<T>::GetFloatAverage(float* out) const
{
    if (m_count == 0)
    {
        return;
    }
    VALIDATE_POINTER_VX_v2(out, 1);
    Divide(m_sum.get(), static_cast<float>(m_count), out, m_size);
}

template <class T> bool CDataAverager<T>::HasOutlierFrame() const
{
    float mean = 0.0f;
    float stdDev = 0.0f;
    const int count = static_cast<int>(m_means.size());
    ISignalProcessingPrimitives::Mean(m_means.data(), count, &mean, 1);
    ISignalProcessingPrimitives::StdDev(m_means.data(), count, &stdDev, 1);
    // A spread of a grey level or less is sensor noise, not a sign of a bad frame.
    const float spread = 3.0f * std::max(stdDev, 1.0f);
    return std::any_of(m_means.begin(), m_means.end(),
                       [&](float frameMean)
                       { return frameMean < mean - spread || frameMean > mean + spread; });
}

template <class T> void CDataAverager<T>::Clear()
{
    // The next frame overwrites the sum instead of adding to it.
    m_count = 0;
    m_means.clear();
}

template <class T> void CDataAverager<T>::Release()
{
    m_sum.reset();
    m_size = 0;
    m_count = 0;
    m_means.clear();
}

template <class T> void CDataAverager<T>::CPrimitivesFree::operator()(float* buffer) const noexcept
{
    ISignalProcessingPrimitives::Free(buffer);
}

template class CDataAverager<std::uint8_t>;
template class CDataAverager<std::uint16_t>;
