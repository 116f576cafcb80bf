#include "compat/cfb/CompoundFile.h"

#include "compat/cfb/CfbError.h"
#include "compat/cfb/CfbFormat.h"
#include "compat/cfb/CfbName.h"
#include "compat/cfb/CfbNode.h"
#include "compat/cfb/StorageFlags.h"
#include "compat/com/HResult.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace cfb;

namespace
{
// Opens path and takes the opener's lock; the descriptor or -1 with hr set.
int OpenLocked(const std::string& path, int flags, int lockMode, HRESULT& hr)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        const int error = errno;
        if (error == EEXIST)
        {
            hr = STG_E_FILEALREADYEXISTS;
        }
        else if (error == ENOENT && (flags & O_CREAT) != 0)
        {
            hr = STG_E_PATHNOTFOUND;
        }
        else
        {
            hr = CCfbFileIo::ResultOf(error, STG_E_ACCESSDENIED);
        }
        return -1;
    }
    struct stat info
    {
    };
    hr = S_OK;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        hr = STG_E_ACCESSDENIED;
    }
    else if (::flock(fd, lockMode | LOCK_NB) != 0)
    {
        hr = CCfbFileIo::ResultOf(errno, STG_E_LOCKVIOLATION);
    }
    if (FAILED(hr))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}
} // namespace

CCompoundFile::CCompoundFile(Passkey, int fd, std::string path, bool writable)
    : m_io(fd), m_path(std::move(path)), m_writable(writable), m_fat("sector", kMaxRegularSector),
      m_miniFat("mini sector", kMaxStreamSize / kMiniSectorSize),
      m_directory([this](std::vector<std::uint32_t>& chain) { return AppendSectors(chain, 1); }),
      m_content(m_io, m_fat, m_miniFat, m_directory), m_writer(m_io, m_fat, m_miniFat, m_difat, m_directory)
{
    m_fat.SetGrow([this](std::uint64_t extra) { return GrowFat(extra); });
    m_miniFat.SetGrow([this](std::uint64_t extra) { return GrowMini(extra); });
}

CCompoundFile::~CCompoundFile()
{
    // The release of the last handle publishes what was written, as a direct-mode file
    // does, and waits for the disk. There is nobody left to tell about a failure here;
    // the file then keeps its last committed state.
    if (m_ready && m_writable)
    {
        m_writer.Commit(true);
    }
}

std::unique_lock<std::mutex> CCompoundFile::Enter()
{
    CCfbError::Clear();
    return std::unique_lock<std::mutex>(m_mutex);
}

HRESULT CCompoundFile::Create(const std::string& path, bool replace, std::shared_ptr<CCompoundFile>& file)
{
    file.reset();
    CCfbError::Clear();
    HRESULT hr = S_OK;
    const int fd = OpenLocked(path, O_RDWR | O_CREAT | (replace ? 0 : O_EXCL), LOCK_EX, hr);
    if (fd < 0)
    {
        return hr;
    }
    auto created = std::make_shared<CCompoundFile>(Passkey{}, fd, path, true);
    hr = created->m_io.Attach(false);
    if (SUCCEEDED(hr))
    {
        hr = created->m_io.Truncate(0);
    }
    if (SUCCEEDED(hr))
    {
        hr = created->InitEmpty();
    }
    if (FAILED(hr))
    {
        if (!replace)
        {
            ::unlink(path.c_str());
        }
        return hr;
    }
    file = std::move(created);
    return S_OK;
}

HRESULT CCompoundFile::Open(const std::string& path, bool writable, bool exclusive,
                            std::shared_ptr<CCompoundFile>& file)
{
    file.reset();
    CCfbError::Clear();
    HRESULT hr = S_OK;
    const int fd = OpenLocked(path, writable ? O_RDWR : O_RDONLY, exclusive ? LOCK_EX : LOCK_SH, hr);
    if (fd < 0)
    {
        return hr;
    }
    auto opened = std::make_shared<CCompoundFile>(Passkey{}, fd, path, writable);
    hr = opened->Load();
    if (FAILED(hr))
    {
        return hr;
    }
    file = std::move(opened);
    return S_OK;
}

