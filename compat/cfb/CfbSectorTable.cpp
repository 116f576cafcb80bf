#include "compat/cfb/CfbSectorTable.h"

#include "compat/cfb/CfbError.h"
#include "compat/cfb/CfbFormat.h"

#include <algorithm>
#include <cstdio>

using namespace cfb;

namespace
{
// Published sectors freed since the last commit; written to disk as free.
constexpr std::uint32_t kPending = 0xFFFFFFFBu;
} // namespace

CCfbSectorTable::CCfbSectorTable(std::string unit, std::uint64_t limit)
    : m_unit(std::move(unit)), m_limit(limit)
{
}

void CCfbSectorTable::AddHome(std::uint32_t sector)
{
    m_homes.push_back(sector);
    m_dirty.push_back(true);
    m_entries.resize(m_entries.size() + kPerHome, kFreeSector);
    m_published.resize(m_entries.size(), false);
}

void CCfbSectorTable::Load(const std::uint8_t* bytes, std::uint32_t count)
{
    m_entries.resize(m_homes.size() * kPerHome);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
    {
        m_entries[i] = Get32(bytes + 4 * i);
    }
    // Entries past the sectors that exist describe nothing.
    std::fill(m_entries.begin() + count, m_entries.end(), kFreeSector);
    m_dirty.assign(m_homes.size(), false);
    m_published.assign(m_entries.size(), false);
    m_count = count;
}

void CCfbSectorTable::Set(std::uint32_t sector, std::uint32_t value)
{
    const std::uint32_t old = m_entries[sector];
    if (old == value)
    {
        return;
    }
    if (old == kFreeSector && !m_published[sector])
    {
        m_fresh.push_back(sector);
    }
    m_entries[sector] = value;
    MarkDirty(sector);
}

std::uint32_t CCfbSectorTable::TakeNext(std::uint32_t value)
{
    const std::uint32_t sector = m_count++;
    Set(sector, value);
    return sector;
}

bool CCfbSectorTable::IsDirty() const
{
    return std::find(m_dirty.begin(), m_dirty.end(), true) != m_dirty.end();
}

void CCfbSectorTable::ClearDirty()
{
    std::fill(m_dirty.begin(), m_dirty.end(), false);
}

void CCfbSectorTable::Serialize(std::size_t home, std::uint8_t* out) const
{
    for (std::uint32_t k = 0; k < kPerHome; ++k)
    {
        const std::uint32_t value = m_entries[home * kPerHome + k];
        Put32(out + 4 * k, value == kPending ? kFreeSector : value);
    }
}

std::string CCfbSectorTable::Describe(std::uint32_t value) const
{
    switch (value)
    {
    case kFreeSector:
        return "a free mark";
    case kEndOfChain:
        return "an end-of-chain mark";
    case kFatSector:
        return "a FAT-sector mark";
    case kDifatSector:
        return "a DIFAT-sector mark";
    default:
        break;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", value);
    return m_unit + " " + std::to_string(value) + " (" + hex + ")";
}

HRESULT CCfbSectorTable::Claim(std::uint32_t sector, std::vector<bool>& owned,
                               std::vector<std::uint32_t>& chain, const std::string& what) const
{
    if (owned[sector])
    {
        return CCfbError::Damage(what + ": " + Describe(sector) +
                                 " is used twice (a loop, or a chain shared with another)");
    }
    owned[sector] = true;
    chain.push_back(sector);
    return S_OK;
}

HRESULT CCfbSectorTable::Walk(std::uint32_t start, std::uint64_t count, std::vector<bool>& owned,
                              std::vector<std::uint32_t>& chain, const std::string& what)
{
    chain.clear();
    if (count == 0)
    {
        return S_OK;
    }
    if (count > m_count)
    {
        return CCfbError::Damage(what + ": needs " + std::to_string(count) + " " + m_unit + "s, but only " +
                                 std::to_string(m_count) + " exist");
    }
    chain.reserve(static_cast<std::size_t>(count));
    std::uint32_t sector = start;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        if (sector >= m_count)
        {
            return CCfbError::Damage(what + ": " + m_unit + " " + std::to_string(i) + " of " +
                                     std::to_string(count) + " is " + Describe(sector) +
                                     ", expected one of the " + std::to_string(m_count) + " " + m_unit + "s");
        }
        const HRESULT hr = Claim(sector, owned, chain, what);
        if (FAILED(hr))
        {
            return hr;
        }
        sector = m_entries[sector];
    }
    // What follows the stream's end stays unowned; a writer frees it.
    if (m_entries[chain.back()] != kEndOfChain)
    {
        m_entries[chain.back()] = kEndOfChain;
        MarkDirty(chain.back());
    }
    return S_OK;
}

