#include "compat/cfb/CfbTableWriter.h"

#include "compat/cfb/CfbDirectory.h"
#include "compat/cfb/CfbFileIo.h"
#include "compat/cfb/CfbFormat.h"
#include "compat/cfb/CfbSectorTable.h"

#include <algorithm>
#include <cstring>
#include <numeric>

using namespace cfb;

namespace
{
// Sector images gathered by a commit and written in runs of neighbouring sectors.
class CSectorBatch
{
public:
    std::uint8_t* Add(std::uint32_t sector)
    {
        m_sectors.push_back(sector);
        m_data.resize(m_data.size() + kSectorSize, 0);
        return m_data.data() + m_data.size() - kSectorSize;
    }

    HRESULT WriteAll(CCfbFileIo& io) const
    {
        std::vector<std::size_t> order(m_sectors.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return m_sectors[a] < m_sectors[b]; });
        std::vector<std::uint8_t> run;
        std::size_t i = 0;
        while (i < order.size())
        {
            std::size_t j = i + 1;
            while (j < order.size() && m_sectors[order[j]] == m_sectors[order[j - 1]] + 1)
            {
                ++j;
            }
            run.resize((j - i) * kSectorSize);
            for (std::size_t k = i; k < j; ++k)
            {
                std::memcpy(run.data() + (k - i) * kSectorSize, m_data.data() + order[k] * kSectorSize,
                            kSectorSize);
            }
            const HRESULT hr = io.WriteAt(SectorOffset(m_sectors[order[i]]), run.data(), run.size());
            if (FAILED(hr))
            {
                return hr;
            }
            i = j;
        }
        return S_OK;
    }

private:
    std::vector<std::uint32_t> m_sectors;
    std::vector<std::uint8_t> m_data;
};
} // namespace

void SCfbDifat::MarkHome(std::size_t home)
{
    // The first 109 are listed in the header, which every commit rewrites.
    if (home >= kHeaderDifatEntries)
    {
        const std::size_t index = (home - kHeaderDifatEntries) / kDifatEntriesPerSector;
        if (index < dirty.size())
        {
            dirty[index] = true;
        }
    }
}

CCfbTableWriter::CCfbTableWriter(CCfbFileIo& io, CCfbSectorTable& fat, CCfbSectorTable& miniFat,
                                 SCfbDifat& difat, CCfbDirectory& directory)
    : m_io(io), m_fat(fat), m_miniFat(miniFat), m_difat(difat), m_directory(directory)
{
}

HRESULT CCfbTableWriter::MoveTableSector(std::uint32_t old, std::uint32_t mark, std::uint32_t& sector)
{
    std::vector<std::uint32_t> fresh;
    const HRESULT hr = m_fat.Allocate(1, kNoEntry, fresh);
    if (FAILED(hr))
    {
        return hr;
    }
    sector = fresh[0];
    m_fat.Set(sector, mark);
    m_fat.Free(&old, 1);
    return S_OK;
}

HRESULT CCfbTableWriter::MoveChainSector(const std::vector<std::uint32_t>& chain, std::size_t index,
                                         std::uint32_t& sector)
{
    const std::uint32_t old = chain[index];
    std::vector<std::uint32_t> fresh;
    const HRESULT hr = m_fat.Allocate(1, index > 0 ? chain[index - 1] : kNoEntry, fresh);
    if (FAILED(hr))
    {
        return hr;
    }
    sector = fresh[0];
    m_fat.Set(sector, m_fat.Get(old));
    if (index > 0)
    {
        m_fat.Set(chain[index - 1], sector);
    }
    m_fat.Free(&old, 1);
    return S_OK;
}

HRESULT CCfbTableWriter::Relocate()
{
    // Moving a sector changes FAT entries, which may dirty a FAT sector the published
    // state uses, which then moves too, and so on; a moved sector is fresh and never
    // moves again, so this ends.
    bool moved = true;
    while (moved)
    {
        moved = false;
        std::uint32_t sector = 0;
        HRESULT hr = S_OK;
        for (std::size_t i = 0; i < m_directory.Chain().size() && SUCCEEDED(hr); ++i)
        {
            if (m_directory.IsSectorDirty(i) && m_fat.IsPublished(m_directory.Chain()[i]))
            {
                hr = MoveChainSector(m_directory.Chain(), i, sector);
                if (SUCCEEDED(hr))
                {
                    m_directory.MoveSector(i, sector);
                    moved = true;
                }
            }
        }
        for (std::size_t i = 0; i < m_miniFat.Homes().size() && SUCCEEDED(hr); ++i)
        {
            if (m_miniFat.IsHomeDirty(i) && m_fat.IsPublished(m_miniFat.Homes()[i]))
            {
                hr = MoveChainSector(m_miniFat.Homes(), i, sector);
                if (SUCCEEDED(hr))
                {
                    m_miniFat.MoveHome(i, sector);
                    moved = true;
                }
            }
        }
        for (std::size_t i = 0; i < m_fat.Homes().size() && SUCCEEDED(hr); ++i)
        {
            if (m_fat.IsHomeDirty(i) && m_fat.IsPublished(m_fat.Homes()[i]))
            {
                hr = MoveTableSector(m_fat.Homes()[i], kFatSector, sector);
                if (SUCCEEDED(hr))
                {
                    m_fat.MoveHome(i, sector);
                    m_difat.MarkHome(i);
                    moved = true;
                }
            }
        }
        for (std::size_t j = 0; j < m_difat.sectors.size() && SUCCEEDED(hr); ++j)
        {
            if (m_difat.dirty[j] && m_fat.IsPublished(m_difat.sectors[j]))
            {
                hr = MoveTableSector(m_difat.sectors[j], kDifatSector, sector);
                if (SUCCEEDED(hr))
                {
                    m_difat.sectors[j] = sector;
                    // The one before links to this one.
                    if (j > 0)
                    {
                        m_difat.dirty[j - 1] = true;
                    }
                    moved = true;
                }
            }
        }
        if (FAILED(hr))
        {
            return hr;
        }
    }
    return S_OK;
}