HRESULT CCompoundFile::IsCompoundFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return CCfbFileIo::ResultOf(errno, STG_E_ACCESSDENIED);
    }
    struct stat info
    {
    };
    HRESULT hr = S_FALSE;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        hr = STG_E_ACCESSDENIED;
    }
    else if (info.st_size >= static_cast<off_t>(kSectorSize))
    {
        std::uint8_t signature[sizeof kSignature];
        if (::pread(fd, signature, sizeof signature, 0) == static_cast<ssize_t>(sizeof signature) &&
            std::memcmp(signature, kSignature, sizeof kSignature) == 0)
        {
            hr = S_OK;
        }
    }
    ::close(fd);
    return hr;
}

std::shared_ptr<SCfbNode> CCompoundFile::OpenRoot()
{
    auto lock = Enter();
    const std::shared_ptr<SCfbNode>& root = m_directory.Root();
    root->open = true;
    return root;
}

// ---------------------------------------------------------------------------
// Creating and loading

HRESULT CCompoundFile::InitEmpty()
{
    // Sector 0 holds the FAT, sector 1 the directory.
    m_fat.AddHome(0);
    m_fat.TakeNext(kFatSector);
    m_directory.InitEmpty(m_fat.TakeNext(kEndOfChain));
    m_ready = true;
    return m_writer.Commit(false);
}

HRESULT CCompoundFile::ReadSectors(const std::vector<std::uint32_t>& sectors,
                                   std::vector<std::uint8_t>& bytes)
{
    bytes.resize(sectors.size() * kSectorSize);
    std::size_t i = 0;
    while (i < sectors.size())
    {
        // Neighbouring sectors are read in one call.
        std::size_t j = i + 1;
        while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1)
        {
            ++j;
        }
        const HRESULT hr =
            m_io.ReadAt(SectorOffset(sectors[i]), bytes.data() + i * kSectorSize, (j - i) * kSectorSize);
        if (FAILED(hr))
        {
            return hr;
        }
        i = j;
    }
    return S_OK;
}

HRESULT CCompoundFile::Load()
{
    HRESULT hr = m_io.Attach(m_writable);
    if (FAILED(hr))
    {
        return hr;
    }
    if (m_io.Length() < kSectorSize)
    {
        // The platform's answer for a file that exists but is no compound file.
        return CCfbError::Set(STG_E_FILEALREADYEXISTS, "the file is shorter than a compound file's header");
    }
    std::uint8_t header[kSectorSize];
    hr = m_io.ReadAt(0, header, sizeof header);
    if (FAILED(hr))
    {
        return hr;
    }
    if (std::memcmp(header + header::kSignature, kSignature, sizeof kSignature) != 0)
    {
        return CCfbError::Set(STG_E_FILEALREADYEXISTS,
                              "the file does not start with a compound file's signature");
    }
    struct SField
    {
        std::size_t offset;
        std::uint32_t expected;
        const char* name;
        bool wide;
    };
    static constexpr SField kFields[] = {
        {header::kByteOrder, kByteOrderMark, "byte order mark", false},
        {header::kMajorVersion, kMajorVersion, "major version", false},
        {header::kSectorShift, kSectorShift, "sector shift", false},
        {header::kMiniSectorShift, kMiniSectorShift, "mini sector shift", false},
        {header::kMiniStreamCutoff, static_cast<std::uint32_t>(kMiniCutoff), "mini stream cut-off", true},
    };
    for (const SField& field : kFields)
    {
        const std::uint32_t found = field.wide ? Get32(header + field.offset) : Get16(header + field.offset);
        if (found != field.expected)
        {
            return CCfbError::Set(STG_E_INVALIDHEADER, std::string("header: ") + field.name + " " +
                                                           Hex(found) + ", expected " + Hex(field.expected));
        }
    }

    std::vector<bool> owned;
    hr = LoadFat(header, owned);
    if (FAILED(hr))
    {
        return hr;
    }
    std::vector<std::uint32_t> directoryChain;
    hr = m_fat.WalkToEnd(Get32(header + header::kFirstDirectorySector), owned, directoryChain,
                         "the directory");
    if (FAILED(hr))
    {
        return hr;
    }
    if (directoryChain.empty())
    {
        return CCfbError::Damage(
            "the directory: the header gives an end-of-chain mark, expected its first sector");
    }
    std::vector<std::uint8_t> directoryBytes;
    hr = ReadSectors(directoryChain, directoryBytes);
    std::vector<std::uint8_t> miniFatBytes;
    if (SUCCEEDED(hr))
    {
        hr = LoadMiniFat(header, owned, miniFatBytes);
    }
    if (FAILED(hr))
    {
        return hr;
    }

    // The root's chain is the mini stream; once its size is known, so is how many mini
    // sectors exist, and the streams' chains can be walked.
    std::vector<bool> miniOwned;
    auto loadChain = [&](SCfbNode& node, std::uint32_t start, const std::string& what) -> HRESULT
    {
        if (node.type == SCfbNode::kRoot)
        {
            const HRESULT result =
                m_fat.Walk(start, DivideUp(node.size, kSectorSize), owned, node.chain, what);
            if (FAILED(result))
            {
                return result;
            }
            const auto count = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(DivideUp(node.size, kMiniSectorSize), m_miniFat.Capacity()));
            m_miniFat.Load(miniFatBytes.data(), count);
            node.size = std::uint64_t{count} * kMiniSectorSize;
            miniOwned.assign(count, false);
            return S_OK;
        }
        return IsMini(node.size)
                   ? m_miniFat.Walk(start, DivideUp(node.size, kMiniSectorSize), miniOwned, node.chain, what)
                   : m_fat.Walk(start, DivideUp(node.size, kSectorSize), owned, node.chain, what);
    };
    hr = m_directory.Load(std::move(directoryChain), directoryBytes, loadChain);
    if (FAILED(hr))
    {
        return hr;
    }
    // Opened for writing, sectors that nothing uses are free from now on.
    m_fat.StartFromDisk(m_writable ? &owned : nullptr);
    m_miniFat.StartFromDisk(m_writable ? &miniOwned : nullptr);
    m_ready = true;
    return S_OK;
}

