#include "components/vxmodel/CElementPosition.h"

#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/StoreMethod.h"
#include "components/vxmodel/VXModelErrors.h"

#include <bit>

#include <cfloat>
#include <cmath>
#include <numbers>

void ScalePlane(const VXPlane& plane, VXPlane& out, float factor)
{
    out = plane;
    out.oi *= factor;
    out.oj *= factor;
    out.ok *= factor;
}

void CElementPosition::Reset()
{
    relative = IdentityPlane();
    dof = {70.0, 70.0, 70.0, std::numbers::pi, std::numbers::pi, std::numbers::pi};
    fixed = false;
    original = IdentityPlane();
    original.ow = 0.0f;
}

bool CElementPosition::IsOriginalRecorded() const
{
    return std::fabs(original.ow - 1.0f) <= 10.0f * FLT_EPSILON;
}

bool CElementPosition::RestoreOriginal()
{
    if (!IsOriginalRecorded())
    {
        return false;
    }
    relative = original;
    return true;
}

HRESULT CElementPosition::Write(IArchiveStream* stream) const
{
    const SHORT fixedValue = fixed ? 1 : 0;
    const auto relativeValues = std::bit_cast<std::array<float, 16>>(relative);
    const auto originalValues = std::bit_cast<std::array<float, 16>>(original);
    HRESULT hr = stream->put_Size(kStreamBytes);
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Float(16, relativeValues.data());
    }
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Double(kDofCount, dof.data());
    }
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Short(1, &fixedValue);
    }
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Float(16, originalValues.data());
    }
    return FAILED(hr) ? CStoreMethod::Fail(hr) : hr;
}

HRESULT CElementPosition::Read(IArchiveStream* stream)
{
    // Each field is read into a scratch copy first, so a field cut short by the stream's end keeps
    // its old value instead of half a new one.
    std::array<float, 16> relativeValues{};
    std::array<double, kDofCount> dofValues{};
    SHORT fixedValue = 0;
    std::array<float, 16> originalValues{};
    HRESULT hr = stream->get_Float(16, relativeValues.data());
    if (SUCCEEDED(hr))
    {
        relative = std::bit_cast<VXPlane>(relativeValues);
        hr = stream->get_Double(kDofCount, dofValues.data());
    }
    if (SUCCEEDED(hr))
    {
        dof = dofValues;
        hr = stream->get_Short(1, &fixedValue);
    }
    if (SUCCEEDED(hr))
    {
        fixed = fixedValue != 0;
        hr = stream->get_Float(16, originalValues.data());
        if (SUCCEEDED(hr))
        {
            original = std::bit_cast<VXPlane>(originalValues);
        }
        else if (hr == vxErrorStreamReadError)
        {
            // The older layout ends after the fixed flag.
            original = relative;
            hr = S_OK;
        }
    }
    return FAILED(hr) ? CStoreMethod::Fail(hr) : hr;
}
