#pragma once

#include "device/parts/PicLaserSource.h"

// The laser array of revision 0x200 and later: the boards of CPicLaserSource, with the lasers' own
// temperatures in the status instead of the boards'.
class ORVELLE_API CPicLaserSource_v2 : public CPicLaserSource
{
protected:
    double LaserTemperatureC(const IScanlineHeader& header, std::uint32_t position) const override;
    const char* SourceFile() const override { return "PicLaserSource_v2"; }
};
