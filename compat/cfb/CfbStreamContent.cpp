#include "compat/cfb/CfbStreamContent.h"

#include "compat/cfb/CfbDirectory.h"
#include "compat/cfb/CfbError.h"
#include "compat/cfb/CfbFileIo.h"
#include "compat/cfb/CfbFormat.h"
#include "compat/cfb/CfbNode.h"
#include "compat/cfb/CfbSectorTable.h"

#include <algorithm>

using namespace cfb;

namespace
{
// Not among the runtime's codes: a stream would pass the format's 2 GB limit.
constexpr HRESULT kStreamTooLarge = MakeHResult(0x80030111u); // STG_E_DOCFILETOOLARGE

HRESULT TooLarge()
{
    return CCfbError::Set(kStreamTooLarge, "a stream may hold at most 2 GB");
}

// Builds maximal runs of neighbouring file bytes from a walk over a chain.
template <typename F> class CRunBuilder
{
public:
    explicit CRunBuilder(F& action) : m_action(action) {}

    HRESULT Add(std::uint64_t fileOffset, std::uint64_t bufferOffset, std::uint64_t length)
    {
        if (m_length != 0 && m_fileOffset + m_length == fileOffset)
        {
            m_length += length;
            return S_OK;
        }
        const HRESULT hr = Finish();
        m_fileOffset = fileOffset;
        m_bufferOffset = bufferOffset;
        m_length = length;
        return hr;
    }

    HRESULT Finish()
    {
        if (m_length == 0)
        {
            return S_OK;
        }
        const std::uint64_t length = m_length;
        m_length = 0;
        return m_action(m_fileOffset, m_bufferOffset, length);
    }

private:
    F& m_action;
    std::uint64_t m_fileOffset = 0;
    std::uint64_t m_bufferOffset = 0;
    std::uint64_t m_length = 0;
};
} // namespace

CCfbStreamContent::CCfbStreamContent(CCfbFileIo& io, CCfbSectorTable& fat, CCfbSectorTable& miniFat,
                                     CCfbDirectory& directory)
    : m_io(io), m_fat(fat), m_miniFat(miniFat), m_directory(directory)
{
}

template <typename F>
HRESULT CCfbStreamContent::ForEachRun(const std::vector<std::uint32_t>& chain, bool mini,
                                      std::uint64_t offset, std::uint64_t length, F&& action) const
{
    CRunBuilder<F> runs(action);
    const std::vector<std::uint32_t>& miniStream = m_directory.Root()->chain;
    const std::uint64_t unit = mini ? kMiniSectorSize : kSectorSize;
    std::uint64_t position = offset;
    const std::uint64_t end = offset + length;
    while (position < end)
    {
        const std::uint64_t index = position / unit;
        const std::uint64_t within = position % unit;
        const std::uint64_t part = std::min(unit - within, end - position);
        std::uint64_t fileOffset = 0;
        if (!mini)
        {
            fileOffset = SectorOffset(chain[index]) + within;
        }
        else
        {
            const std::uint64_t miniOffset = std::uint64_t{chain[index]} * kMiniSectorSize + within;
            fileOffset = SectorOffset(miniStream[miniOffset / kSectorSize]) + miniOffset % kSectorSize;
        }
        const HRESULT hr = runs.Add(fileOffset, position - offset, part);
        if (FAILED(hr))
        {
            return hr;
        }
        position += part;
    }
    return runs.Finish();
}

HRESULT CCfbStreamContent::ReadChain(const std::vector<std::uint32_t>& chain, bool mini, std::uint64_t offset,
                                     std::uint8_t* buffer, std::uint64_t length) const
{
    return ForEachRun(
        chain, mini, offset, length,
        [&](std::uint64_t fileOffset, std::uint64_t bufferOffset, std::uint64_t part)
        { return m_io.ReadAt(fileOffset, buffer + bufferOffset, static_cast<std::size_t>(part)); });
}

