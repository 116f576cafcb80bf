#include "components/vxmodel/Model.h"

#include "compat/com/ComBstr.h"
#include "compat/com/ComPtr.h"
#include "components/vxmodel/ExportFilter.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/IScan.h"
#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/StoreMethod.h"
#include "shared/system/Error.h"

// Export: a copy of the open model written to another file, whose scans are then filtered again
// with the caller's record; the open model's scans stay as they are.

namespace
{
constexpr const char* kSourceFile = ".\\Model";

// Raises an error of the filter pass when `hr` failed.
void Check(HRESULT hr, int line, const char* message)
{
    if (FAILED(hr))
    {
        throw NewError(nullptr, kSourceFile, line, "%s", message);
    }
}

// Hands a caught failure of the pass to the error manager under `topic`, wrapped with `message`.
void Report(int line, const char* message, const char* topic)
{
    CError* error =
        WrapCurrentError(kSourceFile, line, message, EComText::AppendAfterTwoBlanks, EUnknownText::Short);
    CError::HandleAndDelete(error, 4, topic);
}
} // namespace

VXFilterParms ExportFilterRecord(const VXFilterParms& exportRecord, const VXFilterParms& scanRecord)
{
    VXFilterParms record = exportRecord;
    const auto decimation = static_cast<unsigned short>(record.decimation);
    const bool keepHD = (decimation & kExportKeepHDBit) != 0;
    record.decimation = static_cast<SHORT>(decimation & ~kExportKeepHDBit);
    if (!keepHD && scanRecord.bHDScan != 0 && scanRecord.nLowResScaleU == 1 &&
        scanRecord.nLowResScaleV == 1 && record.decimation == 1)
    {
        record.decimation = 2;
        record.enable_decimate = 1;
    }
    return record;
}

HRESULT CModel::Export(BSTR, float)
{
    return E_NOTIMPL;
}

HRESULT CModel::ExportAs(BSTR bstrFileName, VXFilterParms* pParms)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::ExportAs");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            trace.LogResult(u"Exporting as \"%s\"...", bstrFileName != nullptr ? bstrFileName : u"", 2);
            // A missing record is refused before anything is written.
            if (pParms == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CModel::ExportAs (pParms)");
            }
            CComPtr<IFamily> root = OpenRootFamily();
            if (!root)
            {
                return CStoreMethod::Fail(*this, E_UNEXPECTED);
            }
            HRESULT hr = _Save();
            if (SUCCEEDED(hr))
            {
                hr = _SaveAs(bstrFileName);
            }
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            UnsetDirty();
            LONG valid = 0;
            hr = root->get_IsValid(&valid);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            if (valid == 0)
            {
                trace.WriteLine(u"Invalid root GUID in saved-as model.", 2);
                return CStoreMethod::Fail(vxErrorInvalidGUID);
            }
            trace.LogResult(u"Exported file \"%s\".", bstrFileName != nullptr ? bstrFileName : u"", 2);
            // The file holds the unfiltered copy when the filtering failed: the caller hears of it.
            hr = _ExportAs(bstrFileName, pParms);
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CModel::_ExportAs(BSTR bstrFileName, VXFilterParms* pParms)
{
    CMethodTrace trace(this, u"CModel::_ExportAs");
    CComPtr<IModel> copy;
    HRESULT hr = CreatePrivateModel(this, &copy);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    CComPtr<IFamily> root;
    hr = copy->Open(bstrFileName, vxFileReadWrite);
    if (SUCCEEDED(hr))
    {
        hr = copy->get_Root(&root);
    }
    if (FAILED(hr) || !root)
    {
        copy->Close();
        return E_FAIL;
    }
    HRESULT result = _ExportFilterFamily(root, pParms);
    if (SUCCEEDED(result))
    {
        result = copy->Save();
    }
    const HRESULT closed = copy->Close();
    return FAILED(result) ? result : closed;
}

HRESULT CModel::_ExportFilterFamily(IFamily* family, VXFilterParms* pParms)
{
    try
    {
        if (family == nullptr)
        {
            throw NewError(nullptr, kSourceFile, 1807, "NULL family");
        }
        Check(family->Read(), 1812, "Error reading family");
        HRESULT result = S_OK;
        LONG families = 0;
        family->get_FamilyCount(&families);
        for (LONG i = 0; i < families; ++i)
        {
            CComPtr<IFamily> child;
            if (SUCCEEDED(family->get_Family(i, &child)) && child)
            {
                result |= _ExportFilterFamily(child, pParms);
            }
        }
        LONG scans = 0;
        HRESULT last = family->get_ScanCount(&scans);
        for (LONG i = 0; i < scans; ++i)
        {
            CComPtr<IScan> scan;
            if (FAILED(family->get_Scan(i, &scan)) || !scan)
            {
                continue;
            }
            LONG rfData = 1;
            if (FAILED(scan->get_RFData(&rfData)) || rfData != 0)
            {
                result |= last;
                continue;
            }
            try
            {
                last = scan->Read();
                Check(last, 1847, "Error reading scan");
                last = scan->LoadTopology(0);
                Check(last, 1848, "Error loading topology");
                VXFilterParms own = {};
                scan->get_FilterParms(&own);
                // Each scan starts again from the caller's record.
                VXFilterParms record = ExportFilterRecord(*pParms, own);
                last = scan->Filter(&record);
                Check(last, 1866, "Error filtering with export params");
                last = scan->Write();
                Check(last, 1867, "Error writing scan");
                last = scan->UnloadTopology(1);
                Check(last, 1868, "Error unloading topology");
            }
            catch (...)
            {
                Report(1871, "Error ExportFiltering scan", "VXModel.ExportScanFilter");
                if (SUCCEEDED(last))
                {
                    last = E_FAIL;
                }
            }
            result |= last;
        }
        return result;
    }
    catch (...)
    {
        Report(1880, "Error exporting parent", "VXModel.ExportFilter");
        return E_FAIL;
    }
}