HRESULT CCfbSectorTable::WalkToEnd(std::uint32_t start, std::vector<bool>& owned,
                                   std::vector<std::uint32_t>& chain, const std::string& what)
{
    chain.clear();
    std::uint32_t sector = start;
    while (sector != kEndOfChain)
    {
        if (sector >= m_count)
        {
            return CCfbError::Damage(what + ": after " + std::to_string(chain.size()) + " " + m_unit +
                                     "s comes " + Describe(sector) + ", expected one of the " +
                                     std::to_string(m_count) + " " + m_unit + "s or the end of the chain");
        }
        const HRESULT hr = Claim(sector, owned, chain, what);
        if (FAILED(hr))
        {
            return hr;
        }
        sector = m_entries[sector];
    }
    return S_OK;
}

void CCfbSectorTable::Link(const std::vector<std::uint32_t>& chain, std::size_t from, std::size_t to)
{
    for (std::size_t k = from == 0 ? 0 : from - 1; k < std::min(to, chain.size()); ++k)
    {
        Set(chain[k], k + 1 < chain.size() ? chain[k + 1] : kEndOfChain);
    }
}

HRESULT CCfbSectorTable::Allocate(std::size_t count, std::uint32_t after, std::vector<std::uint32_t>& sectors)
{
    sectors.clear();
    sectors.reserve(count);
    std::uint32_t previous = after;
    auto take = [&](std::uint32_t sector)
    {
        Set(sector, kEndOfChain);
        if (!sectors.empty())
        {
            Set(sectors.back(), sector);
        }
        sectors.push_back(sector);
        previous = sector;
    };
    while (sectors.size() < count)
    {
        if (m_freeCount == 0)
        {
            const std::size_t remaining = count - sectors.size();
            const HRESULT hr = m_grow ? m_grow(remaining) : STG_E_MEDIUMFULL;
            if (FAILED(hr))
            {
                Free(sectors.data(), sectors.size());
                sectors.clear();
                return hr;
            }
            for (std::size_t k = 0; k < remaining; ++k)
            {
                take(m_count++);
            }
            return S_OK;
        }
        std::uint32_t sector = kNoEntry;
        if (previous != kNoEntry && previous + 1 < m_count && m_entries[previous + 1] == kFreeSector)
        {
            sector = previous + 1;
        }
        else
        {
            while (m_freeCursor < m_count && m_entries[m_freeCursor] != kFreeSector)
            {
                ++m_freeCursor;
            }
            if (m_freeCursor >= m_count)
            {
                m_freeCount = 0; // the count was stale; grow instead
                continue;
            }
            sector = m_freeCursor++;
        }
        --m_freeCount;
        take(sector);
    }
    return S_OK;
}

void CCfbSectorTable::MakeFree(std::uint32_t sector)
{
    m_entries[sector] = kFreeSector;
    ++m_freeCount;
    m_freeCursor = std::min(m_freeCursor, sector);
}

void CCfbSectorTable::Free(const std::uint32_t* sectors, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t sector = sectors[i];
        if (m_entries[sector] == kFreeSector || m_entries[sector] == kPending)
        {
            continue;
        }
        MarkDirty(sector);
        if (m_published[sector])
        {
            m_entries[sector] = kPending;
            m_pending.push_back(sector);
        }
        else
        {
            MakeFree(sector);
        }
    }
}

void CCfbSectorTable::StartFromDisk(const std::vector<bool>* owned)
{
    m_freeCount = 0;
    m_freeCursor = 0;
    m_fresh.clear();
    m_pending.clear();
    for (std::uint32_t sector = 0; sector < m_count; ++sector)
    {
        if (owned != nullptr && !(*owned)[sector] && m_entries[sector] != kFreeSector)
        {
            // Left behind by a writer that stopped half way, or cut off a chain that
            // was longer than its stream: nobody reads it, so it may be reused at once.
            m_entries[sector] = kFreeSector;
            MarkDirty(sector);
        }
        m_published[sector] = m_entries[sector] != kFreeSector;
        m_freeCount += m_published[sector] ? 0 : 1;
    }
}

void CCfbSectorTable::Published()
{
    for (const std::uint32_t sector : m_fresh)
    {
        m_published[sector] = m_entries[sector] != kFreeSector && m_entries[sector] != kPending;
    }
    m_fresh.clear();
    for (const std::uint32_t sector : m_pending)
    {
        m_published[sector] = false;
        MakeFree(sector);
    }
    m_pending.clear();
}

void CCfbSectorTable::KeepBoth()
{
    for (const std::uint32_t sector : m_fresh)
    {
        if (m_entries[sector] != kFreeSector && m_entries[sector] != kPending)
        {
            m_published[sector] = true;
        }
    }
    m_fresh.clear();
}

std::uint32_t CCfbSectorTable::TrimFree()
{
    while (m_count > 0 && m_entries[m_count - 1] == kFreeSector)
    {
        --m_count;
        --m_freeCount;
    }
    m_freeCursor = std::min(m_freeCursor, m_count);
    return m_count;
}