HRESULT CCfbStreamContent::WriteChain(const std::vector<std::uint32_t>& chain, bool mini,
                                      std::uint64_t offset, const std::uint8_t* data, std::uint64_t length)
{
    return ForEachRun(chain, mini, offset, length,
                      [&](std::uint64_t fileOffset, std::uint64_t bufferOffset, std::uint64_t part)
                      {
                          return data != nullptr ? m_io.WriteAt(fileOffset, data + bufferOffset,
                                                                static_cast<std::size_t>(part))
                                                 : m_io.WriteZerosAt(fileOffset, part);
                      });
}

HRESULT CCfbStreamContent::Read(const SCfbNode& stream, std::uint64_t offset, std::uint8_t* buffer,
                                std::uint64_t length) const
{
    return ReadChain(stream.chain, IsMini(stream.size), offset, buffer, length);
}

HRESULT CCfbStreamContent::Write(SCfbNode& stream, std::uint64_t offset, const std::uint8_t* data,
                                 std::uint64_t length)
{
    if (length == 0)
    {
        return S_OK;
    }
    if (offset > kMaxStreamSize || length > kMaxStreamSize - offset)
    {
        return TooLarge();
    }
    const std::uint64_t oldSize = stream.size;
    const std::uint64_t end = offset + length;
    const std::uint64_t newSize = std::max(oldSize, end);
    if (oldSize != 0 && IsMini(oldSize) != IsMini(newSize))
    {
        return MoveAcross(stream, newSize, offset, data, length);
    }
    const bool mini = IsMini(newSize);
    CCfbSectorTable& table = Table(mini);
    const std::uint64_t unit = mini ? kMiniSectorSize : kSectorSize;
    std::vector<std::uint32_t>& chain = stream.chain;
    const std::size_t oldCount = chain.size();
    const auto newCount = static_cast<std::size_t>(DivideUp(newSize, unit));
    // Bytes change from the first written one, or from the old end when a gap is zeroed.
    const std::uint64_t from = std::min(offset, oldSize);
    const auto first = static_cast<std::size_t>(from / unit);
    const auto last = static_cast<std::size_t>((end - 1) / unit);

    // The touched part of the chain as it will be: published sectors replaced by fresh
    // ones, new sectors appended (a growing write always reaches the new end).
    std::vector<std::uint32_t> part(chain.begin() + static_cast<std::ptrdiff_t>(first),
                                    chain.begin() +
                                        static_cast<std::ptrdiff_t>(std::min(last + 1, oldCount)));
    std::vector<std::size_t> replaced;
    for (std::size_t k = 0; k < part.size(); ++k)
    {
        if (table.IsPublished(part[k]))
        {
            replaced.push_back(k);
        }
    }
    std::vector<std::uint32_t> fresh;
    HRESULT hr = table.Allocate(replaced.size() + (newCount - oldCount),
                                first > 0 ? chain[first - 1] : kNoEntry, fresh);
    if (FAILED(hr))
    {
        return hr;
    }
    std::vector<std::uint32_t> old(replaced.size());
    for (std::size_t i = 0; i < replaced.size(); ++i)
    {
        old[i] = part[replaced[i]];
        part[replaced[i]] = fresh[i];
    }
    part.insert(part.end(), fresh.begin() + static_cast<std::ptrdiff_t>(replaced.size()), fresh.end());

    // A copy keeps what the write leaves alone of the sector it replaces.
    const std::uint64_t base = std::uint64_t{first} * unit;
    std::vector<std::uint8_t> sector(static_cast<std::size_t>(unit));
    for (std::size_t i = 0; i < replaced.size() && SUCCEEDED(hr); ++i)
    {
        const std::uint64_t start = base + replaced[i] * unit;
        if (start >= from && start + unit <= end)
        {
            continue;
        }
        hr = ReadChain({old[i]}, mini, 0, sector.data(), unit);
        if (SUCCEEDED(hr))
        {
            hr = WriteChain({part[replaced[i]]}, mini, 0, sector.data(), unit);
        }
    }
    if (SUCCEEDED(hr) && offset > from)
    {
        hr = WriteChain(part, mini, from - base, nullptr, offset - from);
    }
    if (SUCCEEDED(hr))
    {
        hr = WriteChain(part, mini, offset - base, data, length);
    }
    if (FAILED(hr))
    {
        table.Free(fresh.data(), fresh.size());
        return hr;
    }

    table.Free(old.data(), old.size());
    chain.resize(std::max(oldCount, newCount));
    std::copy(part.begin(), part.end(), chain.begin() + static_cast<std::ptrdiff_t>(first));
    table.Link(chain, first, first + part.size());
    if (first == 0 || newSize != oldSize)
    {
        m_directory.MarkDirty(stream);
    }
    stream.size = newSize;
    return S_OK;
}

