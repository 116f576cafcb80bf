#pragma once

#include "compat/cfb/CfbStat.h"
#include "compat/com/HResult.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct SCfbNode;

// One open compound file (version 3: 512-byte sectors, 64-byte mini sectors,
// 4,096-byte mini-stream cut-off) and everything known about it: the allocation
// tables, the directory as a tree of nodes, the lock that keeps other openers out.
//
// Stream data is written straight to the file; the tables and the directory are
// kept in memory and written by Flush (on commit, on the final release, and before
// freed sectors are reused). Sectors freed since the last flush are never handed
// out again before the next one, so the file on disk always describes intact data:
// a write that fails half way leaves the last flushed state readable.
//
// Every public operation takes the file's lock; handles (CCfbStorage, CCfbStream)
// are thin and hold the file and their node by shared pointer.
class CCompoundFile
{
    struct Passkey
    {
        explicit Passkey() = default;
    };

public:
    // Through Create and Open only.
    CCompoundFile(Passkey, int fd, std::string path, bool writable);
    CCompoundFile(const CCompoundFile&) = delete;
    CCompoundFile& operator=(const CCompoundFile&) = delete;
    ~CCompoundFile();

    // The file is replaced when it exists and replace is set; without it an existing
    // file is refused. exclusive: no other opener at all; otherwise other readers may
    // open it too (read-only openers only).
    static HRESULT Create(const std::string& path, bool replace, std::shared_ptr<CCompoundFile>& file);
    static HRESULT Open(const std::string& path, bool writable, bool exclusive,
                        std::shared_ptr<CCompoundFile>& file);
    // S_OK for a compound file, S_FALSE for another file, else the failure.
    static HRESULT IsCompoundFile(const std::string& path);

    bool Writable() const { return m_writable; }
    const std::string& Path() const { return m_path; }
    // The root node, marked open; the caller's handle owns that mark.
    std::shared_ptr<SCfbNode> OpenRoot();

    HRESULT CreateElement(SCfbNode& storage, std::u16string_view name, std::uint8_t type, bool replace,
                          std::shared_ptr<SCfbNode>& node);
    HRESULT OpenElement(SCfbNode& storage, std::u16string_view name, std::uint8_t type,
                        std::shared_ptr<SCfbNode>& node);
    HRESULT DestroyElement(SCfbNode& storage, std::u16string_view name);
    HRESULT RenameElement(SCfbNode& storage, std::u16string_view oldName, std::u16string_view newName);
    HRESULT Enumerate(SCfbNode& storage, std::vector<SCfbStat>& elements);
    HRESULT Stat(SCfbNode& node, SCfbStat& stat);
    HRESULT SetClass(SCfbNode& storage, const std::array<std::uint8_t, 16>& clsid);
    void CloseElement(SCfbNode& node);

    HRESULT ReadStream(SCfbNode& stream, std::uint64_t offset, void* buffer, std::size_t length,
                       std::size_t& read);
    HRESULT WriteStream(SCfbNode& stream, std::uint64_t offset, const void* data, std::size_t length);
    HRESULT SetStreamSize(SCfbNode& stream, std::uint64_t size);
    HRESULT StreamSize(SCfbNode& stream, std::uint64_t& size);

    // Writes the tables and the directory; with sync also waits for the disk.
    HRESULT Flush(bool sync);
    // Flush through a handle, which must not have been reverted.
    HRESULT Commit(SCfbNode& node, bool sync);

    // Copies every element below source into destination, merging storages of the
    // same name and replacing the content of same-named streams in place, so that
    // handles open on them keep working.
    static HRESULT CopyTree(CCompoundFile& sourceFile, SCfbNode& source, CCompoundFile& destinationFile,
                            SCfbNode& destination);

private:
    HRESULT InitEmpty();
    HRESULT Load();
    HRESULT LoadDirectory(const std::vector<std::uint8_t>& directory, std::vector<bool>& owned);
    HRESULT WalkChain(std::uint32_t start, std::uint64_t count, std::vector<bool>& owned,
                      std::vector<std::uint32_t>& chain);
    HRESULT WalkOpenChain(std::uint32_t start, std::vector<bool>& owned, std::vector<std::uint32_t>& chain);
    HRESULT WalkMiniChain(std::uint32_t start, std::uint64_t count, std::vector<bool>& owned,
                          std::vector<std::uint32_t>& chain);

    HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t length);
    HRESULT WriteAt(std::uint64_t offset, const void* data, std::size_t length);
    HRESULT WriteZerosAt(std::uint64_t offset, std::uint64_t length);
    HRESULT ReadSectors(const std::vector<std::uint32_t>& sectors, std::uint8_t* out);

    HRESULT EnsureFatCapacity(std::uint64_t extra);
    void AddFatSector();
    HRESULT AllocateSectors(std::size_t count, std::uint32_t after, std::vector<std::uint32_t>& sectors);
    HRESULT AllocateMiniSectors(std::size_t count, std::vector<std::uint32_t>& sectors);
    HRESULT AppendSector(std::vector<std::uint32_t>& chain);
    void FreeSectors(const std::uint32_t* sectors, std::size_t count);
    void FreeMiniSectors(const std::uint32_t* sectors, std::size_t count);
    void SetFat(std::uint32_t sector, std::uint32_t value);
    void SetMiniFat(std::uint32_t sector, std::uint32_t value);

    template <typename F>
    HRESULT ForEachRun(const std::vector<std::uint32_t>& chain, bool mini, std::uint64_t offset,
                       std::uint64_t length, F&& action) const;
    HRESULT ReadContent(const std::vector<std::uint32_t>& chain, bool mini, std::uint64_t offset,
                        std::uint8_t* buffer, std::uint64_t length);
    HRESULT WriteContent(const std::vector<std::uint32_t>& chain, bool mini, std::uint64_t offset,
                         const std::uint8_t* data, std::uint64_t length);

    HRESULT WriteLocked(SCfbNode& stream, std::uint64_t offset, const std::uint8_t* data,
                        std::uint64_t length);
    HRESULT GrowAndWrite(SCfbNode& stream, std::uint64_t offset, const std::uint8_t* data,
                         std::uint64_t length);
    HRESULT ResizeLocked(SCfbNode& stream, std::uint64_t size);
    void ReleaseContent(SCfbNode& stream);

    HRESULT AllocateDirIndex(std::uint32_t& index);
    HRESULT AddNode(SCfbNode& storage, std::u16string_view name, std::uint8_t type,
                    std::shared_ptr<SCfbNode>& node);
    void DestroyLocked(SCfbNode& storage, std::u16string_view name);
    void MarkDirty(const SCfbNode& node);
    void MarkTreeDirty(SCfbNode& storage);
    void RebuildTree(SCfbNode& storage);
    void StatLocked(const SCfbNode& node, SCfbStat& stat) const;
    HRESULT CheckWritable(const SCfbNode& node) const;

    HRESULT FlushLocked(bool sync);
    void SerializeHeader(std::uint8_t* header) const;
    void SerializeEntry(std::uint32_t index, std::uint8_t* entry) const;

    HRESULT CopyTreeLocked(CCompoundFile& sourceFile, SCfbNode& source, SCfbNode& destination);
    HRESULT CopyStreamLocked(CCompoundFile& sourceFile, SCfbNode& source, SCfbNode& destination);

    const int m_fd;
    const std::string m_path;
    const bool m_writable;
    std::mutex m_mutex;
    bool m_ready = false;

    // Regular sectors. m_fat has an entry for every sector the FAT sectors can
    // describe; sectors from m_sectorCount on are not in the file yet.
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_fatSectors;
    std::vector<std::uint32_t> m_difatSectors;
    std::vector<bool> m_fatDirty;
    bool m_difatDirty = false;
    std::uint32_t m_sectorCount = 0;
    std::size_t m_freeCount = 0;
    std::uint32_t m_freeCursor = 0;
    std::vector<std::uint32_t> m_pending;

    // Mini sectors: the mini stream is the root's chain of regular sectors.
    std::vector<std::uint32_t> m_miniFat;
    std::vector<std::uint32_t> m_miniFatChain;
    std::vector<bool> m_miniFatDirty;
    std::vector<std::uint32_t> m_miniStream;
    std::uint32_t m_miniCount = 0;
    std::size_t m_miniFreeCount = 0;
    std::uint32_t m_miniFreeCursor = 0;
    std::vector<std::uint32_t> m_miniPending;

    // Directory: one slot per entry, null for a free slot.
    std::vector<std::uint32_t> m_dirChain;
    std::vector<SCfbNode*> m_dirNodes;
    std::vector<bool> m_dirDirty;
    std::vector<std::uint32_t> m_freeDirSlots;
    std::set<SCfbNode*> m_dirtyTrees;
    std::shared_ptr<SCfbNode> m_root;

    bool m_headerDirty = false;
    // Bytes of the file as of the last flush (all backed by disk blocks) and now.
    std::uint64_t m_flushedLength = 0;
    std::uint64_t m_fileLength = 0;
};