HRESULT CCompoundFile::LoadFat(const std::uint8_t* header, std::vector<bool>& owned)
{
    // Only whole sectors count: a sector cut off by the end of the file is damage.
    const std::uint64_t fileSectors = (m_io.Length() - kSectorSize) / kSectorSize;
    const std::uint32_t fatCount = Get32(header + header::kFatSectorCount);
    if (fileSectors == 0)
    {
        return CCfbError::Damage("header: " + std::to_string(fatCount) +
                                 " FAT sectors, but the file has no sector after its header");
    }
    if (fatCount == 0 || fatCount > fileSectors)
    {
        return CCfbError::Damage("header: " + std::to_string(fatCount) + " FAT sectors, expected 1 to " +
                                 std::to_string(fileSectors) + " (the sectors the file has)");
    }
    const auto sectorCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        {fileSectors, std::uint64_t{fatCount} * kTableEntriesPerSector, kMaxRegularSector}));
    owned.assign(sectorCount, false);
    auto claim = [&](std::uint32_t sector, const std::string& what) -> HRESULT
    {
        if (sector >= sectorCount)
        {
            return CCfbError::Damage(what + " is sector " + Hex(sector) + ", expected one of the " +
                                     std::to_string(sectorCount) + " sectors");
        }
        if (owned[sector])
        {
            return CCfbError::Damage(what + " is sector " + std::to_string(sector) +
                                     ", which is in use already");
        }
        owned[sector] = true;
        return S_OK;
    };

    std::vector<std::uint32_t> homes;
    homes.reserve(fatCount);
    HRESULT hr = S_OK;
    for (std::uint32_t i = 0; i < std::min(fatCount, kHeaderDifatEntries) && SUCCEEDED(hr); ++i)
    {
        homes.push_back(Get32(header + header::kDifat + 4 * i));
        hr = claim(homes.back(), "FAT sector " + std::to_string(i));
    }
    std::uint32_t next = Get32(header + header::kFirstDifatSector);
    std::uint8_t buffer[kSectorSize];
    while (SUCCEEDED(hr) && homes.size() < fatCount)
    {
        hr = claim(next, "DIFAT sector " + std::to_string(m_difat.sectors.size()));
        if (SUCCEEDED(hr))
        {
            m_difat.sectors.push_back(next);
            hr = m_io.ReadAt(SectorOffset(next), buffer, sizeof buffer);
        }
        for (std::uint32_t k = 0; k < kDifatEntriesPerSector && homes.size() < fatCount && SUCCEEDED(hr); ++k)
        {
            homes.push_back(Get32(buffer + 4 * k));
            hr = claim(homes.back(), "FAT sector " + std::to_string(homes.size() - 1));
        }
        next = Get32(buffer + 4 * kDifatEntriesPerSector);
    }
    if (FAILED(hr))
    {
        return hr;
    }
    m_difat.dirty.assign(m_difat.sectors.size(), false);

    std::vector<std::uint8_t> bytes;
    hr = ReadSectors(homes, bytes);
    if (FAILED(hr))
    {
        return hr;
    }
    for (const std::uint32_t sector : homes)
    {
        m_fat.AddHome(sector);
    }
    m_fat.Load(bytes.data(), sectorCount);
    // The tables describe themselves; a writer that forgot to mark them must not get
    // them handed out as free space.
    for (const std::uint32_t sector : homes)
    {
        m_fat.Set(sector, kFatSector);
    }
    for (const std::uint32_t sector : m_difat.sectors)
    {
        m_fat.Set(sector, kDifatSector);
    }
    return S_OK;
}

