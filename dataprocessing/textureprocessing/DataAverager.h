#pragma once

#include "shared/system/Error.h"

#include <cstdint>
#include <memory>
#include <vector>

// Raised when an accumulator is handed a frame it cannot take.
ORVELLE_DECLARE_ERROR(CDataAveragerError, CError);

// The pixel-wise running sum of equally sized frames of T samples (unsigned 8-bit or unsigned 16-bit),
// with the mean of every frame added, from which it gives their average. Held by value; serves one
// thread at a time.
template <class T> class CDataAverager
{
public:
    CDataAverager() = default;
    CDataAverager(const CDataAverager&) = delete;
    CDataAverager& operator=(const CDataAverager&) = delete;
    ~CDataAverager() = default;

    // Checks a frame of size samples against the accumulator and allocates the sum on first use.
    // Misuse raises CDataAveragerError; a sum that cannot be allocated is handled at once and
    // answers false.
    bool Prepare(const T* data, std::uint32_t size);
    // Adds one frame; false when its sum could not be allocated.
    bool Add(const T* data, std::uint32_t size);
    // The mean frame, each sample truncated toward zero; out is left alone while no frame was added.
    void GetAverage(T* out) const;
    // The mean frame in float, unrounded; out is left alone while no frame was added.
    void GetFloatAverage(float* out) const;
    // True when one frame's mean lies more than three standard deviations from the mean of the
    // frame means; fails through the primitives with fewer than two frames.
    bool HasOutlierFrame() const;
    // Forgets the frames but keeps the size and the sum buffer for the next ones.
    void Clear();
    // Frees the sum; the next frame may have any size.
    void Release();

    std::uint32_t GetSize() const { return m_size; }
    std::uint32_t GetCount() const { return m_count; }
    bool HasBuffers() const { return m_sum != nullptr; }
    const std::vector<float>& GetFrameMeans() const { return m_means; }

private:
    // The sum lives in the primitives' aligned memory, as every pixel buffer does.
    struct CPrimitivesFree
    {
        void operator()(float* buffer) const noexcept;
    };

    std::unique_ptr<float[], CPrimitivesFree> m_sum;
    std::uint32_t m_size = 0;
    std::uint32_t m_count = 0;
    std::vector<float> m_means;
};

extern template class CDataAverager<std::uint8_t>;
extern template class CDataAverager<std::uint16_t>;
