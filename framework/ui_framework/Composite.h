#pragma once

#include "framework/ui_framework/IComposite.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/platform/IPlatformInfiniteLock.h"

#include <atomic>
#include <memory>
#include <vector>

// The complete composite node. The identity and reference count of a node come from the class that
// derives from it (an op is also a CRefIdentifiable); a child must be reference counted.
//
// Failures are handled silently through the error manager and answered with the operation's
// failure value (E_FAIL, null, -1), so a broken tree never ends the caller's work.
//
// Locking: each node has its own re-entrant lock. A node only ever takes a child's lock while
// holding its own (AddChild and ReplaceChild set the new child's parent and index; RemoveSelf
// hands its children to its first child), and never holds its own lock while it calls into its
// parent, so two nodes of one tree cannot wait on each other.
class ORVELLE_API CComposite : public virtual IComposite
{
public:
    CComposite();
    CComposite(const CComposite&) = delete;
    CComposite& operator=(const CComposite&) = delete;
    ~CComposite() override;

    // Lock-free, so that a node can walk its children by position while others change the list.
    std::uint32_t GetChildCount() override;
    HRESULT Clear() override;
    IComposite* GetChild(std::uint32_t position) override;
    std::int32_t AddChild(IComposite* child) override;
    IComposite* FindChild(IIdentity* identity) override;
    // An old child without an id is found by being the same object; a null one is never found.
    std::int32_t ReplaceChild(IObj* oldChild, IObj* replacement) override;
    void SetParent(IComposite* parent) override;
    IComposite* GetParent() override;
    HRESULT ReplaceSelf(IComposite* replacement) override;
    HRESULT RemoveSelf(bool discardChildren) override;
    std::int32_t GetIndex() override;
    void SetIndex(std::int32_t index) override;

private:
    struct CChild
    {
        IComposite* node;
        CRefPtr<IRefCounted> reference;
    };

    // Under the lock: empties the list and hands its entries to the caller, who gives their
    // references back once the lock is released (a child's destruction may reach this node).
    std::vector<CChild> TakeChildren();
    static void ReleaseInOrder(std::vector<CChild>& children);
    // Under the lock: the position of the first child that is the old child or has its id; -1.
    std::int32_t FindPosition(IIdentity* oldIdentity, IComposite* oldNode) const;

    // The parent is not kept alive by its child.
    IComposite* m_parent = nullptr;
    std::int32_t m_index = 0;
    std::vector<CChild> m_children;
    // Mirrors m_children.size(), written under the lock.
    std::atomic<std::uint32_t> m_count{0};
    // Guards m_parent, m_index and m_children; null when it could not be created, and then every
    // operation but GetChildCount fails.
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};
