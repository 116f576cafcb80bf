#include "compat/cfb/CfbNode.h"

// A file may nest storages as deep as its directory is long; releasing such a tree
// one destructor inside the other would run out of stack, so the descendants are
// taken apart here one by one.
SCfbNode::~SCfbNode()
{
    std::vector<std::shared_ptr<SCfbNode>> pending;
    for (auto& entry : children)
    {
        pending.push_back(std::move(entry.second));
    }
    children.clear();
    while (!pending.empty())
    {
        std::shared_ptr<SCfbNode> node = std::move(pending.back());
        pending.pop_back();
        // A node that a handle still holds keeps its children; it takes them apart itself later.
        if (node.use_count() == 1)
        {
            for (auto& entry : node->children)
            {
                pending.push_back(std::move(entry.second));
            }
            node->children.clear();
        }
    }
}
