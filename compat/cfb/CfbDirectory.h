#pragma once

#include "compat/cfb/CfbNode.h"
#include "compat/com/HResult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The directory of a compound file: one 128-byte entry per storage and stream, kept
// in memory as a tree of nodes, the slots the entries occupy and the chain of sectors
// that holds them. It reads and writes entries; where sectors come from is the
// caller's business.
class CCfbDirectory
{
public:
    using CChildren = decltype(SCfbNode::children);
    // Appends one regular sector to the directory's chain.
    using CAppendSector = std::function<HRESULT(std::vector<std::uint32_t>& chain)>;
    // Walks the chain of a stream (or, for the root, of the mini stream) into node.chain.
    using CLoadChain = std::function<HRESULT(SCfbNode& node, std::uint32_t start, const std::string& what)>;

    explicit CCfbDirectory(CAppendSector appendSector);

    const std::shared_ptr<SCfbNode>& Root() const { return m_root; }
    const std::vector<std::uint32_t>& Chain() const { return m_chain; }
    void MoveSector(std::size_t index, std::uint32_t sector) { m_chain[index] = sector; }

    // A directory of one sector with only the root in it.
    void InitEmpty(std::uint32_t sector);
    // bytes: the directory's sectors (chain) read from the file. The root's chain is
    // loaded first, then every stream's, in sibling order.
    HRESULT Load(std::vector<std::uint32_t> chain, const std::vector<std::uint8_t>& bytes,
                 const CLoadChain& loadChain);

    // Names compare without case. Foreign files may hold siblings whose names compare
    // equal: then the first with exactly that name, else the first in the order on disk.
    static CChildren::iterator Find(SCfbNode& storage, std::u16string_view name);
    HRESULT Add(SCfbNode& storage, std::u16string_view name, std::uint8_t type,
                std::shared_ptr<SCfbNode>& node);
    // Takes an element and everything below it out of the tree; release gives back
    // each stream's sectors. Handles on the removed nodes report them reverted.
    void Remove(SCfbNode& storage, CChildren::iterator element,
                const std::function<void(SCfbNode&)>& release);
    void Rename(SCfbNode& storage, CChildren::iterator element, std::u16string_view newName);

    void MarkDirty(const SCfbNode& node);
    // Gives every storage whose children changed a fresh balanced sibling tree.
    void RebuildTrees();
    bool IsSectorDirty(std::size_t index) const { return m_dirty[index]; }
    bool IsDirty() const;
    void ClearDirty();
    // One directory sector's bytes as the file should hold them.
    void Serialize(std::size_t index, std::uint8_t* out) const;

private:
    HRESULT AllocateSlot(std::uint32_t& index);
    void SerializeEntry(std::uint32_t index, std::uint8_t* out) const;

    CAppendSector m_appendSector;
    std::vector<std::uint32_t> m_chain;
    std::vector<SCfbNode*> m_nodes; // null for a free slot
    std::vector<bool> m_dirty;
    std::vector<std::uint32_t> m_freeSlots; // lowest last, handed out first
    std::set<SCfbNode*> m_dirtyTrees;
    std::shared_ptr<SCfbNode> m_root;
};