void CCfbTableWriter::SerializeHeader(std::uint8_t* out) const
{
    std::memset(out, 0, kSectorSize);
    std::memcpy(out + header::kSignature, kSignature, sizeof kSignature);
    Put16(out + header::kMinorVersion, kMinorVersion);
    Put16(out + header::kMajorVersion, kMajorVersion);
    Put16(out + header::kByteOrder, kByteOrderMark);
    Put16(out + header::kSectorShift, kSectorShift);
    Put16(out + header::kMiniSectorShift, kMiniSectorShift);
    const std::vector<std::uint32_t>& fatSectors = m_fat.Homes();
    Put32(out + header::kFatSectorCount, static_cast<std::uint32_t>(fatSectors.size()));
    Put32(out + header::kFirstDirectorySector, m_directory.Chain().front());
    Put32(out + header::kMiniStreamCutoff, static_cast<std::uint32_t>(kMiniCutoff));
    const std::vector<std::uint32_t>& miniFatSectors = m_miniFat.Homes();
    Put32(out + header::kFirstMiniFatSector, miniFatSectors.empty() ? kEndOfChain : miniFatSectors.front());
    Put32(out + header::kMiniFatSectorCount, static_cast<std::uint32_t>(miniFatSectors.size()));
    Put32(out + header::kFirstDifatSector, m_difat.sectors.empty() ? kEndOfChain : m_difat.sectors.front());
    Put32(out + header::kDifatSectorCount, static_cast<std::uint32_t>(m_difat.sectors.size()));
    for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i)
    {
        Put32(out + header::kDifat + 4 * i, i < fatSectors.size() ? fatSectors[i] : kFreeSector);
    }
}

HRESULT CCfbTableWriter::Commit(bool sync)
{
    m_directory.RebuildTrees();
    const bool changed = m_fat.IsDirty() || m_miniFat.IsDirty() || m_directory.IsDirty() ||
                         std::find(m_difat.dirty.begin(), m_difat.dirty.end(), true) != m_difat.dirty.end();
    if (!changed)
    {
        return sync ? m_io.Sync() : S_OK;
    }
    HRESULT hr = Relocate();
    if (SUCCEEDED(hr))
    {
        hr = m_io.Reserve(SectorOffset(m_fat.Count()));
    }
    if (FAILED(hr))
    {
        return hr;
    }

    CSectorBatch batch;
    const std::vector<std::uint32_t>& fatSectors = m_fat.Homes();
    for (std::size_t i = 0; i < fatSectors.size(); ++i)
    {
        if (m_fat.IsHomeDirty(i))
        {
            m_fat.Serialize(i, batch.Add(fatSectors[i]));
        }
    }
    for (std::size_t i = 0; i < m_miniFat.Homes().size(); ++i)
    {
        if (m_miniFat.IsHomeDirty(i))
        {
            m_miniFat.Serialize(i, batch.Add(m_miniFat.Homes()[i]));
        }
    }
    for (std::size_t i = 0; i < m_directory.Chain().size(); ++i)
    {
        if (m_directory.IsSectorDirty(i))
        {
            m_directory.Serialize(i, batch.Add(m_directory.Chain()[i]));
        }
    }
    for (std::size_t j = 0; j < m_difat.sectors.size(); ++j)
    {
        if (!m_difat.dirty[j])
        {
            continue;
        }
        std::uint8_t* out = batch.Add(m_difat.sectors[j]);
        for (std::uint32_t k = 0; k < kDifatEntriesPerSector; ++k)
        {
            const std::size_t home = kHeaderDifatEntries + j * kDifatEntriesPerSector + k;
            Put32(out + 4 * k, home < fatSectors.size() ? fatSectors[home] : kFreeSector);
        }
        Put32(out + 4 * kDifatEntriesPerSector,
              j + 1 < m_difat.sectors.size() ? m_difat.sectors[j + 1] : kEndOfChain);
    }
    hr = batch.WriteAll(m_io);
    if (SUCCEEDED(hr) && sync)
    {
        hr = m_io.Sync();
    }
    if (FAILED(hr))
    {
        // Nothing the published state uses was touched; a later commit writes again.
        return hr;
    }

    std::uint8_t header[kSectorSize];
    SerializeHeader(header);
    hr = m_io.WriteAt(0, header, sizeof header);
    if (SUCCEEDED(hr) && sync)
    {
        hr = m_io.Sync();
    }
    if (FAILED(hr))
    {
        // The file may now hold either header: keep what both describe.
        m_fat.KeepBoth();
        m_miniFat.KeepBoth();
        return hr;
    }
    m_fat.Published();
    m_miniFat.Published();
    m_fat.ClearDirty();
    m_miniFat.ClearDirty();
    m_directory.ClearDirty();
    std::fill(m_difat.dirty.begin(), m_difat.dirty.end(), false);
    // Free sectors at the end leave the file; a file that stays longer is still sound.
    m_io.Truncate(SectorOffset(m_fat.TrimFree()));
    return S_OK;
}
