#pragma once

#include "compat/com/HResult.h"

#include <cstdint>
#include <vector>

class CCfbDirectory;
class CCfbFileIo;
class CCfbSectorTable;

// Where a file's FAT sectors are listed beyond the header's 109: the DIFAT sectors,
// and which of them changed since the last commit.
struct SCfbDifat
{
    std::vector<std::uint32_t> sectors;
    std::vector<bool> dirty;

    // The FAT sector at position home moved or was added.
    void MarkHome(std::size_t home);
};

// Publishes a file's present state. Every table sector that changed is written to a
// sector the published state does not use, the disk is waited for, and only then is
// the header rewritten to point at the new tables, in one 512-byte write, and waited
// for again. Until that write the old state is the file's state; after it, the new
// one. Either is intact whenever the process stops.
class CCfbTableWriter
{
public:
    CCfbTableWriter(CCfbFileIo& io, CCfbSectorTable& fat, CCfbSectorTable& miniFat, SCfbDifat& difat,
                    CCfbDirectory& directory);

    // sync: wait for the disk before and after the header. Without it the order still
    // holds for a process that is killed, not for a machine that loses power.
    HRESULT Commit(bool sync);
    // The header of the present state.
    void SerializeHeader(std::uint8_t* header) const;

private:
    // Moves every changed table sector that the published state uses to a fresh one.
    HRESULT Relocate();
    // Moves chain[index] of a chain of regular sectors (the directory, the mini FAT).
    HRESULT MoveChainSector(const std::vector<std::uint32_t>& chain, std::size_t index,
                            std::uint32_t& sector);
    HRESULT MoveTableSector(std::uint32_t old, std::uint32_t mark, std::uint32_t& sector);

    CCfbFileIo& m_io;
    CCfbSectorTable& m_fat;
    CCfbSectorTable& m_miniFat;
    SCfbDifat& m_difat;
    CCfbDirectory& m_directory;
};
