#pragma once

#include "compat/com/Bstr.h"
#include "compat/com/ComBstr.h"
#include "compat/com/ComPtr.h"
#include "compat/registry/tests/ScratchRegistry.h"
#include "components/vxmodel/IArchiveStorage.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/IArchiveStreams.h"
#include "components/vxmodel/ICurve.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/IGeometry.h"
#include "components/vxmodel/IModel.h"
#include "components/vxmodel/IScan.h"
#include "components/vxmodel/ISurface.h"
#include "components/vxmodel/VXModelAccess.h"
#include "components/vxmodel/tests/ModelTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

// A scratch folder and models with the full access level, made in it.
class CModelFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_registry = std::make_unique<CScratchRegistry>();
        m_folder =
            std::filesystem::temp_directory_path() /
            ("vxmodel-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
             std::to_string(::getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string Path(const std::string& name) const { return (m_folder / name).string(); }

    // A keyed model, with `name` created in the folder when it is not empty.
    static CComPtr<IModel> KeyedModel()
    {
        CComPtr<IModel> model = MakeModel();
        EXPECT_EQ(S_OK, model->AccessKey(VXAccessConstant()));
        return model;
    }
    CComPtr<IModel> NewModel(const std::string& name)
    {
        CComPtr<IModel> model = KeyedModel();
        EXPECT_EQ(S_OK, model->Create(CComBSTR::FromUtf8(Path(name)), vxFileReadWrite));
        return model;
    }
    CComPtr<IModel> OpenModel(const std::string& name)
    {
        CComPtr<IModel> model = KeyedModel();
        EXPECT_EQ(S_OK, model->Open(CComBSTR::FromUtf8(Path(name)), vxFileReadWrite));
        return model;
    }

    static CComPtr<IFamily> Root(IModel* model)
    {
        CComPtr<IFamily> root;
        EXPECT_EQ(S_OK, model->get_Root(&root));
        return root;
    }
    static CComPtr<IFamily> AddFamily(IFamily* parent, const char16_t* key)
    {
        CComPtr<IFamily> family;
        EXPECT_EQ(S_OK, parent->get_AddFamily(CComBSTR(key), &family));
        return family;
    }
    static CComPtr<IScan> AddScan(IFamily* parent, const char16_t* key)
    {
        CComPtr<IScan> scan;
        EXPECT_EQ(S_OK, parent->get_AddScan(CComBSTR(key), &scan));
        return scan;
    }
    static CComPtr<IGeometry> Geometry(IFamily* family)
    {
        CComPtr<IGeometry> geometry;
        EXPECT_EQ(S_OK, family->get_Geometry(&geometry));
        return geometry;
    }
    template <class I> static std::u16string Guid(I* element)
    {
        CComBSTR guid;
        EXPECT_EQ(S_OK, element->get_GUID(&guid));
        return std::u16string(guid != nullptr ? guid : u"", guid.Length());
    }
    template <class I> static std::u16string Name(I* element)
    {
        CComBSTR name;
        EXPECT_EQ(S_OK, element->get_Name(&name));
        return std::u16string(name != nullptr ? name : u"", name.Length());
    }

    // Adds a stream of `bytes` bytes to the element's storage: bulk that element operations carry along.
    template <class I> static void AddBlob(I* element, LONG bytes)
    {
        CComPtr<IArchiveStorage> storage;
        ASSERT_EQ(S_OK, element->get_Element(&storage));
        CComPtr<IArchiveStreams> streams;
        ASSERT_EQ(S_OK, storage->get_Streams(&streams));
        CComPtr<IArchiveStream> stream;
        ASSERT_EQ(S_OK, streams->get_Add(CComBSTR(u"Blob"), &stream));
        const std::string data(static_cast<std::size_t>(bytes), 'b');
        ASSERT_EQ(S_OK, stream->WriteData(data.data(), bytes));
    }

    std::unique_ptr<CScratchRegistry> m_registry;
    std::filesystem::path m_folder;
};
