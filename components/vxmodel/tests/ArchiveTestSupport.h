#pragma once

// A scratch folder and registry, a model file opened through the archive, and the thread's error
// information, for the archive's tests.

#include "compat/com/ComApi.h"
#include "compat/com/ComBstr.h"
#include "compat/com/ComPtr.h"
#include "compat/com/IErrorInfo.h"
#include "compat/registry/tests/ScratchRegistry.h"
#include "components/vxmodel/CArchiveModel.h"
#include "components/vxmodel/IArchiveStorages.h"
#include "components/vxmodel/IArchiveStreams.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace archivetest
{
using Bytes = std::vector<std::uint8_t>;

inline std::u16string U16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The description of the thread's error information, taken (cleared), or nothing when none is set.
inline std::optional<std::string> TakeErrorDescription()
{
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
    {
        return std::nullopt;
    }
    CComBSTR description;
    info->GetDescription(&description);
    return BstrToUtf8(description);
}

inline void ClearErrorInfo()
{
    SetErrorInfo(0, nullptr);
}

// What the stream holds, read through its compound-file stream; the position is kept.
inline Bytes StreamBytes(IArchiveStream& stream)
{
    CComPtr<IStream> element;
    EXPECT_EQ(stream.get_Element(&element), S_OK);
    ULONGLONG position = 0;
    EXPECT_EQ(element->Seek(0, STREAM_SEEK_CUR, &position), S_OK);
    STATSTG stat{};
    EXPECT_EQ(element->Stat(&stat, STATFLAG_NONAME), S_OK);
    Bytes bytes(static_cast<std::size_t>(stat.cbSize));
    EXPECT_EQ(element->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG read = 0;
    EXPECT_EQ(element->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    EXPECT_EQ(element->Seek(static_cast<LONGLONG>(position), STREAM_SEEK_SET, nullptr), S_OK);
    return bytes;
}

// The stream's position.
inline ULONGLONG PositionOf(IArchiveStream& stream)
{
    CComPtr<IStream> element;
    EXPECT_EQ(stream.get_Element(&element), S_OK);
    ULONGLONG position = 0;
    EXPECT_EQ(element->Seek(0, STREAM_SEEK_CUR, &position), S_OK);
    return position;
}

inline CComPtr<IArchiveStorage> AddStorage(IArchiveStorage& parent, const char16_t* key)
{
    CComPtr<IArchiveStorages> storages;
    EXPECT_EQ(parent.get_Storages(&storages), S_OK);
    CComPtr<IArchiveStorage> child;
    EXPECT_EQ(storages->get_Add(CComBSTR(key), &child), S_OK);
    return child;
}

inline CComPtr<IArchiveStream> AddStream(IArchiveStorage& parent, const char16_t* key,
                                         const Bytes& bytes = {})
{
    CComPtr<IArchiveStreams> streams;
    EXPECT_EQ(parent.get_Streams(&streams), S_OK);
    CComPtr<IArchiveStream> stream;
    EXPECT_EQ(streams->get_Add(CComBSTR(key), &stream), S_OK);
    if (stream && !bytes.empty())
    {
        EXPECT_EQ(stream->WriteData(bytes.data(), static_cast<LONG>(bytes.size())), S_OK);
        EXPECT_EQ(stream->Seek(0), S_OK);
    }
    return stream;
}

class CArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Error information names the class's ProgID, looked up in the class hive.
        m_registry = std::make_unique<CScratchRegistry>();
        ClearErrorInfo();
    }
    void TearDown() override { ClearErrorInfo(); }

    std::string PathOf(const std::string& name) const { return m_folder / name; }

    static CComPtr<IArchiveModel> NewArchive(const std::u16string& path)
    {
        CComPtr<IArchiveModel> archive;
        EXPECT_EQ(CArchiveModel::CreateInstance(&archive), S_OK);
        EXPECT_EQ(archive->put_FileName(CComBSTR(path.c_str())), S_OK);
        return archive;
    }

    // A new model file and its root storage.
    CComPtr<IArchiveModel> CreateArchive(const std::string& name, CComPtr<IArchiveStorage>& root)
    {
        CComPtr<IArchiveModel> archive = NewArchive(U16(PathOf(name)));
        EXPECT_EQ(archive->Create(vxFileReadWrite), S_OK);
        EXPECT_EQ(archive->get_Root(&root), S_OK);
        return archive;
    }

    // The model file opened and loaded whole.
    CComPtr<IArchiveModel> OpenArchive(const std::string& name, CComPtr<IArchiveStorage>& root)
    {
        CComPtr<IArchiveModel> archive = NewArchive(U16(PathOf(name)));
        EXPECT_EQ(archive->Open(vxFileReadWrite), S_OK);
        EXPECT_EQ(archive->get_Root(&root), S_OK);
        if (root)
        {
            EXPECT_EQ(root->Load(vxFileReadWrite), S_OK);
        }
        return archive;
    }

    CScratchFolder m_folder;
    std::unique_ptr<CScratchRegistry> m_registry;
};
} // namespace archivetest
