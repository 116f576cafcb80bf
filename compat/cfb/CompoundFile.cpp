#include "compat/cfb/CompoundFile.h"

#include "compat/cfb/CfbName.h"
#include "compat/cfb/CfbNode.h"
#include "compat/cfb/StorageFlags.h"
#include "compat/com/HResult.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint64_t kMiniCutoff = 4096;
constexpr std::uint32_t kFatEntriesPerSector = kSectorSize / 4;
constexpr std::uint32_t kDifatEntriesPerSector = kFatEntriesPerSector - 1;
constexpr std::uint32_t kHeaderDifatEntries = 109;
constexpr std::uint32_t kEntrySize = 128;
constexpr std::uint32_t kEntriesPerSector = kSectorSize / kEntrySize;
constexpr std::uint64_t kMaxStreamSize = 0x80000000u;

constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFAu;
// Sectors freed since the last flush; written as free, handed out only after the flush.
constexpr std::uint32_t kPendingSector = 0xFFFFFFFBu;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFCu;
constexpr std::uint32_t kFatSector = 0xFFFFFFFDu;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr std::uint32_t kNoEntry = SCfbNode::kNoEntry;

// Not among the runtime's codes: a stream would pass the format's 2 GB limit.
constexpr HRESULT kStreamTooLarge = MakeHResult(0x80030111u); // STG_E_DOCFILETOOLARGE

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr char16_t kRootName[] = u"Root Entry";

std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Get64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(Get32(p)) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}
void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
void Put64(std::uint8_t* p, std::uint64_t v)
{
    Put32(p, static_cast<std::uint32_t>(v));
    Put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

std::uint64_t SectorOffset(std::uint32_t sector)
{
    return (static_cast<std::uint64_t>(sector) + 1) * kSectorSize;
}
std::uint64_t DivideUp(std::uint64_t value, std::uint64_t unit)
{
    return (value + unit - 1) / unit;
}
bool IsMini(std::uint64_t size)
{
    return size < kMiniCutoff;
}

HRESULT FromErrno(int error, HRESULT fallback)
{
    switch (error)
    {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return STG_E_ACCESSDENIED;
    case EMFILE:
    case ENFILE:
        return STG_E_TOOMANYOPENFILES;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return STG_E_MEDIUMFULL;
    case ENOMEM:
        return STG_E_INSUFFICIENTMEMORY;
    case EWOULDBLOCK:
        return STG_E_SHAREVIOLATION;
    default:
        return fallback;
    }
}

std::uint64_t FileTimeNow()
{
    // FILETIME counts 100 ns intervals from 1601-01-01; the Unix epoch lies 11,644,473,600 s later.
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100;
    return static_cast<std::uint64_t>(ticks) + 11644473600ull * 10000000ull;
}

// Sector images gathered by a flush and written in runs of neighbouring sectors.
class CSectorBatch
{
public:
    std::uint8_t* Add(std::uint32_t sector)
    {
        m_sectors.push_back(sector);
        m_data.resize(m_data.size() + kSectorSize, 0);
        return m_data.data() + m_data.size() - kSectorSize;
    }

    template <typename Write> HRESULT WriteAll(Write&& write)
    {
        std::vector<std::size_t> order(m_sectors.size());
        for (std::size_t i = 0; i < order.size(); ++i)
        {
            order[i] = i;
        }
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
            const HRESULT hr = write(SectorOffset(m_sectors[order[i]]), run.data(), run.size());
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

// Builds maximal runs of neighbouring file bytes from a walk over a chain.
template <typename F> class CRunBuilder
{
public:
    explicit CRunBuilder(F& action) : m_action(action) {}

    HRESULT Add(std::uint64_t fileOffset, std::uint64_t bufferOffset, std::uint64_t length)
    {
        if (m_length != 0 && m_fileOffset + m_length == fileOffset)
        {
            m_length += length;
            return S_OK;
        }
        const HRESULT hr = Finish();
        m_fileOffset = fileOffset;
        m_bufferOffset = bufferOffset;
        m_length = length;
        return hr;
    }

    HRESULT Finish()
    {
        if (m_length == 0)
        {
            return S_OK;
        }
        const std::uint64_t length = m_length;
        m_length = 0;
        return m_action(m_fileOffset, m_bufferOffset, length);
    }

private:
    F& m_action;
    std::uint64_t m_fileOffset = 0;
    std::uint64_t m_bufferOffset = 0;
    std::uint64_t m_length = 0;
};

std::uint32_t BuildBalanced(std::vector<SCfbNode*>& nodes, std::vector<std::uint32_t>& depths,
                            std::size_t low, std::size_t high, std::uint32_t depth, std::uint32_t& maxDepth)
{
    if (low >= high)
    {
        return kNoEntry;
    }
    const std::size_t middle = low + (high - low) / 2;
    depths[middle] = depth;
    maxDepth = std::max(maxDepth, depth);
    nodes[middle]->left = BuildBalanced(nodes, depths, low, middle, depth + 1, maxDepth);
    nodes[middle]->right = BuildBalanced(nodes, depths, middle + 1, high, depth + 1, maxDepth);
    return nodes[middle]->dirIndex;
}
} // namespace

CCompoundFile::CCompoundFile(Passkey, int fd, std::string path, bool writable)
    : m_fd(fd), m_path(std::move(path)), m_writable(writable)
{
}

CCompoundFile::~CCompoundFile()
{
    // The final release keeps what was written, as a direct-mode file does; there is
    // nobody left to tell about a failure here, and the last flushed state stays intact.
    if (m_ready && m_writable)
    {
        FlushLocked(false);
    }
    ::close(m_fd);
}

HRESULT CCompoundFile::Create(const std::string& path, bool replace, std::shared_ptr<CCompoundFile>& file)
{
    file.reset();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (replace ? 0 : O_EXCL), 0666);
    if (fd < 0)
    {
        const int error = errno;
        if (error == EEXIST)
        {
            return STG_E_FILEALREADYEXISTS;
        }
        return error == ENOENT ? STG_E_PATHNOTFOUND : FromErrno(error, STG_E_ACCESSDENIED);
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return STG_E_ACCESSDENIED;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close(fd);
        return FromErrno(error, STG_E_LOCKVIOLATION);
    }
    if (::ftruncate(fd, 0) != 0)
    {
        const int error = errno;
        ::close(fd);
        return FromErrno(error, STG_E_WRITEFAULT);
    }
    auto created = std::make_shared<CCompoundFile>(Passkey{}, fd, path, true);
    const HRESULT hr = created->InitEmpty();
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
    const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
    {
        return FromErrno(errno, STG_E_ACCESSDENIED);
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return STG_E_ACCESSDENIED;
    }
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close(fd);
        return FromErrno(error, STG_E_LOCKVIOLATION);
    }
    auto opened = std::make_shared<CCompoundFile>(Passkey{}, fd, path, writable);
    const HRESULT hr = opened->Load();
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
        return FromErrno(errno, STG_E_ACCESSDENIED);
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
    std::lock_guard lock(m_mutex);
    m_root->open = true;
    return m_root;
}

// ---------------------------------------------------------------------------
// Creating and loading

