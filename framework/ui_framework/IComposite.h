#pragma once

#include "compat/Export.h"
#include "compat/com/HResult.h"
#include "framework/ui_framework/IIdentity.h"

#include <cstdint>

// Returned by ReplaceSelf and RemoveSelf when the node has no parent to act on.
constexpr HRESULT kCompositeWithoutParent = MakeHResult(0x8000422Au);

// One node of a tree of framework objects (ops, states, widgets): an ordered list of children, each
// held with one reference, and a parent held without one. Children are told apart by their ids.
class ORVELLE_API IComposite : public virtual IObj
{
public:
    virtual std::uint32_t GetChildCount() = 0;
    // Gives back every child's reference; the children keep their parent pointers.
    virtual HRESULT Clear() = 0;
    // No new reference; null past the end.
    virtual IComposite* GetChild(std::uint32_t position) = 0;
    // Returns the new child count, or a negative status. A null child removes every child and
    // returns 0. A child added twice is listed twice.
    virtual std::int32_t AddChild(IComposite* child) = 0;
    // The first child with the same id (no new reference); a null identity finds the first child.
    virtual IComposite* FindChild(IIdentity* identity) = 0;
    // Puts the replacement (null: nothing) in place of the first child with the old child's id and
    // gives back that child's reference. Returns its position, or -1 when there is none.
    virtual std::int32_t ReplaceChild(IObj* oldChild, IObj* replacement) = 0;
    virtual void SetParent(IComposite* parent) = 0;
    // No new reference.
    virtual IComposite* GetParent() = 0;
    // ReplaceChild on the parent with this node; kCompositeWithoutParent without one.
    virtual HRESULT ReplaceSelf(IComposite* replacement) = 0;
    // Takes this node out of its parent. Unless the children are discarded, the first child takes
    // the node's place and the others become its children.
    virtual HRESULT RemoveSelf(bool discardChildren) = 0;
    // The position the node was given when it was added; not renumbered when siblings go.
    virtual std::int32_t GetIndex() = 0;
    virtual void SetIndex(std::int32_t index) = 0;
};
