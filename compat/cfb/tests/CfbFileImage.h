#pragma once

// An independent, deliberately plain reading of a compound file's bytes, used by the
// tests to check what the writer put on disk and to aim damage at exact places.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace cfbtest
{
constexpr std::uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFatSect = 0xFFFFFFFDu;
constexpr std::uint32_t kDifSect = 0xFFFFFFFCu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;

inline std::uint16_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
inline void SetLe32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

struct SImageEntry
{
    std::u16string name;
    std::uint8_t type = 0;
    std::uint8_t color = 0;
    std::uint32_t left = kNoStream;
    std::uint32_t right = kNoStream;
    std::uint32_t child = kNoStream;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
    std::size_t fileOffset = 0; // where the entry's 128 bytes lie in the file
};

// Assumes a well-formed file (the tests parse what the writer made).
class CFileImage
{
public:
    explicit CFileImage(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes))
    {
        const std::uint8_t* h = m_bytes.data();
        fatCount = Le32(h + 44);
        firstDir = Le32(h + 48);
        firstMiniFat = Le32(h + 60);
        miniFatCount = Le32(h + 64);
        firstDifat = Le32(h + 68);
        difatCount = Le32(h + 72);
        for (std::uint32_t i = 0; i < fatCount && i < 109; ++i)
        {
            fatSectors.push_back(Le32(h + 76 + 4 * i));
        }
        std::uint32_t difat = firstDifat;
        while (fatSectors.size() < fatCount)
        {
            difatSectors.push_back(difat);
            const std::uint8_t* d = Sector(difat);
            for (int k = 0; k < 127 && fatSectors.size() < fatCount; ++k)
            {
                fatSectors.push_back(Le32(d + 4 * k));
            }
            difat = Le32(d + 508);
        }
        for (const std::uint32_t sector : fatSectors)
        {
            for (int k = 0; k < 128; ++k)
            {
                fat.push_back(Le32(Sector(sector) + 4 * k));
            }
        }
        dirChain = Chain(firstDir);
        for (const std::uint32_t sector : dirChain)
        {
            for (int k = 0; k < 4; ++k)
            {
                const std::size_t offset = SectorOffset(sector) + 128 * k;
                const std::uint8_t* e = m_bytes.data() + offset;
                SImageEntry entry;
                const std::uint16_t nameBytes = Le16(e + 64);
                for (int u = 0; u + 1 < nameBytes / 2; ++u)
                {
                    entry.name += static_cast<char16_t>(Le16(e + 2 * u));
                }
                entry.type = e[66];
                entry.color = e[67];
                entry.left = Le32(e + 68);
                entry.right = Le32(e + 72);
                entry.child = Le32(e + 76);
                entry.start = Le32(e + 116);
                entry.size = Le32(e + 120);
                entry.fileOffset = offset;
                entries.push_back(entry);
            }
        }
    }

    static std::size_t SectorOffset(std::uint32_t sector) { return (std::size_t{sector} + 1) * 512; }
    const std::uint8_t* Sector(std::uint32_t sector) const { return m_bytes.data() + SectorOffset(sector); }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

    std::vector<std::uint32_t> Chain(std::uint32_t start) const
    {
        std::vector<std::uint32_t> chain;
        for (std::uint32_t s = start; s != kEndOfChain && chain.size() <= fat.size(); s = fat[s])
        {
            chain.push_back(s);
        }
        return chain;
    }

    // Offset in the file of the FAT entry for a sector.
    std::size_t FatEntryOffset(std::uint32_t sector) const
    {
        return SectorOffset(fatSectors[sector / 128]) + 4 * (sector % 128);
    }

    int Find(const std::u16string& name) const
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].type != 0 && entries[i].name == name)
            {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    std::uint32_t fatCount = 0, firstDir = 0, firstMiniFat = 0, miniFatCount = 0, firstDifat = 0,
                  difatCount = 0;
    std::vector<std::uint32_t> fatSectors, difatSectors, fat, dirChain;
    std::vector<SImageEntry> entries;

private:
    std::vector<std::uint8_t> m_bytes;
};
} // namespace cfbtest