HRESULT CCompoundFile::LoadMiniFat(const std::uint8_t* header, std::vector<bool>& owned,
                                   std::vector<std::uint8_t>& bytes)
{
    const std::uint32_t start = Get32(header + header::kFirstMiniFatSector);
    if (start == kEndOfChain || start == kFreeSector)
    {
        return S_OK;
    }
    std::vector<std::uint32_t> homes;
    HRESULT hr = m_fat.WalkToEnd(start, owned, homes, "the mini FAT");
    if (SUCCEEDED(hr))
    {
        hr = ReadSectors(homes, bytes);
    }
    for (const std::uint32_t sector : homes)
    {
        m_miniFat.AddHome(sector);
    }
    return hr;
}

// ---------------------------------------------------------------------------
// Growing

HRESULT CCompoundFile::GrowFat(std::uint64_t extra)
{
    // Plans the table sectors first, so that the disk space for all of them and for
    // the sectors asked for can be reserved before anything changes.
    enum class EAction
    {
        kFatSector,
        kDifatSector,
    };
    std::vector<EAction> plan;
    std::uint64_t homes = m_fat.Homes().size();
    std::uint64_t difats = m_difat.sectors.size();
    std::uint64_t count = m_fat.Count();
    // Room for an eighth more than asked, so that a growing stream is not cut into short
    // runs by a table sector every 64 KB.
    const std::uint64_t slack = count + extra > m_fat.Capacity() ? m_fat.Capacity() / 8 : 0;
    for (;;)
    {
        if (count + extra + slack >= kMaxRegularSector)
        {
            return CCfbError::Set(STG_E_MEDIUMFULL,
                                  "the file would need more sectors than the format allows");
        }
        const bool needsDifat = homes > kHeaderDifatEntries + difats * kDifatEntriesPerSector;
        const std::uint64_t capacity = homes * kTableEntriesPerSector;
        if (needsDifat && count < capacity)
        {
            plan.push_back(EAction::kDifatSector);
            ++difats;
            ++count;
        }
        else if (needsDifat || count + extra + slack > capacity)
        {
            plan.push_back(EAction::kFatSector);
            ++homes;
            ++count;
        }
        else
        {
            break;
        }
    }
    const HRESULT hr = m_io.Reserve(SectorOffset(static_cast<std::uint32_t>(count + extra)));
    if (FAILED(hr))
    {
        return hr;
    }
    for (const EAction action : plan)
    {
        if (action == EAction::kFatSector)
        {
            m_fat.AddHome(m_fat.Count());
            m_fat.TakeNext(kFatSector);
            m_difat.MarkHome(m_fat.Homes().size() - 1);
        }
        else
        {
            m_difat.sectors.push_back(m_fat.TakeNext(kDifatSector));
            m_difat.dirty.push_back(true);
            // The one before links to the new one.
            if (m_difat.sectors.size() > 1)
            {
                m_difat.dirty[m_difat.sectors.size() - 2] = true;
            }
        }
    }
    return S_OK;
}

