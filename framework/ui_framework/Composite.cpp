#include "framework/ui_framework/Composite.h"

#include "shared/platform/PlatformFactory.h"
#include "shared/system/Error.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <string>
#include <utility>

namespace
{
constexpr const char* kFile = "Composite";

// Failures of a node are reported silently and the operation answers with its failure value.
void HandleCaught(int line, const char* message, EComText com, EUnknownText unknown, const char* topic)
{
    CError::HandleAndDelete(WrapCurrentError<CError>(kFile, line, message, com, unknown), eSeveritySilent,
                            topic);
}

CRefPtr<IRefCounted> ReferenceTo(IComposite* node)
{
    // A node that is not reference counted cannot be held, and the check refuses it.
    return CRefPtr<IRefCounted>::FromBorrowed(dynamic_cast<IRefCounted*>(node));
}

constexpr const char* kChildOfItself = "Cannot add an Composite object as a child of itself.";
} // namespace

CComposite::CComposite()
{
    try
    {
        CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetCurrentOrSingleton();
        VALIDATE_POINTER_VX_v2(factory.Get(), 1);
        m_lock = factory->CreateInfiniteLock();
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
    }
    catch (...)
    {
        HandleCaught(__LINE__, "CComposite unable to create it's internal lock.",
                     EComText::AppendAfterTwoBlanks, EUnknownText::Short, "Logic.General");
    }
}

CComposite::~CComposite()
{
    // Nobody else can reach a node that is being destroyed, so its list is taken without the lock.
    try
    {
        std::vector<CChild> children = std::exchange(m_children, {});
        ReleaseInOrder(children);
    }
    catch (...)
    {
        DiscardCurrentError();
    }
}

std::vector<CComposite::CChild> CComposite::TakeChildren()
{
    std::vector<CChild> taken = std::exchange(m_children, {});
    m_count.store(0);
    return taken;
}

void CComposite::ReleaseInOrder(std::vector<CChild>& children)
{
    for (CChild& child : children)
    {
        child.reference.Release();
    }
    children.clear();
}

std::int32_t CComposite::FindPosition(IIdentity* oldIdentity, IComposite* oldNode) const
{
    for (std::size_t position = 0; position < m_children.size(); ++position)
    {
        IComposite* child = m_children[position].node;
        if (oldNode && child == oldNode)
        {
            return static_cast<std::int32_t>(position);
        }
        if (oldIdentity)
        {
            auto* childIdentity = dynamic_cast<IIdentity*>(child);
            if (childIdentity && oldIdentity->IsSameId(childIdentity))
            {
                return static_cast<std::int32_t>(position);
            }
        }
    }
    return -1;
}

std::uint32_t CComposite::GetChildCount()
{
    return m_count.load();
}

HRESULT CComposite::Clear()
{
    try
    {
        std::vector<CChild> released;
        {
            CLocalLock lock(m_lock.get());
            released = TakeChildren();
        }
        ReleaseInOrder(released);
        return S_OK;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Error clearing CComposite object.", EComText::WholeMessage,
                     EUnknownText::Short, "Logic.General");
        return E_FAIL;
    }
}

IComposite* CComposite::GetChild(std::uint32_t position)
{
    try
    {
        CLocalLock lock(m_lock.get());
        return position < m_children.size() ? m_children[position].node : nullptr;
    }
    catch (...)
    {
        const std::string message =
            FormatText("CComposite object unable to get child at index: %d.", static_cast<int>(position));
        HandleCaught(__LINE__, message.c_str(), EComText::AppendAfterTwoBlanks, EUnknownText::Long,
                     "Logic.General");
        return nullptr;
    }
}

std::int32_t CComposite::AddChild(IComposite* child)
{
    try
    {
        if (child == static_cast<IComposite*>(this))
        {
            throw NewError<CError>(nullptr, kFile, __LINE__, "%s", kChildOfItself);
        }
        if (!child)
        {
            std::vector<CChild> released;
            {
                CLocalLock lock(m_lock.get());
                released = TakeChildren();
            }
            ReleaseInOrder(released);
            return 0;
        }
        CChild entry{child, ReferenceTo(child)};
        CLocalLock lock(m_lock.get());
        child->SetParent(this);
        m_children.push_back(std::move(entry));
        const auto count = static_cast<std::int32_t>(m_children.size());
        m_count.store(static_cast<std::uint32_t>(count));
        child->SetIndex(count - 1);
        return count;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Unable to add a child to a CComposite object.", EComText::WholeMessage,
                     EUnknownText::Short, "Dev.Flagged");
        return E_FAIL;
    }
}

IComposite* CComposite::FindChild(IIdentity* identity)
{
    try
    {
        CLocalLock lock(m_lock.get());
        if (!identity)
        {
            return m_children.empty() ? nullptr : m_children.front().node;
        }
        for (const CChild& child : m_children)
        {
            auto* childIdentity = dynamic_cast<IIdentity*>(child.node);
            if (childIdentity && childIdentity->IsSameId(identity))
            {
                return child.node;
            }
        }
        return nullptr;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "CComposite object unable to find a child.", EComText::AppendAfterTwoBlanks,
                     EUnknownText::Short, "Logic.General");
        return nullptr;
    }
}

