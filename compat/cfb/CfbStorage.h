#pragma once

#include "compat/cfb/CfbStat.h"
#include "compat/com/HResult.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CCompoundFile;
class CCfbStream;
struct SCfbNode;

// A storage of a compound file: the root of a file or one of its sub-storages. The
// calls follow the structured-storage ones (modes are STGM_* values, results the
// standard HRESULTs) in direct mode: what is written counts at once, Commit flushes.
//
// Sharing is exclusive: a file is open once (across processes too), and so is each
// element inside it. Handles may outlive their parents; the file is written and
// closed when the last handle into it goes. Destroying an element makes its handles
// answer STG_E_REVERTED; renaming one keeps them working. Paths are UTF-8.
class CCfbStorage
{
public:
    CCfbStorage(std::shared_ptr<CCompoundFile> file, std::shared_ptr<SCfbNode> node, std::uint32_t mode);
    ~CCfbStorage();
    CCfbStorage(const CCfbStorage&) = delete;
    CCfbStorage& operator=(const CCfbStorage&) = delete;

    // mode: STGM_WRITE or STGM_READWRITE with STGM_SHARE_EXCLUSIVE, and STGM_CREATE
    // to replace an existing file (without it an existing file gives STG_E_FILEALREADYEXISTS).
    static HRESULT Create(const std::string& path, std::uint32_t mode, std::unique_ptr<CCfbStorage>& storage);
    // mode: an access mode with STGM_SHARE_EXCLUSIVE, or STGM_READ with STGM_SHARE_DENY_WRITE.
    // A file that exists but is no compound file gives STG_E_FILEALREADYEXISTS.
    static HRESULT Open(const std::string& path, std::uint32_t mode, std::unique_ptr<CCfbStorage>& storage);
    // S_OK for a compound file, S_FALSE for another file, STG_E_FILENOTFOUND when missing.
    static HRESULT IsStorageFile(const std::string& path);

    // mode: an access mode with STGM_SHARE_EXCLUSIVE, plus STGM_CREATE for the Create calls.
    HRESULT CreateStorage(std::u16string_view name, std::uint32_t mode,
                          std::unique_ptr<CCfbStorage>& storage);
    HRESULT OpenStorage(std::u16string_view name, std::uint32_t mode, std::unique_ptr<CCfbStorage>& storage);
    HRESULT CreateStream(std::u16string_view name, std::uint32_t mode, std::unique_ptr<CCfbStream>& stream);
    HRESULT OpenStream(std::u16string_view name, std::uint32_t mode, std::unique_ptr<CCfbStream>& stream);
    // Destroys the element with everything below it.
    HRESULT DestroyElement(std::u16string_view name);
    HRESULT RenameElement(std::u16string_view oldName, std::u16string_view newName);
    // The elements in the format's sibling order (shorter names first).
    HRESULT EnumElements(std::vector<SCfbStat>& elements);
    HRESULT Stat(SCfbStat& stat);
    HRESULT SetClass(const std::array<std::uint8_t, 16>& clsid);
    // STGC_* flags; writes the file's tables and waits for the disk unless
    // STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE is given.
    HRESULT Commit(std::uint32_t flags);
    // Copies everything below this storage into destination: storages of the same
    // name are merged, streams of the same name get the copied content in place.
    HRESULT CopyTo(CCfbStorage& destination);

private:
    HRESULT CheckChildMode(std::uint32_t mode, bool create) const;
    // Creates or opens a child storage or stream (type: SCfbNode::kStorage or kStream).
    template <class TElement>
    HRESULT OpenChild(std::u16string_view name, std::uint32_t mode, bool create, std::uint8_t type,
                      std::unique_ptr<TElement>& element);

    std::shared_ptr<CCompoundFile> m_file;
    std::shared_ptr<SCfbNode> m_node;
    std::uint32_t m_mode;
};
