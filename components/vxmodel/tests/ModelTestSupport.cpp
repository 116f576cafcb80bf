#include "components/vxmodel/tests/ModelTestSupport.h"

#include "compat/com/Bstr.h"
#include "compat/com/ComBstr.h"
#include "compat/com/ComObject.h"
#include "components/vxmodel/IArchiveStorage.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/IArchiveStreams.h"
#include "components/vxmodel/Model.h"

#include <gtest/gtest.h>

namespace
{
std::string ArgumentText(const VARIANT& value)
{
    switch (value.vt)
    {
    case VT_BSTR:
        return value.bstrVal == nullptr ? "null" : BstrToUtf8(value.bstrVal);
    case VT_I4:
        return std::to_string(value.lVal);
    case VT_R4:
        return std::to_string(value.fltVal);
    default:
        return "vt" + std::to_string(value.vt);
    }
}
} // namespace

HRESULT CRecordingSink::GetTypeInfoCount(UINT* count)
{
    *count = 0;
    return S_OK;
}

HRESULT CRecordingSink::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO*, UINT*)
{
    SReceivedEvent event;
    event.dispid = member;
    if (params != nullptr)
    {
        for (UINT i = params->cArgs; i > 0; --i)
        {
            event.arguments.push_back(ArgumentText(params->rgvarg[i - 1]));
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(event);
    }
    if (log)
    {
        log->push_back(name + ":" + std::to_string(member));
    }
    if (during)
    {
        during(member);
    }
    if (answer != 0 && result != nullptr)
    {
        result->vt = VT_I4;
        result->lVal = answer;
    }
    return invokeResult;
}

std::vector<std::string> CRecordingSink::Lines()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> lines;
    for (const SReceivedEvent& event : events)
    {
        if (event.dispid == kDispidOnLog && event.arguments.size() == 1)
        {
            lines.push_back(event.arguments[0]);
        }
    }
    return lines;
}

CComPtr<IDispatch> MakeSink(CRecordingSink** sink, std::string name,
                            std::shared_ptr<std::vector<std::string>> log)
{
    CComObject<CRecordingSink>* object = nullptr;
    EXPECT_EQ(S_OK, CComObject<CRecordingSink>::CreateInstance(&object));
    object->name = std::move(name);
    object->log = std::move(log);
    if (sink != nullptr)
    {
        *sink = object;
    }
    return CComPtr<IDispatch>(object);
}

CComPtr<IModel> MakeModel()
{
    CComPtr<IModel> model;
    EXPECT_EQ(S_OK, CModel::CreateInstance(&model));
    return model;
}

CModel* ModelObject(IModel* model)
{
    return static_cast<CModel*>(model);
}

CComPtr<IConnectionPoint> EventPoint(IModel* model)
{
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(S_OK, model->QueryInterface(&container));
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, container->FindConnectionPoint(DIID__IModelEvents, &point));
    return point;
}

HRESULT PutElementStream(IModelElement* element, const char16_t* name, const std::string& bytes)
{
    CComPtr<IArchiveStorage> storage;
    CComPtr<IArchiveStreams> streams;
    CComPtr<IArchiveStream> stream;
    HRESULT hr = element->get_Element(&storage);
    hr = SUCCEEDED(hr) ? storage->get_Streams(&streams) : hr;
    hr = SUCCEEDED(hr) ? streams->get_Add(CComBSTR(name), &stream) : hr;
    hr = SUCCEEDED(hr) ? stream->Seek(0) : hr;
    hr = SUCCEEDED(hr) ? stream->put_Size(static_cast<LONG>(bytes.size())) : hr;
    return SUCCEEDED(hr) ? stream->WriteData(bytes.data(), static_cast<LONG>(bytes.size())) : hr;
}
