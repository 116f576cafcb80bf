#pragma once

// Opens a model file's element tree the way a model opens it: the root family over the file's root
// storage loads every child by the first letter of its name, then every family and scan reads its
// own records. For the fuzz target, which must see the store's error codes and never a crash or an
// allocation beyond what the file holds.

#include "compat/com/ComBstr.h"
#include "compat/com/ComPtr.h"
#include "components/vxmodel/CArchiveModel.h"
#include "components/vxmodel/CFamily.h"
#include "components/vxmodel/IScan.h"

#include <string>
#include <vector>

struct SElementTreeWalk
{
    HRESULT load = E_FAIL; // the root family's load of the tree
    int families = 0;
    int scans = 0;
    int failedReads = 0; // families and scans whose records did not read
};

inline SElementTreeWalk WalkElementTree(const std::u16string& path)
{
    SElementTreeWalk walk;
    CComPtr<IArchiveModel> archive;
    if (FAILED(CArchiveModel::CreateInstance(&archive)))
    {
        return walk;
    }
    archive->put_FileName(CComBSTR(path.c_str()));
    CComPtr<IArchiveStorage> storage;
    if (FAILED(archive->Open(vxFileRead)) || FAILED(archive->get_Root(&storage)) || storage == nullptr)
    {
        return walk;
    }
    {
        CComPtr<IFamily> root;
        if (SUCCEEDED(CFamily::CreateInstance(&root)) && SUCCEEDED(root->put_Element(storage)))
        {
            walk.load = root->Load(vxFileRead, 1);
            // What loaded is read even when the load stopped part way.
            std::vector<CComPtr<IFamily>> pending{root};
            while (!pending.empty())
            {
                CComPtr<IFamily> family = pending.back();
                pending.pop_back();
                ++walk.families;
                walk.failedReads += FAILED(family->Read()) ? 1 : 0;
                LONG count = 0;
                if (SUCCEEDED(family->get_ScanCount(&count)))
                {
                    for (LONG at = 0; at < count; ++at)
                    {
                        CComPtr<IScan> scan;
                        if (family->get_Scan(at, &scan) == S_OK)
                        {
                            ++walk.scans;
                            walk.failedReads += FAILED(scan->Read()) ? 1 : 0;
                        }
                    }
                }
                if (SUCCEEDED(family->get_FamilyCount(&count)))
                {
                    for (LONG at = 0; at < count; ++at)
                    {
                        CComPtr<IFamily> child;
                        if (family->get_Family(at, &child) == S_OK)
                        {
                            pending.push_back(child);
                        }
                    }
                }
            }
        }
    }
    storage.Release();
    archive->Close();
    return walk;
}
