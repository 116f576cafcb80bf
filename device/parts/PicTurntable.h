#pragma once

#include "device/parts/Turntable.h"

// The turntable of revisions 1 to 0x101; it behaves as the first one.
class ORVELLE_API CPicTurntable : public CTurntable
{
public:
    CPicTurntable();
};
