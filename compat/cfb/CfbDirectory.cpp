#include "compat/cfb/CfbDirectory.h"

#include "compat/cfb/CfbError.h"
#include "compat/cfb/CfbFormat.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace cfb;

namespace
{
constexpr char16_t kRootName[] = u"Root Entry";

std::uint64_t FileTimeNow()
{
    // FILETIME counts 100 ns intervals from 1601-01-01; the Unix epoch lies 11,644,473,600 s later.
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100;
    return static_cast<std::uint64_t>(ticks) + 11644473600ull * 10000000ull;
}

std::string EntryName(std::uint32_t index)
{
    return "directory entry " + std::to_string(index);
}

// Reads entry index of bytes into node; false with the damage recorded.
HRESULT ReadEntry(const std::vector<std::uint8_t>& bytes, std::uint32_t index, SCfbNode& node)
{
    const std::uint8_t* e = bytes.data() + std::size_t{index} * kEntrySize;
    std::uint16_t nameBytes = Get16(e + entry::kNameLength);
    // Some writers put the length of a name they cut to fit here; the field holds
    // what there is, as other readers take it.
    nameBytes = std::min<std::uint16_t>(nameBytes, entry::kNameField);
    if (nameBytes < 2 || nameBytes % 2 != 0)
    {
        return CCfbError::Damage(EntryName(index) + ": name length " + std::to_string(nameBytes) +
                                 " bytes, expected an even number from 2 to 64");
    }
    node.name.clear();
    for (std::size_t k = 0; k + 1 < nameBytes / 2u; ++k)
    {
        const char16_t unit = static_cast<char16_t>(Get16(e + entry::kName + 2 * k));
        if (unit == 0)
        {
            break;
        }
        node.name += unit;
    }
    node.type = e[entry::kType];
    node.color = e[entry::kColor];
    node.left = Get32(e + entry::kLeft);
    node.right = Get32(e + entry::kRight);
    node.child = Get32(e + entry::kChild);
    std::memcpy(node.clsid.data(), e + entry::kClsid, node.clsid.size());
    node.stateBits = Get32(e + entry::kStateBits);
    node.creationTime = Get64(e + entry::kCreationTime);
    node.modifiedTime = Get64(e + entry::kModifiedTime);
    // Version 3 files may carry garbage in the upper half of the size.
    node.size = Get32(e + entry::kSize);
    node.dirIndex = index;
    if (node.size > kMaxStreamSize)
    {
        return CCfbError::Damage(EntryName(index) + ": size " + std::to_string(node.size) +
                                 " bytes, more than the 2 GB a stream may hold");
    }
    return S_OK;
}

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

CCfbDirectory::CCfbDirectory(CAppendSector appendSector) : m_appendSector(std::move(appendSector))
{
}

void CCfbDirectory::InitEmpty(std::uint32_t sector)
{
    m_chain = {sector};
    m_nodes.assign(kEntriesPerSector, nullptr);
    m_dirty = {true};
    m_freeSlots = {3, 2, 1};
    m_root = std::make_shared<SCfbNode>();
    m_root->type = SCfbNode::kRoot;
    m_root->name = kRootName;
    m_root->dirIndex = 0;
    m_nodes[0] = m_root.get();
}

HRESULT CCfbDirectory::Load(std::vector<std::uint32_t> chain, const std::vector<std::uint8_t>& bytes,
                            const CLoadChain& loadChain)
{
    m_chain = std::move(chain);
    const auto entryCount = static_cast<std::uint32_t>(bytes.size() / kEntrySize);
    m_nodes.assign(entryCount, nullptr);
    m_dirty.assign(m_chain.size(), false);

    m_root = std::make_shared<SCfbNode>();
    HRESULT hr = ReadEntry(bytes, 0, *m_root);
    if (FAILED(hr))
    {
        return hr;
    }
    if (m_root->type != SCfbNode::kRoot)
    {
        return CCfbError::Damage(EntryName(0) + ": type " + std::to_string(m_root->type) +
                                 ", expected the root (5)");
    }
    hr = loadChain(*m_root, Get32(bytes.data() + entry::kStartSector), "the mini stream");
    if (FAILED(hr))
    {
        return hr;
    }
    m_nodes[0] = m_root.get();
    std::vector<bool> reached(entryCount, false);
    reached[0] = true;

    // Each storage's sibling tree is walked in order with a stack of its own, so the
    // children keep their order on disk and a deep or degenerate tree cannot exhaust
    // the call stack. Every entry may be reached once only.
    std::vector<SCfbNode*> storages{m_root.get()};
    std::vector<std::shared_ptr<SCfbNode>> path;
    auto descend = [&](std::uint32_t index, std::uint32_t from, const char* link) -> HRESULT
    {
        while (index != kNoEntry)
        {
            if (index >= entryCount)
            {
                return CCfbError::Damage(EntryName(from) + ": its " + link + " link leads to entry " +
                                         std::to_string(index) + ", but the directory has " +
                                         std::to_string(entryCount) + " entries");
            }
            if (reached[index])
            {
                return CCfbError::Damage(EntryName(from) + ": its " + link + " link leads to entry " +
                                         std::to_string(index) + ", which is in the tree already");
            }
            reached[index] = true;
            auto node = std::make_shared<SCfbNode>();
            HRESULT result = ReadEntry(bytes, index, *node);
            if (FAILED(result))
            {
                return result;
            }
            if (node->type != SCfbNode::kStorage && node->type != SCfbNode::kStream)
            {
                return CCfbError::Damage(EntryName(index) + ": type " + std::to_string(node->type) +
                                         ", expected a storage (1) or a stream (2)");
            }
            path.push_back(node);
            from = index;
            link = "left sibling";
            index = node->left;
        }
        return S_OK;
    };
    while (!storages.empty())
    {
        SCfbNode* storage = storages.back();
        storages.pop_back();
        hr = descend(storage->child, storage->dirIndex, "child");
        while (SUCCEEDED(hr) && !path.empty())
        {
            std::shared_ptr<SCfbNode> node = std::move(path.back());
            path.pop_back();
            const std::uint32_t index = node->dirIndex;
            if (node->type == SCfbNode::kStream)
            {
                node->child = kNoEntry;
                const std::uint8_t* e = bytes.data() + std::size_t{index} * kEntrySize;
                hr = loadChain(*node, Get32(e + entry::kStartSector),
                               EntryName(index) + " (stream \"" + CCfbName::ToUtf8(node->name) + "\")");
                if (FAILED(hr))
                {
                    break;
                }
            }
            else
            {
                storages.push_back(node.get());
            }
            node->parent = storage;
            m_nodes[index] = node.get();
            const std::uint32_t right = node->right;
            const std::u16string name = node->name;
            // Equal names go after each other, so the children keep the order on disk.
            storage->children.emplace(name, std::move(node));
            hr = descend(right, index, "right sibling");
        }
        if (FAILED(hr))
        {
            return hr;
        }
    }
    // Entries outside the tree are free slots, lowest handed out first.
    for (std::uint32_t index = entryCount; index-- > 0;)
    {
        if (!reached[index])
        {
            m_freeSlots.push_back(index);
        }
    }
    return S_OK;
}

CCfbDirectory::CChildren::iterator CCfbDirectory::Find(SCfbNode& storage, std::u16string_view name)
{
    const auto [first, last] = storage.children.equal_range(name);
    for (auto it = first; it != last; ++it)
    {
        if (it->first == name)
        {
            return it;
        }
    }
    return first == last ? storage.children.end() : first;
}

HRESULT CCfbDirectory::AllocateSlot(std::uint32_t& index)
{
    if (m_freeSlots.empty())
    {
        if (m_nodes.size() + kEntriesPerSector >= kMaxRegularSector)
        {
            return CCfbError::Set(STG_E_MEDIUMFULL,
                                  "the directory holds as many entries as the format allows");
        }
        const HRESULT hr = m_appendSector(m_chain);
        if (FAILED(hr))
        {
            return hr;
        }
        const auto base = static_cast<std::uint32_t>(m_nodes.size());
        m_nodes.resize(m_nodes.size() + kEntriesPerSector, nullptr);
        m_dirty.push_back(true);
        for (std::uint32_t k = kEntriesPerSector; k-- > 0;)
        {
            m_freeSlots.push_back(base + k);
        }
    }
    index = m_freeSlots.back();
    m_freeSlots.pop_back();
    return S_OK;
}

HRESULT CCfbDirectory::Add(SCfbNode& storage, std::u16string_view name, std::uint8_t type,
                           std::shared_ptr<SCfbNode>& node)
{
    std::uint32_t index = kNoEntry;
    const HRESULT hr = AllocateSlot(index);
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
    m_nodes[index] = node.get();
    MarkDirty(*node);
    storage.children.emplace(node->name, node);
    m_dirtyTrees.insert(&storage);
    return S_OK;
}

void CCfbDirectory::Remove(SCfbNode& storage, CChildren::iterator element,
                           const std::function<void(SCfbNode&)>& release)
{
    // Keeps the subtree alive while it is taken apart; handles keep their nodes after.
    const std::shared_ptr<SCfbNode> top = element->second;
    storage.children.erase(element);
    m_dirtyTrees.insert(&storage);
    std::vector<SCfbNode*> work{top.get()};
    while (!work.empty())
    {
        SCfbNode* node = work.back();
        work.pop_back();
        node->reverted = true;
        if (node->type == SCfbNode::kStream)
        {
            release(*node);
        }
        else
        {
            m_dirtyTrees.erase(node);
            for (auto& child : node->children)
            {
                work.push_back(child.second.get());
            }
        }
        if (node->dirIndex < m_nodes.size())
        {
            MarkDirty(*node);
            m_nodes[node->dirIndex] = nullptr;
            m_freeSlots.push_back(node->dirIndex);
            node->dirIndex = kNoEntry;
        }
        node->parent = nullptr;
    }
}

void CCfbDirectory::Rename(SCfbNode& storage, CChildren::iterator element, std::u16string_view newName)
{
    auto handle = storage.children.extract(element);
    handle.key() = newName;
    handle.mapped()->name = newName;
    MarkDirty(*handle.mapped());
    storage.children.insert(std::move(handle));
    m_dirtyTrees.insert(&storage);
}

void CCfbDirectory::MarkDirty(const SCfbNode& node)
{
    if (node.dirIndex < m_nodes.size())
    {
        m_dirty[node.dirIndex / kEntriesPerSector] = true;
    }
}

// Siblings are stored as a red-black tree. A tree built by halving the sorted list has
// all its empty links on the last two levels, so colouring the nodes of the deepest
// level red (when that level is not full) and all others black meets the rules.
void CCfbDirectory::RebuildTrees()
{
    for (SCfbNode* storage : m_dirtyTrees)
    {
        std::vector<SCfbNode*> nodes;
        nodes.reserve(storage->children.size());
        for (const auto& child : storage->children)
        {
            nodes.push_back(child.second.get());
        }
        std::vector<std::uint32_t> depths(nodes.size(), 0);
        std::uint32_t maxDepth = 0;
        storage->child = BuildBalanced(nodes, depths, 0, nodes.size(), 0, maxDepth);
        const bool full = ((nodes.size() + 1) & nodes.size()) == 0;
        for (std::size_t i = 0; i < nodes.size(); ++i)
        {
            nodes[i]->color = (!full && depths[i] == maxDepth) ? 0 : 1;
            MarkDirty(*nodes[i]);
        }
        MarkDirty(*storage);
    }
    m_dirtyTrees.clear();
}

bool CCfbDirectory::IsDirty() const
{
    return !m_dirtyTrees.empty() || std::find(m_dirty.begin(), m_dirty.end(), true) != m_dirty.end();
}

void CCfbDirectory::ClearDirty()
{
    std::fill(m_dirty.begin(), m_dirty.end(), false);
}

void CCfbDirectory::Serialize(std::size_t index, std::uint8_t* out) const
{
    for (std::uint32_t k = 0; k < kEntriesPerSector; ++k)
    {
        SerializeEntry(static_cast<std::uint32_t>(index * kEntriesPerSector + k), out + k * kEntrySize);
    }
}

void CCfbDirectory::SerializeEntry(std::uint32_t index, std::uint8_t* out) const
{
    std::memset(out, 0, kEntrySize);
    const SCfbNode* node = m_nodes[index];
    if (node == nullptr)
    {
        Put32(out + entry::kLeft, kNoEntry);
        Put32(out + entry::kRight, kNoEntry);
        Put32(out + entry::kChild, kNoEntry);
        return;
    }
    const bool root = node->type == SCfbNode::kRoot;
    const bool stream = node->type == SCfbNode::kStream;
    const std::size_t length = std::min(node->name.size(), CCfbName::kMaxLength);
    for (std::size_t k = 0; k < length; ++k)
    {
        Put16(out + entry::kName + 2 * k, node->name[k]);
    }
    Put16(out + entry::kNameLength, static_cast<std::uint16_t>((length + 1) * 2));
    out[entry::kType] = node->type;
    out[entry::kColor] = root ? 1 : node->color;
    Put32(out + entry::kLeft, root ? kNoEntry : node->left);
    Put32(out + entry::kRight, root ? kNoEntry : node->right);
    Put32(out + entry::kChild, stream ? kNoEntry : node->child);
    if (!stream)
    {
        std::memcpy(out + entry::kClsid, node->clsid.data(), node->clsid.size());
        Put32(out + entry::kStateBits, node->stateBits);
        // The root's creation time stays zero, as the format requires.
        Put64(out + entry::kCreationTime, root ? 0 : node->creationTime);
        Put64(out + entry::kModifiedTime, node->modifiedTime);
    }
    if (stream || root)
    {
        Put32(out + entry::kStartSector, node->chain.empty() ? kEndOfChain : node->chain.front());
        Put64(out + entry::kSize, node->size);
    }
}