HRESULT CCompoundFile::GrowMini(std::uint64_t extra)
{
    const std::uint64_t count = m_miniFat.Count() + extra;
    if (count > m_miniFat.Limit())
    {
        return CCfbError::Set(STG_E_MEDIUMFULL, "the mini stream would pass the 2 GB a stream may hold");
    }
    SCfbNode& root = *m_directory.Root();
    const std::size_t homes = m_miniFat.Homes().size();
    const std::size_t streamSectors = root.chain.size();
    // A foreign file may have more of either than its mini sectors need.
    auto more = [](std::uint64_t needed, std::size_t have)
    { return static_cast<std::size_t>(needed > have ? needed - have : 0); };
    const std::size_t moreHomes = more(DivideUp(count, kTableEntriesPerSector), homes);
    const std::size_t moreStream = more(DivideUp(count * kMiniSectorSize, kSectorSize), streamSectors);
    std::vector<std::uint32_t> fresh;
    const HRESULT hr = m_fat.Allocate(moreHomes + moreStream, kNoEntry, fresh);
    if (FAILED(hr))
    {
        return hr;
    }
    for (std::size_t k = 0; k < moreHomes; ++k)
    {
        m_miniFat.AddHome(fresh[k]);
    }
    m_fat.Link(m_miniFat.Homes(), homes, homes + moreHomes);
    root.chain.insert(root.chain.end(), fresh.begin() + static_cast<std::ptrdiff_t>(moreHomes), fresh.end());
    m_fat.Link(root.chain, streamSectors, root.chain.size());
    root.size = count * kMiniSectorSize;
    m_directory.MarkDirty(root);
    return S_OK;
}

HRESULT CCompoundFile::AppendSectors(std::vector<std::uint32_t>& chain, std::size_t count)
{
    std::vector<std::uint32_t> added;
    const HRESULT hr = m_fat.Allocate(count, chain.empty() ? kNoEntry : chain.back(), added);
    if (FAILED(hr))
    {
        return hr;
    }
    const std::size_t from = chain.size();
    chain.insert(chain.end(), added.begin(), added.end());
    m_fat.Link(chain, from, chain.size());
    return S_OK;
}

// ---------------------------------------------------------------------------
// Streams

HRESULT CCompoundFile::ReadStream(SCfbNode& stream, std::uint64_t offset, void* buffer, std::size_t length,
                                  std::size_t& read)
{
    auto lock = Enter();
    read = 0;
    if (stream.reverted)
    {
        return STG_E_REVERTED;
    }
    if (offset >= stream.size || length == 0)
    {
        return S_OK;
    }
    const std::uint64_t count = std::min<std::uint64_t>(length, stream.size - offset);
    const HRESULT hr = m_content.Read(stream, offset, static_cast<std::uint8_t*>(buffer), count);
    if (SUCCEEDED(hr))
    {
        read = static_cast<std::size_t>(count);
    }
    return hr;
}

HRESULT CCompoundFile::WriteStream(SCfbNode& stream, std::uint64_t offset, const void* data,
                                   std::size_t length)
{
    auto lock = Enter();
    const HRESULT hr = CheckWritable(stream);
    if (FAILED(hr))
    {
        return hr;
    }
    return m_content.Write(stream, offset, static_cast<const std::uint8_t*>(data), length);
}

HRESULT CCompoundFile::SetStreamSize(SCfbNode& stream, std::uint64_t size)
{
    auto lock = Enter();
    const HRESULT hr = CheckWritable(stream);
    if (FAILED(hr))
    {
        return hr;
    }
    return m_content.Resize(stream, size);
}

