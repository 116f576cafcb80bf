#include "compat/cfb/CfbStorage.h"

#include "compat/cfb/CfbNode.h"
#include "compat/cfb/CfbStream.h"
#include "compat/cfb/CompoundFile.h"
#include "compat/cfb/StorageFlags.h"
#include "compat/com/HResult.h"

namespace
{
constexpr std::uint32_t kAccessMask = 0x3;
constexpr std::uint32_t kShareMask = 0x70;

bool CanWrite(std::uint32_t mode)
{
    return (mode & kAccessMask) != STGM_READ;
}
bool CanRead(std::uint32_t mode)
{
    return (mode & kAccessMask) != STGM_WRITE;
}
} // namespace

CCfbStorage::CCfbStorage(std::shared_ptr<CCompoundFile> file, std::shared_ptr<SCfbNode> node,
                         std::uint32_t mode)
    : m_file(std::move(file)), m_node(std::move(node)), m_mode(mode)
{
}

CCfbStorage::~CCfbStorage()
{
    m_file->CloseElement(*m_node);
}

HRESULT CCfbStorage::Create(const std::string& path, std::uint32_t mode,
                            std::unique_ptr<CCfbStorage>& storage)
{
    storage.reset();
    const std::uint32_t access = mode & kAccessMask;
    // Direct mode only: a transacted, converting or priority open is refused, and a
    // file written in place must not be shared with anyone.
    if ((mode & ~(kAccessMask | kShareMask | STGM_CREATE)) != 0 ||
        (access != STGM_WRITE && access != STGM_READWRITE) || (mode & kShareMask) != STGM_SHARE_EXCLUSIVE)
    {
        return STG_E_INVALIDFLAG;
    }
    std::shared_ptr<CCompoundFile> file;
    const HRESULT hr = CCompoundFile::Create(path, (mode & STGM_CREATE) != 0, file);
    if (FAILED(hr))
    {
        return hr;
    }
    std::shared_ptr<SCfbNode> root = file->OpenRoot();
    storage =
        std::make_unique<CCfbStorage>(std::move(file), std::move(root), mode & (kAccessMask | kShareMask));
    return S_OK;
}

HRESULT CCfbStorage::Open(const std::string& path, std::uint32_t mode, std::unique_ptr<CCfbStorage>& storage)
{
    storage.reset();
    const std::uint32_t access = mode & kAccessMask;
    const std::uint32_t share = mode & kShareMask;
    if ((mode & ~(kAccessMask | kShareMask)) != 0 || access > STGM_READWRITE ||
        (share != STGM_SHARE_EXCLUSIVE && !(access == STGM_READ && share == STGM_SHARE_DENY_WRITE)))
    {
        return STG_E_INVALIDFLAG;
    }
    std::shared_ptr<CCompoundFile> file;
    const HRESULT hr = CCompoundFile::Open(path, access != STGM_READ, share == STGM_SHARE_EXCLUSIVE, file);
    if (FAILED(hr))
    {
        return hr;
    }
    std::shared_ptr<SCfbNode> root = file->OpenRoot();
    storage = std::make_unique<CCfbStorage>(std::move(file), std::move(root), mode);
    return S_OK;
}

HRESULT CCfbStorage::IsStorageFile(const std::string& path)
{
    return CCompoundFile::IsCompoundFile(path);
}

HRESULT CCfbStorage::CheckChildMode(std::uint32_t mode, bool create) const
{
    const std::uint32_t access = mode & kAccessMask;
    if ((mode & ~(kAccessMask | kShareMask | (create ? STGM_CREATE : 0))) != 0 || access > STGM_READWRITE ||
        (mode & kShareMask) != STGM_SHARE_EXCLUSIVE)
    {
        return STG_E_INVALIDFLAG;
    }
    // A child gets no access its parent lacks; creating one changes the parent.
    if ((CanWrite(mode) && !CanWrite(m_mode)) || (CanRead(mode) && !CanRead(m_mode)) ||
        (create && !CanWrite(m_mode)))
    {
        return STG_E_ACCESSDENIED;
    }
    return S_OK;
}

template <class TElement>
HRESULT CCfbStorage::OpenChild(std::u16string_view name, std::uint32_t mode, bool create, std::uint8_t type,
                               std::unique_ptr<TElement>& element)
{
    element.reset();
    HRESULT hr = CheckChildMode(mode, create);
    if (FAILED(hr))
    {
        return hr;
    }
    std::shared_ptr<SCfbNode> node;
    hr = create ? m_file->CreateElement(*m_node, name, type, (mode & STGM_CREATE) != 0, node)
                : m_file->OpenElement(*m_node, name, type, node);
    if (SUCCEEDED(hr))
    {
        // STGM_CREATE (refused for an open) asked for the creation only; the child does not keep it.
        element = std::make_unique<TElement>(m_file, std::move(node), mode & ~STGM_CREATE);
    }
    return hr;
}

HRESULT CCfbStorage::CreateStorage(std::u16string_view name, std::uint32_t mode,
                                   std::unique_ptr<CCfbStorage>& storage)
{
    return OpenChild(name, mode, true, SCfbNode::kStorage, storage);
}

HRESULT CCfbStorage::OpenStorage(std::u16string_view name, std::uint32_t mode,
                                 std::unique_ptr<CCfbStorage>& storage)
{
    return OpenChild(name, mode, false, SCfbNode::kStorage, storage);
}

HRESULT CCfbStorage::CreateStream(std::u16string_view name, std::uint32_t mode,
                                  std::unique_ptr<CCfbStream>& stream)
{
    return OpenChild(name, mode, true, SCfbNode::kStream, stream);
}

HRESULT CCfbStorage::OpenStream(std::u16string_view name, std::uint32_t mode,
                                std::unique_ptr<CCfbStream>& stream)
{
    return OpenChild(name, mode, false, SCfbNode::kStream, stream);
}

HRESULT CCfbStorage::DestroyElement(std::u16string_view name)
{
    if (!CanWrite(m_mode))
    {
        return STG_E_ACCESSDENIED;
    }
    return m_file->DestroyElement(*m_node, name);
}

HRESULT CCfbStorage::RenameElement(std::u16string_view oldName, std::u16string_view newName)
{
    if (!CanWrite(m_mode))
    {
        return STG_E_ACCESSDENIED;
    }
    return m_file->RenameElement(*m_node, oldName, newName);
}

HRESULT CCfbStorage::EnumElements(std::vector<SCfbStat>& elements)
{
    return m_file->Enumerate(*m_node, elements);
}

HRESULT CCfbStorage::Stat(SCfbStat& stat)
{
    return m_file->Stat(*m_node, stat);
}

HRESULT CCfbStorage::SetClass(const std::array<std::uint8_t, 16>& clsid)
{
    if (!CanWrite(m_mode))
    {
        return STG_E_ACCESSDENIED;
    }
    return m_file->SetClass(*m_node, clsid);
}

HRESULT CCfbStorage::Commit(std::uint32_t flags)
{
    return m_file->Commit(*m_node, (flags & STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE) == 0);
}

HRESULT CCfbStorage::CopyTo(CCfbStorage& destination)
{
    if (!CanRead(m_mode) || !CanWrite(destination.m_mode))
    {
        return STG_E_ACCESSDENIED;
    }
    return CCompoundFile::CopyTree(*m_file, *m_node, *destination.m_file, *destination.m_node);
}
