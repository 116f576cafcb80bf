#pragma once

#include "compat/cfb/CfbDirectory.h"
#include "compat/cfb/CfbFileIo.h"
#include "compat/cfb/CfbSectorTable.h"
#include "compat/cfb/CfbStat.h"
#include "compat/cfb/CfbStreamContent.h"
#include "compat/cfb/CfbTableWriter.h"
#include "compat/com/HResult.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct SCfbNode;

// One open compound file (version 3: 512-byte sectors, 64-byte mini sectors, 4,096-byte
// mini-stream cut-off): its allocation tables, its directory, the bytes of its streams
// and the lock that keeps other openers out.
//
// What the last commit published stays intact on disk until the next commit has
// published a state that no longer needs it: stream data is written at once, but
// never over a published sector, and the tables are written by Commit (and by the
// release of the last handle) to fresh sectors before the header switches to them.
// A process that stops at any point leaves the file as of its last commit.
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

    // Publishes the present state through a handle, which must not have been reverted;
    // with sync also waits for the disk.
    HRESULT Commit(SCfbNode& node, bool sync);

    // Copies every element below source into destination, merging storages of the
    // same name and replacing the content of same-named streams in place, so that
    // handles open on them keep working.
    static HRESULT CopyTree(CCompoundFile& sourceFile, SCfbNode& source, CCompoundFile& destinationFile,
                            SCfbNode& destination);

private:
    HRESULT InitEmpty();
    HRESULT Load();
    HRESULT LoadFat(const std::uint8_t* header, std::vector<bool>& owned);
    HRESULT LoadMiniFat(const std::uint8_t* header, std::vector<bool>& owned,
                        std::vector<std::uint8_t>& bytes);
    HRESULT ReadSectors(const std::vector<std::uint32_t>& sectors, std::vector<std::uint8_t>& bytes);

    // The grow functions of the two tables.
    HRESULT GrowFat(std::uint64_t extra);
    HRESULT GrowMini(std::uint64_t extra);
    // count more regular sectors at the end of chain, linked to it.
    HRESULT AppendSectors(std::vector<std::uint32_t>& chain, std::size_t count);
    // Clears this thread's error text and takes the file's lock.
    std::unique_lock<std::mutex> Enter();

    void DestroyLocked(SCfbNode& storage, CCfbDirectory::CChildren::iterator element);
    void StatLocked(const SCfbNode& node, SCfbStat& stat) const;
    HRESULT CheckWritable(const SCfbNode& node) const;

    HRESULT CopyTreeLocked(CCompoundFile& sourceFile, SCfbNode& source, SCfbNode& destination);
    HRESULT CopyStreamLocked(CCompoundFile& sourceFile, SCfbNode& source, SCfbNode& destination);

    CCfbFileIo m_io;
    const std::string m_path;
    const bool m_writable;
    std::mutex m_mutex;
    bool m_ready = false;

    CCfbSectorTable m_fat;
    CCfbSectorTable m_miniFat;
    SCfbDifat m_difat;
    CCfbDirectory m_directory;
    CCfbStreamContent m_content;
    CCfbTableWriter m_writer;
};