HRESULT CCfbStreamContent::MoveAcross(SCfbNode& stream, std::uint64_t newSize, std::uint64_t offset,
                                      const std::uint8_t* data, std::uint64_t length)
{
    const bool toMini = IsMini(newSize);
    CCfbSectorTable& table = Table(toMini);
    std::vector<std::uint32_t> fresh;
    HRESULT hr = table.Allocate(
        static_cast<std::size_t>(DivideUp(newSize, toMini ? kMiniSectorSize : kSectorSize)), kNoEntry, fresh);
    if (FAILED(hr))
    {
        return hr;
    }
    // Either side of the cut-off holds less than 4 KB of the stream.
    const std::uint64_t keep = std::min(stream.size, newSize);
    std::vector<std::uint8_t> kept(static_cast<std::size_t>(keep));
    hr = ReadChain(stream.chain, !toMini, 0, kept.data(), keep);
    if (SUCCEEDED(hr))
    {
        hr = WriteChain(fresh, toMini, 0, kept.data(), keep);
    }
    if (SUCCEEDED(hr) && offset > keep)
    {
        hr = WriteChain(fresh, toMini, keep, nullptr, offset - keep);
    }
    if (SUCCEEDED(hr) && length != 0)
    {
        hr = WriteChain(fresh, toMini, offset, data, length);
    }
    if (FAILED(hr))
    {
        table.Free(fresh.data(), fresh.size());
        return hr;
    }
    Table(!toMini).Free(stream.chain.data(), stream.chain.size());
    stream.chain = std::move(fresh);
    stream.size = newSize;
    m_directory.MarkDirty(stream);
    return S_OK;
}

HRESULT CCfbStreamContent::Resize(SCfbNode& stream, std::uint64_t size)
{
    if (size > kMaxStreamSize)
    {
        return TooLarge();
    }
    if (size == stream.size)
    {
        return S_OK;
    }
    if (size > stream.size)
    {
        return Write(stream, stream.size, nullptr, size - stream.size);
    }
    if (size == 0)
    {
        Release(stream);
    }
    else if (IsMini(size) != IsMini(stream.size))
    {
        return MoveAcross(stream, size, 0, nullptr, 0);
    }
    else
    {
        // Dropping the tail changes only the table; the sectors kept stay as they are.
        const bool mini = IsMini(size);
        const auto keep = static_cast<std::size_t>(DivideUp(size, mini ? kMiniSectorSize : kSectorSize));
        Table(mini).Free(stream.chain.data() + keep, stream.chain.size() - keep);
        stream.chain.resize(keep);
        Table(mini).Link(stream.chain, keep, keep);
        stream.size = size;
    }
    m_directory.MarkDirty(stream);
    return S_OK;
}

void CCfbStreamContent::Release(SCfbNode& stream)
{
    Table(IsMini(stream.size)).Free(stream.chain.data(), stream.chain.size());
    stream.chain.clear();
    stream.size = 0;
}
