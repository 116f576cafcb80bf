#pragma once

#include "device/parts/ILightSource.h"

// The diffuse (white) lights that light the object for texture pictures. Their two readings come
// from the scanner's status.
class ORVELLE_API CDiffuseSource : public ILightSource
{
public:
    // Proves that a fresh status arrives; nothing is kept.
    void RefreshSettings() override;
    // Reading A in thousandths.
    double GetReadingMilli() override;
    double GetReading() override;
    double GetAuxReading() override;
};
