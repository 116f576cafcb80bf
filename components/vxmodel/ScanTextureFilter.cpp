#include "components/vxmodel/CModelUpdateScope.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/VXModelErrors.h"

#include "compat/com/Bstr.h"
#include "compat/com/ComBstr.h"
#include "shared/platform/NativePath.h"

#include <fstream>
#include <string>

// The scan's texture image from its raw texture capture. Every step is told through the model's log.

namespace
{
void Log(IModel* model, const std::string& line)
{
    if (model != nullptr)
    {
        CComBSTR text = CComBSTR::FromUtf8(line);
        model->FireLog(text);
    }
}
} // namespace

HRESULT CScan::FilterTexture(const VXFilterParms&, const std::u16string& rawTexturePath,
                             const std::u16string&)
{
    CMethodTrace trace(this, u"CScan::FilterTexture");
    IModel* model = Model();
    Log(model, "FilterTexture Status: Start filtering...");
    const CModelUpdateScope<CScan> scope(this, vxUpdateTexture, vxScan, EventsEnabled());
    if (rawTexturePath.empty())
    {
        Log(model, "Texture Filename is empty in FilterTexture()");
        return vxErrorInvalidName;
    }

    // A name stored by the Windows suite may differ in case from the file on disk.
    const std::string rawPath = NativePath::ResolveCase(Utf16ToUtf8(rawTexturePath).c_str());
    Log(model, "FilterTexture Status: Reading [" + rawPath + "].");
    std::ifstream raw(rawPath, std::ios::binary);
    if (!raw || raw.peek() == std::ifstream::traits_type::eof())
    {
        Log(model, "Could not read RAW Texture File [" + rawPath + "] in FilterTexture()");
        return vxErrorFileNotFound;
    }

    // The raw frame reader of the imaging layer is not there yet: no RGB image can be made, and the
    // texture file is left as it is.
    Log(model, "FilterTexture Status: Creating RGB image.");
    Log(model, "Could not create RGB image from RAW data in FilterTexture()");
    return vxErrorUnexpected;
}
