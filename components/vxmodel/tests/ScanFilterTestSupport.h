#pragma once

#include "components/vxmodel/CScan.h"
#include "components/vxmodel/tests/ImportExportTestSupport.h"

// A scan in a new model file, the model's events recorded, and a filter record with every stage
// off (the curvature filter included).
class CScanFilterTest : public CModelFolderTest
{
protected:
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        m_model = NewModel("filter.scn");
        CComPtr<IFamily> root;
        ASSERT_EQ(S_OK, m_model->get_Root(&root));
        ASSERT_EQ(S_OK, root->get_AddScan(CComBSTR(u"S1"), &m_scan));
        m_object = dynamic_cast<CScan*>(m_scan.Get());
        ASSERT_NE(nullptr, m_object);
        m_sinkDispatch = MakeSink(&m_sink);
        ASSERT_EQ(S_OK, EventPoint(m_model)->Advise(m_sinkDispatch, &m_cookie));
        m_parms = CScanParms().m_filter;
        m_parms.run_curvature_filter = 0;
    }

    CComPtr<IArchiveStream> Stream(const char16_t* name, bool add)
    {
        CComPtr<IArchiveStorage> storage;
        CComPtr<IArchiveStreams> streams;
        CComPtr<IArchiveStream> stream;
        EXPECT_EQ(S_OK, m_scan->get_Element(&storage));
        EXPECT_EQ(S_OK, storage->get_Streams(&streams));
        if (add)
        {
            EXPECT_EQ(S_OK, streams->get_Add(CComBSTR(name), &stream));
            EXPECT_EQ(S_OK, stream->Seek(0));
        }
        else if (FAILED(streams->get_ItemKey(CComBSTR(name), &stream)))
        {
            return nullptr;
        }
        return stream;
    }

    // The whole content of a stream, or "missing".
    std::string StreamBytes(const char16_t* name)
    {
        CComPtr<IArchiveStream> stream = Stream(name, false);
        if (stream == nullptr || FAILED(stream->Seek(0)))
        {
            return "missing";
        }
        std::string bytes;
        char byte = 0;
        while (stream->ReadData(&byte, 1) == S_OK)
        {
            bytes.push_back(byte);
        }
        return bytes;
    }

    // The events of one kind received, in order.
    std::vector<SReceivedEvent> Events(DISPID dispid)
    {
        std::vector<SReceivedEvent> events;
        for (const SReceivedEvent& event : m_sink->events)
        {
            if (event.dispid == dispid)
            {
                events.push_back(event);
            }
        }
        return events;
    }

    CComPtr<IModel> m_model;
    CComPtr<IScan> m_scan;
    CScan* m_object = nullptr;
    CRecordingSink* m_sink = nullptr;
    CComPtr<IDispatch> m_sinkDispatch;
    DWORD m_cookie = 0;
    VXFilterParms m_parms{};
};