HRESULT CCompoundFile::InitEmpty()
{
    // Sector 0 holds the FAT, sector 1 the directory.
    m_fat.assign(kFatEntriesPerSector, kFreeSector);
    m_fat[0] = kFatSector;
    m_fat[1] = kEndOfChain;
    m_fatSectors = {0};
    m_fatDirty = {true};
    m_sectorCount = 2;
    m_dirChain = {1};
    m_dirNodes.assign(kEntriesPerSector, nullptr);
    m_dirDirty = {true};
    m_freeDirSlots = {3, 2, 1};
    m_root = std::make_shared<SCfbNode>();
    m_root->type = SCfbNode::kRoot;
    m_root->name = kRootName;
    m_root->dirIndex = 0;
    m_dirNodes[0] = m_root.get();
    m_headerDirty = true;
    m_ready = true;
    return FlushLocked(false);
}

HRESULT CCompoundFile::Load()
{
    struct stat info
    {
    };
    if (::fstat(m_fd, &info) != 0)
    {
        return STG_E_READFAULT;
    }
    m_fileLength = static_cast<std::uint64_t>(info.st_size);
    m_flushedLength = m_fileLength;
    if (m_fileLength < kSectorSize)
    {
        return STG_E_FILEALREADYEXISTS;
    }
    std::uint8_t header[kSectorSize];
    HRESULT hr = ReadAt(0, header, sizeof header);
    if (FAILED(hr))
    {
        return hr;
    }
    if (std::memcmp(header, kSignature, sizeof kSignature) != 0)
    {
        // The platform's answer for a file that exists but is no compound file.
        return STG_E_FILEALREADYEXISTS;
    }
    if (Get16(header + 28) != 0xFFFE || Get16(header + 26) != 3 || Get16(header + 30) != 9 ||
        Get16(header + 32) != 6 || Get32(header + 56) != kMiniCutoff)
    {
        return STG_E_INVALIDHEADER;
    }

    // Only whole sectors count: a sector cut off by the end of the file is damage.
    const std::uint64_t fileSectors = (m_fileLength - kSectorSize) / kSectorSize;
    const std::uint32_t fatCount = Get32(header + 44);
    if (fatCount == 0 || fatCount > fileSectors)
    {
        return STG_E_DOCFILECORRUPT;
    }
    m_sectorCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        {fileSectors, static_cast<std::uint64_t>(fatCount) * kFatEntriesPerSector, kMaxRegularSector}));
    std::vector<bool> owned(m_sectorCount, false);
    auto claim = [&](std::uint32_t sector)
    {
        if (sector >= m_sectorCount || owned[sector])
        {
            return false;
        }
        owned[sector] = true;
        return true;
    };

    m_fatSectors.reserve(fatCount);
    for (std::uint32_t i = 0; i < std::min(fatCount, kHeaderDifatEntries); ++i)
    {
        const std::uint32_t sector = Get32(header + 76 + 4 * i);
        if (!claim(sector))
        {
            return STG_E_DOCFILECORRUPT;
        }
        m_fatSectors.push_back(sector);
    }
    std::uint32_t difat = Get32(header + 68);
    std::uint8_t buffer[kSectorSize];
    while (m_fatSectors.size() < fatCount)
    {
        if (!claim(difat))
        {
            return STG_E_DOCFILECORRUPT;
        }
        m_difatSectors.push_back(difat);
        hr = ReadAt(SectorOffset(difat), buffer, sizeof buffer);
        if (FAILED(hr))
        {
            return hr;
        }
        for (std::uint32_t k = 0; k < kDifatEntriesPerSector && m_fatSectors.size() < fatCount; ++k)
        {
            const std::uint32_t sector = Get32(buffer + 4 * k);
            if (!claim(sector))
            {
                return STG_E_DOCFILECORRUPT;
            }
            m_fatSectors.push_back(sector);
        }
        difat = Get32(buffer + 4 * kDifatEntriesPerSector);
    }

    std::vector<std::uint8_t> bytes;
    bytes.resize(static_cast<std::size_t>(fatCount) * kSectorSize);
    hr = ReadSectors(m_fatSectors, bytes.data());
    if (FAILED(hr))
    {
        return hr;
    }
    m_fat.resize(static_cast<std::size_t>(fatCount) * kFatEntriesPerSector);
    for (std::size_t i = 0; i < m_fat.size(); ++i)
    {
        m_fat[i] = Get32(bytes.data() + 4 * i);
    }
    // The tables describe themselves; a writer that forgot to mark them must not
    // get them handed out as free space.
    for (const std::uint32_t sector : m_fatSectors)
    {
        m_fat[sector] = kFatSector;
    }
    for (const std::uint32_t sector : m_difatSectors)
    {
        m_fat[sector] = kDifatSector;
    }
    m_fatDirty.assign(fatCount, false);

    hr = WalkOpenChain(Get32(header + 48), owned, m_dirChain);
    if (FAILED(hr))
    {
        return hr;
    }
    if (m_dirChain.empty())
    {
        return STG_E_DOCFILECORRUPT;
    }
    std::vector<std::uint8_t> directory(m_dirChain.size() * kSectorSize);
    hr = ReadSectors(m_dirChain, directory.data());
    if (FAILED(hr))
    {
        return hr;
    }

    const std::uint32_t miniFatStart = Get32(header + 60);
    if (miniFatStart != kEndOfChain && miniFatStart != kFreeSector)
    {
        hr = WalkOpenChain(miniFatStart, owned, m_miniFatChain);
        if (FAILED(hr))
        {
            return hr;
        }
        bytes.resize(m_miniFatChain.size() * kSectorSize);
        hr = ReadSectors(m_miniFatChain, bytes.data());
        if (FAILED(hr))
        {
            return hr;
        }
        m_miniFat.resize(m_miniFatChain.size() * kFatEntriesPerSector);
        for (std::size_t i = 0; i < m_miniFat.size(); ++i)
        {
            m_miniFat[i] = Get32(bytes.data() + 4 * i);
        }
    }
    m_miniFatDirty.assign(m_miniFatChain.size(), false);

    hr = LoadDirectory(directory, owned);
    if (FAILED(hr))
    {
        return hr;
    }

    m_freeCount =
        static_cast<std::size_t>(std::count(m_fat.begin(), m_fat.begin() + m_sectorCount, kFreeSector));
    m_miniFreeCount =
        static_cast<std::size_t>(std::count(m_miniFat.begin(), m_miniFat.begin() + m_miniCount, kFreeSector));
    m_dirDirty.assign(m_dirChain.size(), false);
    m_ready = true;
    return S_OK;
}