HRESULT CCompoundFile::StreamSize(SCfbNode& stream, std::uint64_t& size)
{
    auto lock = Enter();
    size = 0;
    if (stream.reverted)
    {
        return STG_E_REVERTED;
    }
    size = stream.size;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Directory

HRESULT CCompoundFile::CheckWritable(const SCfbNode& node) const
{
    if (node.reverted)
    {
        return STG_E_REVERTED;
    }
    return m_writable ? S_OK : STG_E_ACCESSDENIED;
}

void CCompoundFile::DestroyLocked(SCfbNode& storage, CCfbDirectory::CChildren::iterator element)
{
    m_directory.Remove(storage, element, [this](SCfbNode& stream) { m_content.Release(stream); });
}

HRESULT CCompoundFile::CreateElement(SCfbNode& storage, std::u16string_view name, std::uint8_t type,
                                     bool replace, std::shared_ptr<SCfbNode>& node)
{
    auto lock = Enter();
    node.reset();
    HRESULT hr = CheckWritable(storage);
    if (FAILED(hr))
    {
        return hr;
    }
    if (!CCfbName::IsValid(name))
    {
        return STG_E_INVALIDNAME;
    }
    const auto found = CCfbDirectory::Find(storage, name);
    if (found != storage.children.end())
    {
        if (!replace)
        {
            return STG_E_FILEALREADYEXISTS;
        }
        // Frees a directory slot, so adding the new element below cannot fail for want of one.
        DestroyLocked(storage, found);
    }
    hr = m_directory.Add(storage, name, type, node);
    if (SUCCEEDED(hr))
    {
        node->open = true;
    }
    return hr;
}

HRESULT CCompoundFile::OpenElement(SCfbNode& storage, std::u16string_view name, std::uint8_t type,
                                   std::shared_ptr<SCfbNode>& node)
{
    auto lock = Enter();
    node.reset();
    if (storage.reverted)
    {
        return STG_E_REVERTED;
    }
    const auto found = CCfbDirectory::Find(storage, name);
    if (found == storage.children.end() ||
        (found->second->type == SCfbNode::kStream) != (type == SCfbNode::kStream))
    {
        return STG_E_FILENOTFOUND;
    }
    if (found->second->open)
    {
        return STG_E_ACCESSDENIED;
    }
    found->second->open = true;
    node = found->second;
    return S_OK;
}

HRESULT CCompoundFile::DestroyElement(SCfbNode& storage, std::u16string_view name)
{
    auto lock = Enter();
    const HRESULT hr = CheckWritable(storage);
    if (FAILED(hr))
    {
        return hr;
    }
    const auto found = CCfbDirectory::Find(storage, name);
    if (found == storage.children.end())
    {
        return STG_E_FILENOTFOUND;
    }
    DestroyLocked(storage, found);
    return S_OK;
}

HRESULT CCompoundFile::RenameElement(SCfbNode& storage, std::u16string_view oldName,
                                     std::u16string_view newName)
{
    auto lock = Enter();
    const HRESULT hr = CheckWritable(storage);
    if (FAILED(hr))
    {
        return hr;
    }
    const auto found = CCfbDirectory::Find(storage, oldName);
    if (found == storage.children.end())
    {
        return STG_E_FILENOTFOUND;
    }
    if (!CCfbName::IsValid(newName))
    {
        return STG_E_INVALIDNAME;
    }
    const auto [first, last] = storage.children.equal_range(newName);
    for (auto it = first; it != last; ++it)
    {
        if (it != found)
        {
            return STG_E_ACCESSDENIED;
        }
    }
    m_directory.Rename(storage, found, newName);
    return S_OK;
}

void CCompoundFile::StatLocked(const SCfbNode& node, SCfbStat& stat) const
{
    stat.name = node.name;
    stat.type = node.type == SCfbNode::kStream ? STGTY_STREAM : STGTY_STORAGE;
    stat.size = node.type == SCfbNode::kStream ? node.size : 0;
    stat.clsid = node.clsid;
    stat.stateBits = node.stateBits;
    stat.creationTime = node.creationTime;
    stat.modifiedTime = node.modifiedTime;
}

HRESULT CCompoundFile::Enumerate(SCfbNode& storage, std::vector<SCfbStat>& elements)
{
    auto lock = Enter();
    elements.clear();
    if (storage.reverted)
    {
        return STG_E_REVERTED;
    }
    elements.reserve(storage.children.size());
    for (const auto& child : storage.children)
    {
        elements.emplace_back();
        StatLocked(*child.second, elements.back());
    }
    return S_OK;
}

HRESULT CCompoundFile::Stat(SCfbNode& node, SCfbStat& stat)
{
    auto lock = Enter();
    if (node.reverted)
    {
        return STG_E_REVERTED;
    }
    StatLocked(node, stat);
    return S_OK;
}

HRESULT CCompoundFile::SetClass(SCfbNode& storage, const std::array<std::uint8_t, 16>& clsid)
{
    auto lock = Enter();
    const HRESULT hr = CheckWritable(storage);
    if (FAILED(hr))
    {
        return hr;
    }
    storage.clsid = clsid;
    m_directory.MarkDirty(storage);
    return S_OK;
}

void CCompoundFile::CloseElement(SCfbNode& node)
{
    auto lock = Enter();
    node.open = false;
}

HRESULT CCompoundFile::Commit(SCfbNode& node, bool sync)
{
    auto lock = Enter();
    if (node.reverted)
    {
        return STG_E_REVERTED;
    }
    if (!m_writable)
    {
        return S_OK;
    }
    return m_writer.Commit(sync);
}

// ---------------------------------------------------------------------------
// Copying

HRESULT CCompoundFile::CopyTree(CCompoundFile& sourceFile, SCfbNode& source, CCompoundFile& destinationFile,
                                SCfbNode& destination)
{
    CCfbError::Clear();
    if (&sourceFile == &destinationFile)
    {
        std::lock_guard lock(destinationFile.m_mutex);
        return destinationFile.CopyTreeLocked(sourceFile, source, destination);
    }
    std::scoped_lock locks(sourceFile.m_mutex, destinationFile.m_mutex);
    return destinationFile.CopyTreeLocked(sourceFile, source, destination);
}

HRESULT CCompoundFile::CopyTreeLocked(CCompoundFile& sourceFile, SCfbNode& source, SCfbNode& destination)
{
    if (source.reverted)
    {
        return STG_E_REVERTED;
    }
    HRESULT hr = CheckWritable(destination);
    if (FAILED(hr))
    {
        return hr;
    }
    if (&sourceFile == this)
    {
        // A storage copied into itself or into one of its own storages would never end.
        for (const SCfbNode* node = &destination; node != nullptr; node = node->parent)
        {
            if (node == &source)
            {
                return STG_E_ACCESSDENIED;
            }
        }
        for (const SCfbNode* node = &source; node != nullptr; node = node->parent)
        {
            if (node == &destination)
            {
                return STG_E_ACCESSDENIED;
            }
        }
    }
    destination.clsid = source.clsid;
    destination.stateBits = source.stateBits;
    m_directory.MarkDirty(destination);

    std::vector<std::pair<SCfbNode*, SCfbNode*>> work{{&source, &destination}};
    while (!work.empty())
    {
        auto [from, to] = work.back();
        work.pop_back();
        for (const auto& [name, child] : from->children)
        {
            const bool stream = child->type == SCfbNode::kStream;
            const auto existing = CCfbDirectory::Find(*to, name);
            SCfbNode* target = nullptr;
            if (existing != to->children.end() && (existing->second->type == SCfbNode::kStream) == stream)
            {
                target = existing->second.get();
            }
            else
            {
                if (existing != to->children.end())
                {
                    DestroyLocked(*to, existing);
                }
                std::shared_ptr<SCfbNode> created;
                hr = m_directory.Add(*to, child->name, stream ? SCfbNode::kStream : SCfbNode::kStorage,
                                     created);
                if (FAILED(hr))
                {
                    return hr;
                }
                target = created.get();
            }
            if (stream)
            {
                hr = CopyStreamLocked(sourceFile, *child, *target);
                if (FAILED(hr))
                {
                    return hr;
                }
            }
            else
            {
                target->clsid = child->clsid;
                target->stateBits = child->stateBits;
                m_directory.MarkDirty(*target);
                work.emplace_back(child.get(), target);
            }
        }
    }
    return S_OK;
}

// Replaces the destination's content in place: an open handle on it keeps working and
// sees the copied bytes.
HRESULT CCompoundFile::CopyStreamLocked(CCompoundFile& sourceFile, SCfbNode& source, SCfbNode& destination)
{
    HRESULT hr = S_OK;
    if (destination.size > source.size)
    {
        hr = m_content.Resize(destination, source.size);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    constexpr std::uint64_t kChunk = 1u << 20;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(kChunk, source.size)));
    for (std::uint64_t offset = 0; offset < source.size; offset += kChunk)
    {
        const std::uint64_t part = std::min(kChunk, source.size - offset);
        hr = sourceFile.m_content.Read(source, offset, buffer.data(), part);
        if (SUCCEEDED(hr))
        {
            hr = m_content.Write(destination, offset, buffer.data(), part);
        }
        if (FAILED(hr))
        {
            return hr;
        }
    }
    return S_OK;
}