std::int32_t CComposite::ReplaceChild(IObj* oldChild, IObj* replacement)
{
    try
    {
        auto* oldIdentity = dynamic_cast<IIdentity*>(oldChild);
        auto* oldNode = dynamic_cast<IComposite*>(oldChild);
        IComposite* newNode = nullptr;
        CRefPtr<IRefCounted> newReference;
        if (replacement)
        {
            // Checked before anything changes, so that a refused replacement leaves the list whole.
            newNode = dynamic_cast<IComposite*>(replacement);
            if (!newNode)
            {
                throw NewError<CError>(nullptr, kFile, __LINE__, "%s",
                                       "The replacement of a child is not a CComposite object.");
            }
            if (newNode == static_cast<IComposite*>(this))
            {
                throw NewError<CError>(nullptr, kFile, __LINE__, "%s", kChildOfItself);
            }
            newReference = ReferenceTo(newNode);
        }
        // Declared before the lock so that the old child is given back after the lock is left.
        CRefPtr<IRefCounted> dropped;
        CLocalLock lock(m_lock.get());
        const std::int32_t position = FindPosition(oldIdentity, oldNode);
        if (position < 0)
        {
            return -1;
        }
        auto found = m_children.begin() + position;
        if (newNode)
        {
            newNode->SetParent(this);
            newNode->SetIndex(position);
            found = m_children.insert(found, CChild{newNode, std::move(newReference)}) + 1;
        }
        dropped = std::move(found->reference);
        m_children.erase(found);
        m_count.store(static_cast<std::uint32_t>(m_children.size()));
        return position;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "CComposite class unable to replace a child.", EComText::AppendAfterTwoBlanks,
                     EUnknownText::Short, "Logic.General");
        return -1;
    }
}

void CComposite::SetParent(IComposite* parent)
{
    try
    {
        if (parent == static_cast<IComposite*>(this))
        {
            throw NewError<CError>(nullptr, kFile, __LINE__, "%s",
                                   "Cannot add an Composite object as a parent of itself.");
        }
        CLocalLock lock(m_lock.get());
        m_parent = parent;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "CComposite object unable to set the parent.", EComText::AppendAfterTwoBlanks,
                     EUnknownText::Short, "Logic.General");
    }
}

IComposite* CComposite::GetParent()
{
    try
    {
        CLocalLock lock(m_lock.get());
        return m_parent;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "CComposite object unable to get the parent.", EComText::AppendAfterTwoBlanks,
                     EUnknownText::Short, "Logic.General");
        return nullptr;
    }
}

HRESULT CComposite::ReplaceSelf(IComposite* replacement)
{
    try
    {
        IComposite* parent = nullptr;
        {
            CLocalLock lock(m_lock.get());
            parent = m_parent;
        }
        if (!parent)
        {
            return kCompositeWithoutParent;
        }
        // Without this node's lock: the parent may give back the last reference to this node.
        return parent->ReplaceChild(this, replacement);
    }
    catch (...)
    {
        HandleCaught(__LINE__, "CComposite object unbable to replace itself.", EComText::WholeMessage,
                     EUnknownText::Short, "Logic.General");
        return E_FAIL;
    }
}

HRESULT CComposite::RemoveSelf(bool discardChildren)
{
    try
    {
        IComposite* parent = nullptr;
        IComposite* replacement = nullptr;
        // Keeps the first child alive for the hand-over, whatever happens to this node's list.
        CRefPtr<IRefCounted> replacementReference;
        std::vector<CChild> released;
        {
            CLocalLock lock(m_lock.get());
            if (discardChildren)
            {
                released = TakeChildren();
            }
            else if (!m_children.empty())
            {
                replacement = m_children.front().node;
                replacementReference = m_children.front().reference;
                for (std::size_t position = 1; position < m_children.size(); ++position)
                {
                    if (replacement->AddChild(m_children[position].node) < 0)
                    {
                        // Taking this node out now would leave the rest of its children unreachable.
                        throw NewError<CError>(nullptr, kFile, __LINE__, "%s",
                                               "Unable to hand the children of a CComposite object to its "
                                               "first child.");
                    }
                }
            }
            parent = m_parent;
        }
        ReleaseInOrder(released);
        if (!parent)
        {
            return kCompositeWithoutParent;
        }
        // Without this node's lock: the parent may give back the last reference to this node.
        parent->ReplaceChild(this, replacement);
        return S_OK;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "CComposite object unable to remove itself.", EComText::WholeMessage,
                     EUnknownText::Short, "Logic.General");
        return E_FAIL;
    }
}

std::int32_t CComposite::GetIndex()
{
    try
    {
        CLocalLock lock(m_lock.get());
        return m_index;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "CComposite object unable to get its index.", EComText::AppendAfterTwoBlanks,
                     EUnknownText::Short, "Logic.General");
        return -1;
    }
}

void CComposite::SetIndex(std::int32_t index)
{
    try
    {
        CLocalLock lock(m_lock.get());
        m_index = index;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "CComposite object unable to set its index.", EComText::AppendAfterTwoBlanks,
                     EUnknownText::Short, "Logic.General");
    }
}