HRESULT CCompoundFile::LoadDirectory(const std::vector<std::uint8_t>& directory, std::vector<bool>& owned)
{
    const std::size_t entryCount = directory.size() / kEntrySize;
    auto entry = [&](std::size_t index) { return directory.data() + index * kEntrySize; };
    const std::uint8_t* rootEntry = entry(0);
    if (rootEntry[66] != SCfbNode::kRoot)
    {
        return STG_E_DOCFILECORRUPT;
    }

    // The mini stream is the root's chain of regular sectors.
    const std::uint64_t miniStreamSize = Get32(rootEntry + 120);
    if (miniStreamSize > kMaxStreamSize)
    {
        return STG_E_DOCFILECORRUPT;
    }
    HRESULT hr =
        WalkChain(Get32(rootEntry + 116), DivideUp(miniStreamSize, kSectorSize), owned, m_miniStream);
    if (FAILED(hr))
    {
        return hr;
    }
    m_miniCount = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(DivideUp(miniStreamSize, kMiniSectorSize), m_miniFat.size()));
    std::vector<bool> miniOwned(m_miniCount, false);

    m_dirNodes.assign(entryCount, nullptr);
    std::vector<bool> reached(entryCount, false);
    auto readNode = [&](std::size_t index, SCfbNode& node)
    {
        const std::uint8_t* e = entry(index);
        const std::uint16_t nameBytes = Get16(e + 64);
        if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0)
        {
            return false;
        }
        for (std::size_t k = 0; k + 1 < nameBytes / 2u; ++k)
        {
            const char16_t unit = static_cast<char16_t>(Get16(e + 2 * k));
            if (unit == 0)
            {
                break;
            }
            node.name += unit;
        }
        node.type = e[66];
        node.color = e[67];
        node.left = Get32(e + 68);
        node.right = Get32(e + 72);
        node.child = Get32(e + 76);
        std::memcpy(node.clsid.data(), e + 80, node.clsid.size());
        node.stateBits = Get32(e + 96);
        node.creationTime = Get64(e + 100);
        node.modifiedTime = Get64(e + 108);
        node.dirIndex = static_cast<std::uint32_t>(index);
        return true;
    };

    m_root = std::make_shared<SCfbNode>();
    if (!readNode(0, *m_root))
    {
        return STG_E_DOCFILECORRUPT;
    }
    m_dirNodes[0] = m_root.get();
    reached[0] = true;

    // Every entry may be reached once only: a sibling or child link that leads back
    // into the tree is a cycle, and the walk keeps its own stack to stay flat.
    std::vector<std::pair<SCfbNode*, std::uint32_t>> work{{m_root.get(), m_root->child}};
    while (!work.empty())
    {
        auto [parent, index] = work.back();
        work.pop_back();
        if (index == kNoEntry)
        {
            continue;
        }
        if (index >= entryCount || reached[index])
        {
            return STG_E_DOCFILECORRUPT;
        }
        reached[index] = true;
        auto node = std::make_shared<SCfbNode>();
        if (!readNode(index, *node) || (node->type != SCfbNode::kStorage && node->type != SCfbNode::kStream))
        {
            return STG_E_DOCFILECORRUPT;
        }
        if (node->type == SCfbNode::kStream)
        {
            // Version 3 files may carry garbage in the upper half of the size.
            node->size = Get32(entry(index) + 120);
            const std::uint32_t start = Get32(entry(index) + 116);
            if (node->size > kMaxStreamSize)
            {
                return STG_E_DOCFILECORRUPT;
            }
            hr = IsMini(node->size)
                     ? WalkMiniChain(start, DivideUp(node->size, kMiniSectorSize), miniOwned, node->chain)
                     : WalkChain(start, DivideUp(node->size, kSectorSize), owned, node->chain);
            if (FAILED(hr))
            {
                return hr;
            }
            node->child = kNoEntry;
        }
        else
        {
            work.emplace_back(node.get(), node->child);
        }
        node->parent = parent;
        m_dirNodes[index] = node.get();
        work.emplace_back(parent, node->left);
        work.emplace_back(parent, node->right);
        const std::u16string name = node->name;
        if (!parent->children.emplace(name, std::move(node)).second)
        {
            return STG_E_DOCFILECORRUPT;
        }
    }
    // Entries outside the tree are free slots, lowest handed out first.
    for (std::size_t index = entryCount; index-- > 0;)
    {
        if (!reached[index])
        {
            m_freeDirSlots.push_back(static_cast<std::uint32_t>(index));
        }
    }
    return S_OK;
}

HRESULT CCompoundFile::WalkChain(std::uint32_t start, std::uint64_t count, std::vector<bool>& owned,
                                 std::vector<std::uint32_t>& chain)
{
    chain.clear();
    if (count == 0)
    {
        return S_OK;
    }
    if (count > m_sectorCount)
    {
        return STG_E_DOCFILECORRUPT;
    }
    chain.reserve(static_cast<std::size_t>(count));
    std::uint32_t sector = start;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        if (sector >= m_sectorCount || owned[sector])
        {
            return STG_E_DOCFILECORRUPT;
        }
        owned[sector] = true;
        chain.push_back(sector);
        sector = m_fat[sector];
    }
    // A chain longer than its stream needs is cut; what follows stays allocated.
    m_fat[chain.back()] = kEndOfChain;
    return S_OK;
}

HRESULT CCompoundFile::WalkOpenChain(std::uint32_t start, std::vector<bool>& owned,
                                     std::vector<std::uint32_t>& chain)
{
    chain.clear();
    std::uint32_t sector = start;
    while (sector != kEndOfChain)
    {
        if (sector >= m_sectorCount || owned[sector])
        {
            return STG_E_DOCFILECORRUPT;
        }
        owned[sector] = true;
        chain.push_back(sector);
        sector = m_fat[sector];
    }
    return S_OK;
}

HRESULT CCompoundFile::WalkMiniChain(std::uint32_t start, std::uint64_t count, std::vector<bool>& owned,
                                     std::vector<std::uint32_t>& chain)
{
    chain.clear();
    if (count == 0)
    {
        return S_OK;
    }
    if (count > m_miniCount)
    {
        return STG_E_DOCFILECORRUPT;
    }
    chain.reserve(static_cast<std::size_t>(count));
    std::uint32_t sector = start;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        if (sector >= m_miniCount || owned[sector])
        {
            return STG_E_DOCFILECORRUPT;
        }
        owned[sector] = true;
        chain.push_back(sector);
        sector = m_miniFat[sector];
    }
    m_miniFat[chain.back()] = kEndOfChain;
    return S_OK;
}

// ---------------------------------------------------------------------------
// File access

HRESULT CCompoundFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t length)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (length > 0)
    {
        const ssize_t got =
            ::pread(m_fd, out, std::min<std::size_t>(length, 1u << 30), static_cast<off_t>(offset));
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return STG_E_READFAULT;
        }
        if (got == 0)
        {
            // Allocated sectors the file does not reach yet read as zeros.
            std::memset(out, 0, length);
            return S_OK;
        }
        out += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return S_OK;
}

HRESULT CCompoundFile::WriteAt(std::uint64_t offset, const void* data, std::size_t length)
{
    const auto* in = static_cast<const std::uint8_t*>(data);
    while (length > 0)
    {
        const ssize_t put =
            ::pwrite(m_fd, in, std::min<std::size_t>(length, 1u << 30), static_cast<off_t>(offset));
        if (put < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return FromErrno(errno, STG_E_WRITEFAULT);
        }
        in += put;
        offset += static_cast<std::uint64_t>(put);
        length -= static_cast<std::size_t>(put);
        m_fileLength = std::max(m_fileLength, offset);
    }
    return S_OK;
}

