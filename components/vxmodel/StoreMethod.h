#pragma once

#include "components/vxmodel/IErrorImpl.h"
#include "components/vxmodel/IModel.h"
#include "components/vxmodel/MethodTrace.h"

// The one shape of every COM method of the store:
//   1. the access gate (gated methods only): Refused(model, level) → return E_NOTIMPL, nothing traced;
//   2. the trace scope with the method's text;
//   3. out-pointer checks, in one of two forms: InvalidPointer (the method's text and the argument's
//      name, ERROR, "Invalid pointer.", vxErrorInvalidPointer without error information) or
//      Fail(*this, E_POINTER) (E_POINTER with the error information of vxErrorInvalidPointer);
//   4. the work; a failing call ends the method with Fail(*this, hr): "ERROR (%d)", then the code
//      translated into the thread's error information, and returned unchanged;
//   5. Run catches every exception: a CError chain, a _com_error or anything else is traced under
//      "VXMODEL FAILURE" and the method returns E_FAIL;
//   6. Allocate runs a step that copies data into memory of its own under the same handlers, and
//      answers vxErrorOutOfMemory instead of E_FAIL when that step throws.
//
//   HRESULT CArchiveModel::get_FileName(BSTR* pbstrFileName)
//   {
//       CMethodTrace trace(this, u"CArchiveModel::get_FileName");
//       return CStoreMethod::Run([&]() -> HRESULT {
//           if (pbstrFileName == nullptr)
//           {
//               return CStoreMethod::InvalidPointer(trace, u"CArchiveModel::get_FileName (pbstrFileName)");
//           }
//           HRESULT hr = CStoreMethod::Allocate([&] { *pbstrFileName = CopyName(); });
//           if (FAILED(hr))
//           {
//               return hr;
//           }
//           trace.LogResult(u"filename = \"%s\"", *pbstrFileName, 1);
//           return S_OK;
//       });
//   }
//
// Element methods gate through their model: if (CStoreMethod::Refused(m_pModel, kVXAccessFull)) ...
class CStoreMethod
{
public:
    // The access gate: true when `model` is set and its AccessLevel(level) answers S_FALSE. A method
    // without a model is never refused.
    static bool Refused(IModel* model, LONG level);

    // Runs `body` (returning HRESULT) and lets no exception out: E_FAIL after the handler's lines.
    template <class Body> static HRESULT Run(Body&& body) noexcept
    {
        try
        {
            return body();
        }
        catch (...)
        {
            return HandleCurrentException(E_FAIL);
        }
    }

    // Runs an allocating step (returning void); S_OK, or vxErrorOutOfMemory after the handler's lines
    // when it throws.
    template <class Body> static HRESULT Allocate(Body&& body) noexcept
    {
        try
        {
            body();
            return S_OK;
        }
        catch (...)
        {
            return HandleCurrentException(vxErrorOutOfMemory);
        }
    }

    // The pointer check's failure, in the method's scope: `text` ("CModel::get_Root (ppRoot)") at level
    // 2, ERROR with vxErrorInvalidPointer, "Invalid pointer." at level 2; returns vxErrorInvalidPointer.
    static HRESULT InvalidPointer(CMethodTrace& trace, const OLECHAR* text);

    // A failing call: ERROR with `hr`, then `hr` through the object's TranslateError.
    template <class I> static HRESULT Fail(IErrorImpl<I>& object, HRESULT hr)
    {
        CMethodTrace error(u"ERROR (%d)", static_cast<int>(hr));
        return object.TranslateError(hr);
    }

    // A store code detected by the method itself: ERROR with `hr`, returned without error information.
    static HRESULT Fail(HRESULT hr);

    // The three handlers, for the exception being handled now; returns `result`. Never throws.
    static HRESULT HandleCurrentException(HRESULT result) noexcept;
};
