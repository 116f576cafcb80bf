#pragma once

#include "compat/cfb/IStream.h"
#include "compat/com/ComBstr.h"
#include "compat/com/ComObject.h"
#include "components/vxmodel/CArchiveModel.h"
#include "components/vxmodel/IArchiveStorages.h"
#include "components/vxmodel/IArchiveStreams.h"
#include "components/vxmodel/IMarkerReferences.h"
#include "components/vxmodel/VXModelAccess.h"
#include "components/vxmodel/tests/ModelTestSupport.h"
#include "components/vxmodel/tests/TestElement.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// A family as its children's markers and positions see it: it numbers any GUID text it is given and
// records what its marker-removal hook was called with. The tests use
// it for any element whose records they look into.
class CDataTestFamily : public CTestFamily
{
public:
    HRESULT get_ChildID(BSTR bstrGUID, LONG* pID) override
    {
        const std::u16string guid = bstrGUID == nullptr ? std::u16string() : std::u16string(bstrGUID);
        std::size_t index = 0;
        while (index < m_children.size() && m_children[index] != guid)
        {
            ++index;
        }
        if (index == m_children.size())
        {
            m_children.push_back(guid);
        }
        *pID = static_cast<LONG>(index + 1);
        return S_OK;
    }
    HRESULT _doRemoveMarkerEx(LONG childId, LONG markerId) override
    {
        removedMarkers.emplace_back(childId, markerId);
        return S_OK;
    }

    CElementPosition& PositionRecord() { return m_position; }

    std::vector<std::pair<LONG, LONG>> removedMarkers;

private:
    std::vector<std::u16string> m_children;
};

// A model file in a scratch folder with a model object (units per inch 1, access key given) whose
// elements each get a storage of their own under the root.
class CElementFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CArchiveModel::CreateInstance(&m_archive), S_OK);
        CComBSTR name(Utf8ToUtf16(m_folder / "elements.scn").c_str());
        ASSERT_EQ(m_archive->put_FileName(name), S_OK);
        ASSERT_EQ(m_archive->Create(vxFileReadWrite), S_OK);
        ASSERT_EQ(m_archive->get_Root(&m_root), S_OK);
        m_model = MakeModel();
        ASSERT_EQ(m_model->AccessKey(VXAccessConstant()), S_OK);
    }

    void TearDown() override
    {
        m_storageHolders.clear();
        m_root.Release();
        m_archive->Close();
    }

    // A new element of class T in the model, with a storage named `key`, and its object.
    template <class T = CTestElement> CComPtr<IModelElement> NewElement(const char* key, T** object = nullptr)
    {
        CComObject<T>* test = nullptr;
        EXPECT_EQ(CComObject<T>::CreateInstance(&test), S_OK);
        CComPtr<IModelElement> element(test);
        test->put_Model(m_model);
        test->put_Element(Storage(key));
        m_storageHolders.push_back(element);
        if (object != nullptr)
        {
            *object = test;
        }
        return element;
    }

    // The storage `key` under the root, added when it is not there.
    CComPtr<IArchiveStorage> Storage(const char* key)
    {
        CComPtr<IArchiveStorages> storages;
        EXPECT_EQ(m_root->get_Storages(&storages), S_OK);
        CComBSTR name(Utf8ToUtf16(key).c_str());
        CComPtr<IArchiveStorage> storage;
        storages->get_ItemKey(name, &storage);
        if (!storage)
        {
            EXPECT_EQ(storages->get_Add(name, &storage), S_OK);
        }
        return storage;
    }

    // The bytes of the stream `name` of the storage `key`; empty when there is no such stream.
    std::string StreamBytes(const char* key, const OLECHAR* name)
    {
        CComPtr<IArchiveStreams> streams;
        EXPECT_EQ(Storage(key)->get_Streams(&streams), S_OK);
        CComPtr<IArchiveStream> stream;
        if (FAILED(streams->get_ItemKey(CComBSTR(name), &stream)) || !stream)
        {
            return {};
        }
        CComPtr<IStream> raw;
        EXPECT_EQ(stream->get_Element(&raw), S_OK);
        STATSTG stat{};
        EXPECT_EQ(raw->Stat(&stat, STATFLAG_NONAME), S_OK);
        std::string bytes(static_cast<std::size_t>(stat.cbSize), '\0');
        EXPECT_EQ(stream->Seek(0), S_OK);
        EXPECT_EQ(stream->ReadData(bytes.data(), static_cast<LONG>(bytes.size())), S_OK);
        return bytes;
    }

    LONG Dirty()
    {
        LONG dirty = 0;
        EXPECT_EQ(m_model->get_Dirty(&dirty), S_OK);
        return dirty;
    }

    CScratchFolder m_folder;
    CComPtr<IArchiveModel> m_archive;
    CComPtr<IArchiveStorage> m_root;
    CComPtr<IModel> m_model;
    std::vector<CComPtr<IModelElement>> m_storageHolders;
};

// Makes `child` a child of `family`.
inline void Adopt(IModelElement* family, IModelElement* child)
{
    CComPtr<IFamily> parent;
    ASSERT_EQ(family->QueryInterface(&parent), S_OK);
    ASSERT_EQ(child->put_Parent(parent), S_OK);
}
