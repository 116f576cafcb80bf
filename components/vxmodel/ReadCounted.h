#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"
#include "components/vxmodel/IArchiveStream.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

// Reads `count` plain records from the stream's position into `out` (replacing what it held). A
// count read from a file is only a claim: the records are read about 64 KiB at a time, so a count
// past the stream's end ends in the stream's read error having allocated no more than the stream
// holds. E_OUTOFMEMORY for a negative count or when memory runs out; `out` is then unspecified.
template <class T> HRESULT ReadCounted(IArchiveStream* stream, LONG count, std::vector<T>& out)
{
    static_assert(std::is_trivially_copyable_v<T>, "records are read as bytes");
    constexpr LONG kStep = static_cast<LONG>(std::max<std::size_t>(1, (std::size_t{1} << 16) / sizeof(T)));
    if (count < 0)
    {
        return E_OUTOFMEMORY;
    }
    try
    {
        out.clear();
        out.reserve(static_cast<std::size_t>(std::min(count, kStep)));
        for (LONG done = 0; done < count;)
        {
            const LONG step = std::min(kStep, count - done);
            out.resize(static_cast<std::size_t>(done) + static_cast<std::size_t>(step));
            const HRESULT hr = stream->ReadData(out.data() + done, static_cast<LONG>(sizeof(T)) * step);
            if (FAILED(hr))
            {
                return hr;
            }
            done += step;
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