HRESULT CCompoundFile::WriteZerosAt(std::uint64_t offset, std::uint64_t length)
{
    // Bytes past the end of the file read as zeros already.
    if (offset >= m_fileLength)
    {
        return S_OK;
    }
    length = std::min(length, m_fileLength - offset);
    static const std::uint8_t zeros[64 * 1024] = {};
    while (length > 0)
    {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof zeros));
        const HRESULT hr = WriteAt(offset, zeros, part);
        if (FAILED(hr))
        {
            return hr;
        }
        offset += part;
        length -= part;
    }
    return S_OK;
}

HRESULT CCompoundFile::ReadSectors(const std::vector<std::uint32_t>& sectors, std::uint8_t* out)
{
    std::size_t i = 0;
    while (i < sectors.size())
    {
        std::size_t j = i + 1;
        while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1)
        {
            ++j;
        }
        const HRESULT hr = ReadAt(SectorOffset(sectors[i]), out + i * kSectorSize, (j - i) * kSectorSize);
        if (FAILED(hr))
        {
            return hr;
        }
        i = j;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// Allocation

void CCompoundFile::SetFat(std::uint32_t sector, std::uint32_t value)
{
    m_fat[sector] = value;
    m_fatDirty[sector / kFatEntriesPerSector] = true;
    m_headerDirty = true;
}

void CCompoundFile::SetMiniFat(std::uint32_t sector, std::uint32_t value)
{
    m_miniFat[sector] = value;
    m_miniFatDirty[sector / kFatEntriesPerSector] = true;
    m_headerDirty = true;
}

void CCompoundFile::AddFatSector()
{
    const std::uint32_t sector = m_sectorCount;
    m_fat.resize(m_fat.size() + kFatEntriesPerSector, kFreeSector);
    m_fatSectors.push_back(sector);
    m_fatDirty.push_back(true);
    ++m_sectorCount;
    SetFat(sector, kFatSector);
    m_difatDirty = true;
}

HRESULT CCompoundFile::EnsureFatCapacity(std::uint64_t extra)
{
    for (;;)
    {
        if (m_fatSectors.size() >
            kHeaderDifatEntries + std::uint64_t{kDifatEntriesPerSector} * m_difatSectors.size())
        {
            if (m_sectorCount >= m_fat.size())
            {
                AddFatSector();
                continue;
            }
            const std::uint32_t sector = m_sectorCount++;
            SetFat(sector, kDifatSector);
            m_difatSectors.push_back(sector);
            m_difatDirty = true;
            continue;
        }
        const std::uint64_t needed = std::uint64_t{m_sectorCount} + extra;
        if (needed <= m_fat.size())
        {
            return S_OK;
        }
        // Room for an eighth more than asked, so that a growing stream is not cut into
        // short runs by a table sector every 64 KB.
        const std::uint64_t slack = m_fat.size() / 8;
        if (needed + slack + needed / kFatEntriesPerSector + 2 >= kMaxRegularSector)
        {
            return STG_E_MEDIUMFULL;
        }
        while (m_fat.size() < std::uint64_t{m_sectorCount} + extra + slack)
        {
            AddFatSector();
        }
    }
}

HRESULT CCompoundFile::AllocateSectors(std::size_t count, std::uint32_t after,
                                       std::vector<std::uint32_t>& sectors)
{
    sectors.clear();
    if (count == 0)
    {
        return S_OK;
    }
    if (m_freeCount < count && !m_pending.empty())
    {
        // Sectors freed since the last flush still hold data the file on disk refers to;
        // a flush makes them reusable.
        const HRESULT hr = FlushLocked(false);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    sectors.reserve(count);
    std::uint32_t previous = after;
    while (sectors.size() < count)
    {
        std::uint32_t sector = kFreeSector;
        if (m_freeCount > 0)
        {
            if (previous != kNoEntry && previous + 1 < m_sectorCount && m_fat[previous + 1] == kFreeSector)
            {
                sector = previous + 1;
            }
            else
            {
                while (m_freeCursor < m_sectorCount && m_fat[m_freeCursor] != kFreeSector)
                {
                    ++m_freeCursor;
                }
                if (m_freeCursor >= m_sectorCount)
                {
                    m_freeCount = 0; // the count was stale; fall back to the end of the file
                    continue;
                }
                sector = m_freeCursor++;
            }
            --m_freeCount;
        }
        else
        {
            const std::size_t remaining = count - sectors.size();
            const HRESULT hr = EnsureFatCapacity(remaining);
            if (FAILED(hr))
            {
                FreeSectors(sectors.data(), sectors.size());
                sectors.clear();
                return hr;
            }
            for (std::size_t k = 0; k < remaining; ++k)
            {
                const std::uint32_t tail = m_sectorCount++;
                SetFat(tail, kEndOfChain);
                if (!sectors.empty())
                {
                    SetFat(sectors.back(), tail);
                }
                sectors.push_back(tail);
            }
            return S_OK;
        }
        SetFat(sector, kEndOfChain);
        if (!sectors.empty())
        {
            SetFat(sectors.back(), sector);
        }
        sectors.push_back(sector);
        previous = sector;
    }
    return S_OK;
}

HRESULT CCompoundFile::AppendSector(std::vector<std::uint32_t>& chain)
{
    std::vector<std::uint32_t> added;
    const HRESULT hr = AllocateSectors(1, chain.empty() ? kNoEntry : chain.back(), added);
    if (FAILED(hr))
    {
        return hr;
    }
    if (!chain.empty())
    {
        SetFat(chain.back(), added[0]);
    }
    chain.push_back(added[0]);
    return S_OK;
}

HRESULT CCompoundFile::AllocateMiniSectors(std::size_t count, std::vector<std::uint32_t>& sectors)
{
    sectors.clear();
    if (count == 0)
    {
        return S_OK;
    }
    if (m_miniFreeCount < count && !m_miniPending.empty())
    {
        const HRESULT hr = FlushLocked(false);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    sectors.reserve(count);
    while (sectors.size() < count)
    {
        std::uint32_t sector = kFreeSector;
        if (m_miniFreeCount > 0)
        {
            while (m_miniFreeCursor < m_miniCount && m_miniFat[m_miniFreeCursor] != kFreeSector)
            {
                ++m_miniFreeCursor;
            }
            if (m_miniFreeCursor >= m_miniCount)
            {
                m_miniFreeCount = 0;
                continue;
            }
            sector = m_miniFreeCursor++;
            --m_miniFreeCount;
        }
        else
        {
            // Grow the mini stream by one mini sector, and its tables with it.
            sector = m_miniCount;
            HRESULT hr = S_OK;
            if (std::uint64_t{sector} + 1 > kMaxStreamSize / kMiniSectorSize)
            {
                hr = STG_E_MEDIUMFULL;
            }
            if (SUCCEEDED(hr) && sector >= m_miniFat.size())
            {
                hr = AppendSector(m_miniFatChain);
                if (SUCCEEDED(hr))
                {
                    m_miniFat.resize(m_miniFat.size() + kFatEntriesPerSector, kFreeSector);
                    m_miniFatDirty.push_back(true);
                    m_headerDirty = true;
                }
            }
            if (SUCCEEDED(hr) &&
                (std::uint64_t{sector} + 1) * kMiniSectorSize > m_miniStream.size() * kSectorSize)
            {
                hr = AppendSector(m_miniStream);
            }
            if (FAILED(hr))
            {
                FreeMiniSectors(sectors.data(), sectors.size());
                sectors.clear();
                return hr;
            }
            ++m_miniCount;
            MarkDirty(*m_root);
        }
        SetMiniFat(sector, kEndOfChain);
        if (!sectors.empty())
        {
            SetMiniFat(sectors.back(), sector);
        }
        sectors.push_back(sector);
    }
    return S_OK;
}

void CCompoundFile::FreeSectors(const std::uint32_t* sectors, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        SetFat(sectors[i], kPendingSector);
        m_pending.push_back(sectors[i]);
    }
}

void CCompoundFile::FreeMiniSectors(const std::uint32_t* sectors, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        SetMiniFat(sectors[i], kPendingSector);
        m_miniPending.push_back(sectors[i]);
    }
}

// ---------------------------------------------------------------------------
// Stream content

template <typename F>
HRESULT CCompoundFile::ForEachRun(const std::vector<std::uint32_t>& chain, bool mini, std::uint64_t offset,
                                  std::uint64_t length, F&& action) const
{
    CRunBuilder<F> runs(action);
    const std::uint64_t unit = mini ? kMiniSectorSize : kSectorSize;
    std::uint64_t position = offset;
    const std::uint64_t end = offset + length;
    while (position < end)
    {
        const std::uint64_t index = position / unit;
        const std::uint64_t within = position % unit;
        const std::uint64_t part = std::min(unit - within, end - position);
        std::uint64_t fileOffset = 0;
        if (!mini)
        {
            fileOffset = SectorOffset(chain[index]) + within;
        }
        else
        {
            const std::uint64_t miniOffset = std::uint64_t{chain[index]} * kMiniSectorSize + within;
            fileOffset = SectorOffset(m_miniStream[miniOffset / kSectorSize]) + miniOffset % kSectorSize;
        }
        const HRESULT hr = runs.Add(fileOffset, position - offset, part);
        if (FAILED(hr))
        {
            return hr;
        }
        position += part;
    }
    return runs.Finish();
}

HRESULT CCompoundFile::ReadContent(const std::vector<std::uint32_t>& chain, bool mini, std::uint64_t offset,
                                   std::uint8_t* buffer, std::uint64_t length)
{
    return ForEachRun(chain, mini, offset, length,
                      [&](std::uint64_t fileOffset, std::uint64_t bufferOffset, std::uint64_t part)
                      { return ReadAt(fileOffset, buffer + bufferOffset, static_cast<std::size_t>(part)); });
}

HRESULT CCompoundFile::WriteContent(const std::vector<std::uint32_t>& chain, bool mini, std::uint64_t offset,
                                    const std::uint8_t* data, std::uint64_t length)
{
    return ForEachRun(chain, mini, offset, length,
                      [&](std::uint64_t fileOffset, std::uint64_t bufferOffset, std::uint64_t part)
                      {
                          return data != nullptr ? WriteAt(fileOffset, data + bufferOffset,
                                                           static_cast<std::size_t>(part))
                                                 : WriteZerosAt(fileOffset, part);
                      });
}

HRESULT CCompoundFile::WriteLocked(SCfbNode& stream, std::uint64_t offset, const std::uint8_t* data,
                                   std::uint64_t length)
{
    if (length == 0)
    {
        return S_OK;
    }
    if (offset > kMaxStreamSize || length > kMaxStreamSize - offset)
    {
        return kStreamTooLarge;
    }
    const std::uint64_t end = offset + length;
    if (offset < stream.size)
    {
        const std::uint64_t inside = std::min(end, stream.size) - offset;
        const HRESULT hr = WriteContent(stream.chain, IsMini(stream.size), offset, data, inside);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    if (end > stream.size)
    {
        const std::uint64_t start = std::max(offset, stream.size);
        return GrowAndWrite(stream, start, data + (start - offset), end - start);
    }
    return S_OK;
}

// Grows the stream to offset + length, zeroing the gap from its old end to offset and
// writing data after it. The stream keeps its old size and chain unless everything
// was written, so a failing write (a full disk) changes nothing it held before.
HRESULT CCompoundFile::GrowAndWrite(SCfbNode& stream, std::uint64_t offset, const std::uint8_t* data,
                                    std::uint64_t length)
{
    const std::uint64_t oldSize = stream.size;
    const std::uint64_t newSize = offset + length;
    const bool newMini = IsMini(newSize);
    HRESULT hr = S_OK;
    if (IsMini(oldSize) == newMini)
    {
        const std::size_t oldCount = stream.chain.size();
        const std::size_t newCount =
            static_cast<std::size_t>(DivideUp(newSize, newMini ? kMiniSectorSize : kSectorSize));
        std::vector<std::uint32_t> added;
        hr = newMini ? AllocateMiniSectors(newCount - oldCount, added)
                     : AllocateSectors(newCount - oldCount, oldCount != 0 ? stream.chain.back() : kNoEntry,
                                       added);
        if (FAILED(hr))
        {
            return hr;
        }
        auto link = [&](std::uint32_t from, std::uint32_t to)
        { newMini ? SetMiniFat(from, to) : SetFat(from, to); };
        if (oldCount != 0 && !added.empty())
        {
            link(stream.chain.back(), added.front());
        }
        stream.chain.insert(stream.chain.end(), added.begin(), added.end());
        hr = WriteContent(stream.chain, newMini, oldSize, nullptr, offset - oldSize);
        if (SUCCEEDED(hr) && length != 0)
        {
            hr = WriteContent(stream.chain, newMini, offset, data, length);
        }
        if (FAILED(hr))
        {
            stream.chain.resize(oldCount);
            if (oldCount != 0)
            {
                link(stream.chain.back(), kEndOfChain);
            }
            newMini ? FreeMiniSectors(added.data(), added.size()) : FreeSectors(added.data(), added.size());
            return hr;
        }
        stream.size = newSize;
        MarkDirty(stream);
        return S_OK;
    }

    // From the mini stream to regular sectors: the old content moves along.
    std::vector<std::uint32_t> fresh;
    hr = AllocateSectors(static_cast<std::size_t>(DivideUp(newSize, kSectorSize)), kNoEntry, fresh);
    if (FAILED(hr))
    {
        return hr;
    }
    if (oldSize != 0)
    {
        std::vector<std::uint8_t> old(static_cast<std::size_t>(oldSize));
        hr = ReadContent(stream.chain, true, 0, old.data(), oldSize);
        if (SUCCEEDED(hr))
        {
            hr = WriteContent(fresh, false, 0, old.data(), oldSize);
        }
    }
    if (SUCCEEDED(hr))
    {
        hr = WriteContent(fresh, false, oldSize, nullptr, offset - oldSize);
    }
    if (SUCCEEDED(hr) && length != 0)
    {
        hr = WriteContent(fresh, false, offset, data, length);
    }
    if (FAILED(hr))
    {
        FreeSectors(fresh.data(), fresh.size());
        return hr;
    }
    FreeMiniSectors(stream.chain.data(), stream.chain.size());
    stream.chain = std::move(fresh);
    stream.size = newSize;
    MarkDirty(stream);
    return S_OK;
}

HRESULT CCompoundFile::ResizeLocked(SCfbNode& stream, std::uint64_t size)
{
    if (size > kMaxStreamSize)
    {
        return kStreamTooLarge;
    }
    if (size == stream.size)
    {
        return S_OK;
    }
    if (size > stream.size)
    {
        return GrowAndWrite(stream, size, nullptr, 0);
    }
    const bool oldMini = IsMini(stream.size);
    const bool newMini = IsMini(size);
    if (size == 0)
    {
        ReleaseContent(stream);
    }
    else if (oldMini == newMini)
    {
        const std::size_t keep =
            static_cast<std::size_t>(DivideUp(size, newMini ? kMiniSectorSize : kSectorSize));
        if (newMini)
        {
            FreeMiniSectors(stream.chain.data() + keep, stream.chain.size() - keep);
            SetMiniFat(stream.chain[keep - 1], kEndOfChain);
        }
        else
        {
            FreeSectors(stream.chain.data() + keep, stream.chain.size() - keep);
            SetFat(stream.chain[keep - 1], kEndOfChain);
        }
        stream.chain.resize(keep);
    }
    else
    {
        // From regular sectors back into the mini stream.
        std::vector<std::uint32_t> fresh;
        HRESULT hr = AllocateMiniSectors(static_cast<std::size_t>(DivideUp(size, kMiniSectorSize)), fresh);
        if (FAILED(hr))
        {
            return hr;
        }
        std::vector<std::uint8_t> kept(static_cast<std::size_t>(size));
        hr = ReadContent(stream.chain, false, 0, kept.data(), size);
        if (SUCCEEDED(hr))
        {
            hr = WriteContent(fresh, true, 0, kept.data(), size);
        }
        if (FAILED(hr))
        {
            FreeMiniSectors(fresh.data(), fresh.size());
            return hr;
        }
        FreeSectors(stream.chain.data(), stream.chain.size());
        stream.chain = std::move(fresh);
    }
    stream.size = size;
    MarkDirty(stream);
    return S_OK;
}

void CCompoundFile::ReleaseContent(SCfbNode& stream)
{
    if (IsMini(stream.size))
    {
        FreeMiniSectors(stream.chain.data(), stream.chain.size());
    }
    else
    {
        FreeSectors(stream.chain.data(), stream.chain.size());
    }
    stream.chain.clear();
    stream.size = 0;
}

HRESULT CCompoundFile::ReadStream(SCfbNode& stream, std::uint64_t offset, void* buffer, std::size_t length,
                                  std::size_t& read)
{
    std::lock_guard lock(m_mutex);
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
    const HRESULT hr =
        ReadContent(stream.chain, IsMini(stream.size), offset, static_cast<std::uint8_t*>(buffer), count);
    if (SUCCEEDED(hr))
    {
        read = static_cast<std::size_t>(count);
    }
    return hr;
}

HRESULT CCompoundFile::WriteStream(SCfbNode& stream, std::uint64_t offset, const void* data,
                                   std::size_t length)
{
    std::lock_guard lock(m_mutex);
    const HRESULT hr = CheckWritable(stream);
    if (FAILED(hr))
    {
        return hr;
    }
    return WriteLocked(stream, offset, static_cast<const std::uint8_t*>(data), length);
}

HRESULT CCompoundFile::SetStreamSize(SCfbNode& stream, std::uint64_t size)
{
    std::lock_guard lock(m_mutex);
    const HRESULT hr = CheckWritable(stream);
    if (FAILED(hr))
    {
        return hr;
    }
    return ResizeLocked(stream, size);
}

HRESULT CCompoundFile::StreamSize(SCfbNode& stream, std::uint64_t& size)
{
    std::lock_guard lock(m_mutex);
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

void CCompoundFile::MarkDirty(const SCfbNode& node)
{
    if (node.dirIndex < m_dirNodes.size())
    {
        m_dirDirty[node.dirIndex / kEntriesPerSector] = true;
        m_headerDirty = true;
    }
}

void CCompoundFile::MarkTreeDirty(SCfbNode& storage)
{
    m_dirtyTrees.insert(&storage);
    m_headerDirty = true;
}

HRESULT CCompoundFile::AllocateDirIndex(std::uint32_t& index)
{
    if (m_freeDirSlots.empty())
    {
        if (m_dirNodes.size() + kEntriesPerSector >= kMaxRegularSector)
        {
            return STG_E_MEDIUMFULL;
        }
        const HRESULT hr = AppendSector(m_dirChain);
        if (FAILED(hr))
        {
            return hr;
        }
        const auto base = static_cast<std::uint32_t>(m_dirNodes.size());
        m_dirNodes.resize(m_dirNodes.size() + kEntriesPerSector, nullptr);
        m_dirDirty.push_back(true);
        m_headerDirty = true;
        for (std::uint32_t k = kEntriesPerSector; k-- > 0;)
        {
            m_freeDirSlots.push_back(base + k);
        }
    }
    index = m_freeDirSlots.back();
    m_freeDirSlots.pop_back();
    return S_OK;
}

HRESULT CCompoundFile::AddNode(SCfbNode& storage, std::u16string_view name, std::uint8_t type,
                               std::shared_ptr<SCfbNode>& node)
{
    std::uint32_t index = kNoEntry;
    const HRESULT hr = AllocateDirIndex(index);
    if (FAILED(hr))
    {
        return hr;
    }
    node = std::make_shared<SCfbNode>();
    node->type = type;
    node->name = name;
    node->parent = &storage;
    node->dirIndex = index;
    if (type == SCfbNode::kStorage)
    {
        node->creationTime = node->modifiedTime = FileTimeNow();
    }
    m_dirNodes[index] = node.get();
    MarkDirty(*node);
    storage.children.emplace(node->name, node);
    MarkTreeDirty(storage);
    return S_OK;
}

void CCompoundFile::DestroyLocked(SCfbNode& storage, std::u16string_view name)
{
    const auto found = storage.children.find(name);
    if (found == storage.children.end())
    {
        return;
    }
    // Keeps the subtree alive while it is taken apart; handles keep their nodes after.
    const std::shared_ptr<SCfbNode> top = found->second;
    storage.children.erase(found);
    MarkTreeDirty(storage);
    std::vector<SCfbNode*> work{top.get()};
    while (!work.empty())
    {
        SCfbNode* node = work.back();
        work.pop_back();
        node->reverted = true;
        if (node->type == SCfbNode::kStream)
        {
            ReleaseContent(*node);
        }
        else
        {
            m_dirtyTrees.erase(node);
            for (auto& entry : node->children)
            {
                work.push_back(entry.second.get());
            }
        }
        if (node->dirIndex < m_dirNodes.size())
        {
            MarkDirty(*node);
            m_dirNodes[node->dirIndex] = nullptr;
            m_freeDirSlots.push_back(node->dirIndex);
            node->dirIndex = kNoEntry;
        }
        node->parent = nullptr;
    }
}

HRESULT CCompoundFile::CreateElement(SCfbNode& storage, std::u16string_view name, std::uint8_t type,
                                     bool replace, std::shared_ptr<SCfbNode>& node)
{
    std::lock_guard lock(m_mutex);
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
    if (storage.children.find(name) != storage.children.end())
    {
        if (!replace)
        {
            return STG_E_FILEALREADYEXISTS;
        }
        // Frees a directory slot, so adding the new element below cannot fail for want of one.
        DestroyLocked(storage, name);
    }
    hr = AddNode(storage, name, type, node);
    if (SUCCEEDED(hr))
    {
        node->open = true;
    }
    return hr;
}

HRESULT CCompoundFile::OpenElement(SCfbNode& storage, std::u16string_view name, std::uint8_t type,
                                   std::shared_ptr<SCfbNode>& node)
{
    std::lock_guard lock(m_mutex);
    node.reset();
    if (storage.reverted)
    {
        return STG_E_REVERTED;
    }
    const auto found = storage.children.find(name);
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
    std::lock_guard lock(m_mutex);
    const HRESULT hr = CheckWritable(storage);
    if (FAILED(hr))
    {
        return hr;
    }
    if (storage.children.find(name) == storage.children.end())
    {
        return STG_E_FILENOTFOUND;
    }
    DestroyLocked(storage, name);
    return S_OK;
}

HRESULT CCompoundFile::RenameElement(SCfbNode& storage, std::u16string_view oldName,
                                     std::u16string_view newName)
{
    std::lock_guard lock(m_mutex);
    const HRESULT hr = CheckWritable(storage);
    if (FAILED(hr))
    {
        return hr;
    }
    const auto found = storage.children.find(oldName);
    if (found == storage.children.end())
    {
        return STG_E_FILENOTFOUND;
    }
    if (!CCfbName::IsValid(newName))
    {
        return STG_E_INVALIDNAME;
    }
    const auto clash = storage.children.find(newName);
    if (clash != storage.children.end() && clash != found)
    {
        return STG_E_ACCESSDENIED;
    }
    auto entry = storage.children.extract(found);
    entry.key() = newName;
    entry.mapped()->name = newName;
    MarkDirty(*entry.mapped());
    storage.children.insert(std::move(entry));
    MarkTreeDirty(storage);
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
    std::lock_guard lock(m_mutex);
    elements.clear();
    if (storage.reverted)
    {
        return STG_E_REVERTED;
    }
    elements.reserve(storage.children.size());
    for (const auto& entry : storage.children)
    {
        elements.emplace_back();
        StatLocked(*entry.second, elements.back());
    }
    return S_OK;
}

HRESULT CCompoundFile::Stat(SCfbNode& node, SCfbStat& stat)
{
    std::lock_guard lock(m_mutex);
    if (node.reverted)
    {
        return STG_E_REVERTED;
    }
    StatLocked(node, stat);
    return S_OK;
}

HRESULT CCompoundFile::SetClass(SCfbNode& storage, const std::array<std::uint8_t, 16>& clsid)
{
    std::lock_guard lock(m_mutex);
    const HRESULT hr = CheckWritable(storage);
    if (FAILED(hr))
    {
        return hr;
    }
    storage.clsid = clsid;
    MarkDirty(storage);
    return S_OK;
}

void CCompoundFile::CloseElement(SCfbNode& node)
{
    std::lock_guard lock(m_mutex);
    node.open = false;
}

// Siblings are stored as a red-black tree. A tree built by halving the sorted list has
// all its empty links on the last two levels, so colouring the nodes of the deepest
// level red (when that level is not full) and all others black meets the rules.
void CCompoundFile::RebuildTree(SCfbNode& storage)
{
    std::vector<SCfbNode*> nodes;
    nodes.reserve(storage.children.size());
    for (const auto& entry : storage.children)
    {
        nodes.push_back(entry.second.get());
    }
    std::vector<std::uint32_t> depths(nodes.size(), 0);
    std::uint32_t maxDepth = 0;
    storage.child = BuildBalanced(nodes, depths, 0, nodes.size(), 0, maxDepth);
    const bool full = ((nodes.size() + 1) & nodes.size()) == 0;
    for (std::size_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i]->color = (!full && depths[i] == maxDepth) ? 0 : 1;
        MarkDirty(*nodes[i]);
    }
    MarkDirty(storage);
}

// ---------------------------------------------------------------------------
// Flushing

void CCompoundFile::SerializeHeader(std::uint8_t* header) const
{
    std::memset(header, 0, kSectorSize);
    std::memcpy(header, kSignature, sizeof kSignature);
    Put16(header + 24, 0x003E);
    Put16(header + 26, 3);
    Put16(header + 28, 0xFFFE);
    Put16(header + 30, 9);
    Put16(header + 32, 6);
    Put32(header + 44, static_cast<std::uint32_t>(m_fatSectors.size()));
    Put32(header + 48, m_dirChain.front());
    Put32(header + 56, static_cast<std::uint32_t>(kMiniCutoff));
    Put32(header + 60, m_miniFatChain.empty() ? kEndOfChain : m_miniFatChain.front());
    Put32(header + 64, static_cast<std::uint32_t>(m_miniFatChain.size()));
    Put32(header + 68, m_difatSectors.empty() ? kEndOfChain : m_difatSectors.front());
    Put32(header + 72, static_cast<std::uint32_t>(m_difatSectors.size()));
    for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i)
    {
        Put32(header + 76 + 4 * i, i < m_fatSectors.size() ? m_fatSectors[i] : kFreeSector);
    }
}

void CCompoundFile::SerializeEntry(std::uint32_t index, std::uint8_t* entry) const
{
    std::memset(entry, 0, kEntrySize);
    const SCfbNode* node = m_dirNodes[index];
    if (node == nullptr)
    {
        Put32(entry + 68, kNoEntry);
        Put32(entry + 72, kNoEntry);
        Put32(entry + 76, kNoEntry);
        return;
    }
    const std::size_t length = std::min(node->name.size(), CCfbName::kMaxLength);
    for (std::size_t k = 0; k < length; ++k)
    {
        Put16(entry + 2 * k, node->name[k]);
    }
    Put16(entry + 64, static_cast<std::uint16_t>((length + 1) * 2));
    entry[66] = node->type;
    entry[67] = node->type == SCfbNode::kRoot ? 1 : node->color;
    Put32(entry + 68, node->type == SCfbNode::kRoot ? kNoEntry : node->left);
    Put32(entry + 72, node->type == SCfbNode::kRoot ? kNoEntry : node->right);
    Put32(entry + 76, node->type == SCfbNode::kStream ? kNoEntry : node->child);
    if (node->type == SCfbNode::kStream)
    {
        Put32(entry + 116, node->chain.empty() ? kEndOfChain : node->chain.front());
        Put64(entry + 120, node->size);
        return;
    }
    std::memcpy(entry + 80, node->clsid.data(), node->clsid.size());
    Put32(entry + 96, node->stateBits);
    // The root's creation time stays zero, as the format requires.
    Put64(entry + 100, node->type == SCfbNode::kRoot ? 0 : node->creationTime);
    Put64(entry + 108, node->modifiedTime);
    if (node->type == SCfbNode::kRoot)
    {
        Put32(entry + 116, m_miniStream.empty() ? kEndOfChain : m_miniStream.front());
        Put64(entry + 120, std::uint64_t{m_miniCount} * kMiniSectorSize);
    }
}

HRESULT CCompoundFile::Flush(bool sync)
{
    std::lock_guard lock(m_mutex);
    return FlushLocked(sync);
}

HRESULT CCompoundFile::Commit(SCfbNode& node, bool sync)
{
    std::lock_guard lock(m_mutex);
    if (node.reverted)
    {
        return STG_E_REVERTED;
    }
    return FlushLocked(sync);
}

HRESULT CCompoundFile::FlushLocked(bool sync)
{
    if (!m_writable)
    {
        return S_OK;
    }
    for (SCfbNode* storage : m_dirtyTrees)
    {
        RebuildTree(*storage);
    }
    m_dirtyTrees.clear();
    if (m_headerDirty)
    {
        // Free sectors at the end are left out of the file.
        std::uint32_t keep = m_sectorCount;
        while (keep > 0 && (m_fat[keep - 1] == kFreeSector || m_fat[keep - 1] == kPendingSector))
        {
            --keep;
        }
        const std::uint64_t length = SectorOffset(keep);
        // Reserve the disk space first: once that succeeded, every write below lands
        // on blocks the file already owns and cannot fail for want of space, so the
        // tables on disk are never left half replaced by a full disk.
        if (length > m_flushedLength)
        {
            const int error = ::posix_fallocate(m_fd, static_cast<off_t>(m_flushedLength),
                                                static_cast<off_t>(length - m_flushedLength));
            if (error != 0)
            {
                return FromErrno(error, STG_E_WRITEFAULT);
            }
            m_fileLength = std::max(m_fileLength, length);
        }

        CSectorBatch batch;
        for (std::size_t i = 0; i < m_fatSectors.size(); ++i)
        {
            if (!m_fatDirty[i])
            {
                continue;
            }
            std::uint8_t* out = batch.Add(m_fatSectors[i]);
            for (std::uint32_t k = 0; k < kFatEntriesPerSector; ++k)
            {
                const std::uint32_t value = m_fat[i * kFatEntriesPerSector + k];
                Put32(out + 4 * k, value == kPendingSector ? kFreeSector : value);
            }
        }
        if (m_difatDirty)
        {
            for (std::size_t j = 0; j < m_difatSectors.size(); ++j)
            {
                std::uint8_t* out = batch.Add(m_difatSectors[j]);
                for (std::uint32_t k = 0; k < kDifatEntriesPerSector; ++k)
                {
                    const std::size_t index = kHeaderDifatEntries + j * kDifatEntriesPerSector + k;
                    Put32(out + 4 * k, index < m_fatSectors.size() ? m_fatSectors[index] : kFreeSector);
                }
                Put32(out + 4 * kDifatEntriesPerSector,
                      j + 1 < m_difatSectors.size() ? m_difatSectors[j + 1] : kEndOfChain);
            }
        }
        for (std::size_t i = 0; i < m_miniFatChain.size(); ++i)
        {
            if (!m_miniFatDirty[i])
            {
                continue;
            }
            std::uint8_t* out = batch.Add(m_miniFatChain[i]);
            for (std::uint32_t k = 0; k < kFatEntriesPerSector; ++k)
            {
                const std::uint32_t value = m_miniFat[i * kFatEntriesPerSector + k];
                Put32(out + 4 * k, value == kPendingSector ? kFreeSector : value);
            }
        }
        for (std::size_t i = 0; i < m_dirChain.size(); ++i)
        {
            if (!m_dirDirty[i])
            {
                continue;
            }
            std::uint8_t* out = batch.Add(m_dirChain[i]);
            for (std::uint32_t k = 0; k < kEntriesPerSector; ++k)
            {
                SerializeEntry(static_cast<std::uint32_t>(i * kEntriesPerSector + k), out + k * kEntrySize);
            }
        }
        HRESULT hr = batch.WriteAll([&](std::uint64_t offset, const std::uint8_t* data, std::size_t size)
                                    { return WriteAt(offset, data, size); });
        if (FAILED(hr))
        {
            return hr;
        }
        // The header goes last: it is what makes the new tables the file's tables.
        std::uint8_t header[kSectorSize];
        SerializeHeader(header);
        hr = WriteAt(0, header, sizeof header);
        if (FAILED(hr))
        {
            return hr;
        }

        std::fill(m_fatDirty.begin(), m_fatDirty.end(), false);
        std::fill(m_miniFatDirty.begin(), m_miniFatDirty.end(), false);
        std::fill(m_dirDirty.begin(), m_dirDirty.end(), false);
        m_difatDirty = false;
        m_headerDirty = false;
        for (const std::uint32_t sector : m_pending)
        {
            m_fat[sector] = kFreeSector;
            m_freeCursor = std::min(m_freeCursor, sector);
        }
        m_freeCount += m_pending.size();
        m_pending.clear();
        for (const std::uint32_t sector : m_miniPending)
        {
            m_miniFat[sector] = kFreeSector;
            m_miniFreeCursor = std::min(m_miniFreeCursor, sector);
        }
        m_miniFreeCount += m_miniPending.size();
        m_miniPending.clear();
        m_freeCount -= static_cast<std::size_t>(keep < m_sectorCount ? m_sectorCount - keep : 0);
        m_sectorCount = keep;
        if (m_fileLength > length && ::ftruncate(m_fd, static_cast<off_t>(length)) == 0)
        {
            m_fileLength = length;
        }
        m_flushedLength = length;
    }
    if (sync && ::fdatasync(m_fd) != 0)
    {
        return FromErrno(errno, STG_E_WRITEFAULT);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// Copying

HRESULT CCompoundFile::CopyTree(CCompoundFile& sourceFile, SCfbNode& source, CCompoundFile& destinationFile,
                                SCfbNode& destination)
{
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
    MarkDirty(destination);

    std::vector<std::pair<SCfbNode*, SCfbNode*>> work{{&source, &destination}};
    while (!work.empty())
    {
        auto [from, to] = work.back();
        work.pop_back();
        for (const auto& [name, child] : from->children)
        {
            const auto existing = to->children.find(name);
            SCfbNode* target = nullptr;
            if (existing != to->children.end() &&
                (existing->second->type == SCfbNode::kStream) == (child->type == SCfbNode::kStream))
            {
                target = existing->second.get();
            }
            else
            {
                if (existing != to->children.end())
                {
                    DestroyLocked(*to, name);
                }
                std::shared_ptr<SCfbNode> created;
                hr = AddNode(*to, child->name,
                             child->type == SCfbNode::kStream ? SCfbNode::kStream : SCfbNode::kStorage,
                             created);
                if (FAILED(hr))
                {
                    return hr;
                }
                target = created.get();
            }
            if (child->type == SCfbNode::kStream)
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
                MarkDirty(*target);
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
        hr = ResizeLocked(destination, source.size);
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
        hr = sourceFile.ReadContent(source.chain, IsMini(source.size), offset, buffer.data(), part);
        if (SUCCEEDED(hr))
        {
            hr = WriteLocked(destination, offset, buffer.data(), part);
        }
        if (FAILED(hr))
        {
            return hr;
        }
    }
    return S_OK;
}
