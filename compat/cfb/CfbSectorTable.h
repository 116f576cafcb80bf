#pragma once

#include "compat/com/HResult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One allocation table of a compound file: the FAT over 512-byte sectors or the mini
// FAT over 64-byte mini sectors; the two differ only in what they are called and in
// how they grow. The table walks chains, hands sectors out and takes them back, and
// remembers which sectors the last commit published. Such a sector is neither written
// nor handed out again until a later commit has published a state that no longer
// uses it, so whatever happens in between, the file on disk describes intact data.
class CCfbSectorTable
{
public:
    // Makes room for extra more sectors after Count(): table capacity and disk space.
    // It may place sectors of its own at the end first (TakeNext).
    using CGrow = std::function<HRESULT(std::uint64_t extra)>;

    // unit: "sector" or "mini sector", for messages; limit: the most sectors there may be.
    CCfbSectorTable(std::string unit, std::uint64_t limit);

    void SetGrow(CGrow grow) { m_grow = std::move(grow); }

    // The regular sectors that hold the table, in order, and their entries.
    const std::vector<std::uint32_t>& Homes() const { return m_homes; }
    void MoveHome(std::size_t home, std::uint32_t sector) { m_homes[home] = sector; }
    void AddHome(std::uint32_t sector);
    // Entries from the bytes of the home sectors; count: how many sectors exist.
    void Load(const std::uint8_t* bytes, std::uint32_t count);
    std::uint32_t Count() const { return m_count; }
    std::uint64_t Capacity() const { return m_entries.size(); }
    std::uint64_t Limit() const { return m_limit; }
    std::uint32_t Get(std::uint32_t sector) const { return m_entries[sector]; }
    void Set(std::uint32_t sector, std::uint32_t value);
    // Appends one sector with the given entry, for the table's own sectors.
    std::uint32_t TakeNext(std::uint32_t value);

    bool IsHomeDirty(std::size_t home) const { return m_dirty[home]; }
    bool IsDirty() const;
    void ClearDirty();
    // One home sector's bytes as the file should hold them.
    void Serialize(std::size_t home, std::uint8_t* out) const;

    // Walks count sectors from start, claiming each in owned; a longer chain is cut
    // where its stream ends. what names the chain's owner in messages.
    HRESULT Walk(std::uint32_t start, std::uint64_t count, std::vector<bool>& owned,
                 std::vector<std::uint32_t>& chain, const std::string& what);
    // Walks to the end-of-chain mark.
    HRESULT WalkToEnd(std::uint32_t start, std::vector<bool>& owned, std::vector<std::uint32_t>& chain,
                      const std::string& what);
    // Links chain[from - 1] up to chain[to - 1] to their successors in chain (the
    // last element of chain to the end-of-chain mark).
    void Link(const std::vector<std::uint32_t>& chain, std::size_t from, std::size_t to);

    // count sectors linked as a chain, next to after where there is room (kNoEntry: anywhere).
    HRESULT Allocate(std::size_t count, std::uint32_t after, std::vector<std::uint32_t>& sectors);
    void Free(const std::uint32_t* sectors, std::size_t count);
    // In use by the state the last commit published: never written, never handed out.
    bool IsPublished(std::uint32_t sector) const { return m_published[sector]; }

    // After loading: what the table marks as used is what the file uses. With owned
    // (a file opened for writing), sectors that no chain owns are freed.
    void StartFromDisk(const std::vector<bool>* owned);
    // A commit published the present state: sectors freed before it are free now.
    void Published();
    // A commit may or may not have been published: both states stay intact.
    void KeepBoth();
    // Drops free sectors from the end; the new count.
    std::uint32_t TrimFree();

private:
    void MarkDirty(std::uint32_t sector) { m_dirty[sector / kPerHome] = true; }
    void MakeFree(std::uint32_t sector);
    std::string Describe(std::uint32_t value) const;
    // Adds sector to chain unless a chain owns it already.
    HRESULT Claim(std::uint32_t sector, std::vector<bool>& owned, std::vector<std::uint32_t>& chain,
                  const std::string& what) const;

    static constexpr std::uint32_t kPerHome = 128;

    const std::string m_unit;
    const std::uint64_t m_limit;
    CGrow m_grow;
    std::vector<std::uint32_t> m_homes;
    std::vector<bool> m_dirty;
    std::vector<std::uint32_t> m_entries;
    std::uint32_t m_count = 0;
    std::size_t m_freeCount = 0;
    std::uint32_t m_freeCursor = 0;

    std::vector<bool> m_published;
    // Published sectors freed since; written out as free, handed out after the next commit.
    std::vector<std::uint32_t> m_pending;
    // Sectors that came into use since the last commit (some may be free again).
    std::vector<std::uint32_t> m_fresh;
};
