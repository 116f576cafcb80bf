#pragma once

// Reads a model file the way the store reads one: open it through the archive, load the whole tree
// of storages and streams, and read every stream through the typed getters. For the fuzz target and
// the damaged-file tests, which must see the store's error codes and never a crash or an allocation
// beyond what the file holds.

#include "compat/com/ComBstr.h"
#include "compat/com/ComPtr.h"
#include "components/vxmodel/CArchiveModel.h"
#include "components/vxmodel/CChildGuidMap.h"
#include "components/vxmodel/CElementPosition.h"
#include "components/vxmodel/CElementProperties.h"
#include "components/vxmodel/CMarkerList.h"
#include "components/vxmodel/IArchiveStorages.h"
#include "components/vxmodel/IArchiveStreams.h"

#include <string>
#include <vector>

struct SModelFileWalk
{
    HRESULT open = E_FAIL; // opening the file
    HRESULT load = E_FAIL; // loading the tree below the root
    int storages = 0;
    int streams = 0;
    int failedReads = 0;        // typed reads that answered a failure (a stream too short, a damaged text)
    int records = 0;            // element records read whole ("Properties", "Position", "Markers", "Guids")
    int failedRecords = 0;      // element records whose reader answered a failure
    std::vector<HRESULT> texts; // per stream, in the walk's order: reading a text at its start
};

namespace ModelFileWalkDetail
{
// Every typed getter over the stream from its start, each until it fails or the stream ends.
inline void ReadStream(IArchiveStream& stream, SModelFileWalk& walk)
{
    if (SUCCEEDED(stream.Seek(0)))
    {
        CComBSTR text;
        walk.texts.push_back(stream.get_BSTR(&text));
    }
    auto readAll = [&](auto read)
    {
        if (FAILED(stream.Seek(0)))
        {
            ++walk.failedReads;
            return;
        }
        // Each successful read moves the position forward; the stream is at most 2 GB.
        for (;;)
        {
            const HRESULT hr = read();
            if (hr != S_OK)
            {
                walk.failedReads += FAILED(hr) ? 1 : 0;
                return;
            }
        }
    };
    readAll(
        [&]
        {
            CComBSTR text;
            return stream.get_BSTR(&text);
        });
    readAll(
        [&]
        {
            LONG values[4];
            return stream.get_Long(4, values);
        });
    readAll(
        [&]
        {
            SHORT values[3];
            return stream.get_Short(3, values);
        });
    readAll(
        [&]
        {
            FLOAT values[16];
            return stream.get_Float(16, values);
        });
    readAll(
        [&]
        {
            DOUBLE values[6];
            return stream.get_Double(6, values);
        });
}

// The element records of one storage, read by the element base's own readers, as opening a model
// reads every element's records.
inline void ReadElementRecords(IArchiveStorage& storage, SModelFileWalk& walk)
{
    CComPtr<IArchiveStreams> streams;
    if (FAILED(storage.get_Streams(&streams)) || streams == nullptr)
    {
        return;
    }
    auto read = [&](const char16_t* name, auto reader)
    {
        CComPtr<IArchiveStream> stream;
        if (streams->get_ItemKey(CComBSTR(name), &stream) != S_OK || stream == nullptr ||
            FAILED(stream->Seek(0)))
        {
            return;
        }
        ++(SUCCEEDED(reader(static_cast<IArchiveStream*>(stream))) ? walk.records : walk.failedRecords);
    };
    read(u"Guids", [](IArchiveStream* stream) { return CChildGuidMap().Read(stream); });
    read(u"Properties", [](IArchiveStream* stream) { return CElementProperties().Serialize(stream, true); });
    read(u"Position", [](IArchiveStream* stream) { return CElementPosition().Read(stream); });
    read(u"Markers", [](IArchiveStream* stream) { return CMarkerList().Read(stream); });
}
} // namespace ModelFileWalkDetail

inline SModelFileWalk WalkModelFile(const std::u16string& path)
{
    SModelFileWalk walk;
    CComPtr<IArchiveModel> archive;
    if (FAILED(CArchiveModel::CreateInstance(&archive)))
    {
        return walk;
    }
    archive->put_FileName(CComBSTR(path.c_str()));
    walk.open = archive->Open(vxFileRead);
    CComPtr<IArchiveStorage> root;
    if (FAILED(walk.open) || FAILED(archive->get_Root(&root)) || root == nullptr)
    {
        return walk;
    }
    walk.load = root->Load(vxFileRead);
    // What loaded is walked even when the load stopped part way.
    std::vector<CComPtr<IArchiveStorage>> pending{root};
    while (!pending.empty())
    {
        CComPtr<IArchiveStorage> storage = pending.back();
        pending.pop_back();
        ++walk.storages;

        ModelFileWalkDetail::ReadElementRecords(*storage, walk);

        CComPtr<IArchiveStreams> streams;
        LONG count = 0;
        if (SUCCEEDED(storage->get_Streams(&streams)) && SUCCEEDED(streams->get_Count(&count)))
        {
            for (LONG at = 0; at < count; ++at)
            {
                CComPtr<IArchiveStream> stream;
                if (streams->get_Item(at, &stream) == S_OK)
                {
                    ++walk.streams;
                    ModelFileWalkDetail::ReadStream(*stream, walk);
                }
            }
        }
        CComPtr<IArchiveStorages> children;
        if (SUCCEEDED(storage->get_Storages(&children)) && SUCCEEDED(children->get_Count(&count)))
        {
            for (LONG at = 0; at < count; ++at)
            {
                CComPtr<IArchiveStorage> child;
                if (children->get_Item(at, &child) == S_OK)
                {
                    pending.push_back(child);
                }
            }
        }
    }
    archive->Close();
    return walk;
}
