#pragma once

// Reads a model file the way the store reads one: open it through the archive, load the whole tree
// of storages and streams, and read every stream through the typed getters; and opens it as a model
// to load, read back and process every scan in it. For the fuzz target and the damaged-file tests,
// which must see the store's error codes and never a crash or an allocation beyond what the file
// holds.

#include "compat/com/ComBstr.h"
#include "compat/com/ComPtr.h"
#include "components/vxmodel/CArchiveModel.h"
#include "components/vxmodel/CChildGuidMap.h"
#include "components/vxmodel/CCorrespondenceList.h"
#include "components/vxmodel/CDataTopology.h"
#include "components/vxmodel/CDepthMatrix.h"
#include "components/vxmodel/CElementPosition.h"
#include "components/vxmodel/CElementProperties.h"
#include "components/vxmodel/CMarkerList.h"
#include "components/vxmodel/CScanCalibration.h"
#include "components/vxmodel/CScanParms.h"
#include "components/vxmodel/CScanTexture.h"
#include "components/vxmodel/CSharedTopology.h"
#include "components/vxmodel/IArchiveStorages.h"
#include "components/vxmodel/IArchiveStreams.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/IScan.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/VXModelAccess.h"

#include <cstddef>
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
    read(u"Parms", [](IArchiveStream* stream) { return CScanParms().Read(stream); });
    read(u"Texture", [](IArchiveStream* stream) { return CScanTexture().Read(stream); });
    read(u"RawDepth", [](IArchiveStream* stream) { return CDepthMatrix().Read(stream); });
    read(u"Depth", [](IArchiveStream* stream) { return CDepthMatrix().Read(stream); });
    read(u"Calibration", [](IArchiveStream* stream) { return CScanCalibration().Read(stream); });
    read(u"Topology", [](IArchiveStream* stream) { return CSharedTopology().ReadTopology(stream); });
    read(u"DuplicateVertices", [](IArchiveStream* stream) { return CCorrespondenceList().Read(stream); });
    read(u"AlignmentCorrespondences",
         [](IArchiveStream* stream) { return CCorrespondenceList().Read(stream); });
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

struct SModelScanWalk
{
    HRESULT open = E_FAIL; // opening the file as a model
    int scans = 0;
    int loaded = 0;   // scans whose stored mesh is held after loading
    int vertices = 0; // the stored meshes' vertex counts
    int samples = 0;  // depth samples read back from all scans
    int filtered = 0; // scans that Filter turned into a mesh
    int failures = 0; // calls on scans that answered a failure
};

namespace ModelFileWalkDetail
{
// What the view, the alignment and the scan engine ask of a scan first: its stored mesh and counts,
// its raw depth, and a new mesh from that depth with the settings stored with it.
inline void ProcessScan(IScan& scan, SModelScanWalk& walk)
{
    ++walk.scans;
    auto note = [&](HRESULT hr)
    {
        walk.failures += FAILED(hr) ? 1 : 0;
        return hr;
    };
    LONG count = 0;
    // S_FALSE: the mesh was held already, reading the scan having loaded it.
    const bool loaded = SUCCEEDED(note(scan.LoadTopology(1)));
    if (SUCCEEDED(note(scan.get_VertexCount(&count))) && loaded && count > 0)
    {
        ++walk.loaded;
        walk.vertices += count;
    }
    note(scan.get_TriangleCount(&count));
    LONG samples = 0;
    // Every sample the scan counts lies in its raw depth, which the file holds.
    if (note(scan.GetDepth(&samples, nullptr)) == S_OK && samples > 0)
    {
        std::vector<VXUVDepth> depth(static_cast<std::size_t>(samples));
        note(scan.GetDepth(&samples, depth.data()));
        walk.samples += samples;
    }
    note(scan.UnloadTopology(0));
    VXFilterParms parms{};
    if (FAILED(note(scan.get_FilterParms(&parms))))
    {
        return;
    }
    parms.auto_trim = 0;
    parms.processing_mode = 0;
    if (note(scan.Filter(&parms)) == S_OK)
    {
        ++walk.filtered;
        note(scan.get_VertexCount(&count));
        // The trim again: the new triangles from the stored filtered depth.
        parms.auto_trim = 1;
        note(scan.Filter(&parms));
    }
    note(scan.UnloadTopology(0));
}
} // namespace ModelFileWalkDetail

// Opens the file as a model does (its working copy takes the writes, the file stays as it was) and
// processes every scan of its tree.
inline SModelScanWalk WalkModelScans(const std::u16string& path)
{
    SModelScanWalk walk;
    CComPtr<IModel> model;
    if (FAILED(CModel::CreateInstance(&model)) || FAILED(model->AccessKey(VXAccessConstant())))
    {
        return walk;
    }
    walk.open = model->Open(CComBSTR(path.c_str()), vxFileReadWrite);
    CComPtr<IFamily> root;
    if (FAILED(walk.open) || FAILED(model->get_Root(&root)) || root == nullptr)
    {
        model->Close();
        return walk;
    }
    std::vector<CComPtr<IFamily>> pending{root};
    while (!pending.empty())
    {
        CComPtr<IFamily> family = pending.back();
        pending.pop_back();
        LONG count = 0;
        if (SUCCEEDED(family->get_ScanCount(&count)))
        {
            for (LONG at = 0; at < count; ++at)
            {
                CComPtr<IScan> scan;
                if (family->get_Scan(at, &scan) == S_OK && scan != nullptr)
                {
                    ModelFileWalkDetail::ProcessScan(*scan, walk);
                }
            }
        }
        if (SUCCEEDED(family->get_FamilyCount(&count)))
        {
            for (LONG at = 0; at < count; ++at)
            {
                CComPtr<IFamily> child;
                if (family->get_Family(at, &child) == S_OK && child != nullptr)
                {
                    pending.push_back(child);
                }
            }
        }
    }
    root.Release();
    model->Close();
    return walk;
}
