#pragma once

#include "compat/com/ComMap.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/ComPtr.h"
#include "compat/com/IConnectionPoint.h"
#include "compat/com/IDispatch.h"
#include "components/vxmodel/IModel.h"
#include "components/vxmodel/IModelElement.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CModel;

// One event as a sink received it: its DISPID and its arguments in declaration order, as text ("null"
// for a null BSTR).
struct SReceivedEvent
{
    DISPID dispid = 0;
    std::vector<std::string> arguments;
};

// An _IModelEvents sink that records what it receives. `log`, when set, collects "<name>:<dispid>" from
// every sink that shares it, in call order; `during` runs inside each call; `answer` is written into
// the result variant when it is not 0.
class CRecordingSink : public CComObjectRoot, public IDispatch
{
public:
    using ComMap = CComMap<ComEntry<IDispatch>, ComEntryIid<&DIID__IModelEvents, IDispatch>>;

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override;

    // The texts of the OnLog events received.
    std::vector<std::string> Lines();

    std::string name;
    std::shared_ptr<std::vector<std::string>> log;
    std::function<void(DISPID)> during;
    LONG answer = 0;
    HRESULT invokeResult = S_OK;
    std::mutex lock;
    std::vector<SReceivedEvent> events;
};

// A new recording sink with one reference, and its object.
CComPtr<IDispatch> MakeSink(CRecordingSink** sink, std::string name = {},
                            std::shared_ptr<std::vector<std::string>> log = nullptr);

// A new Model object with one reference.
CComPtr<IModel> MakeModel();
CModel* ModelObject(IModel* model);

// The model's connection point for _IModelEvents.
CComPtr<IConnectionPoint> EventPoint(IModel* model);

// Writes `bytes` as the whole of the element's stream `name`, made when absent.
HRESULT PutElementStream(IModelElement* element, const char16_t* name, const std::string& bytes);
