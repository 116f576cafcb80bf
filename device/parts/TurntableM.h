#pragma once

#include "device/parts/Turntable.h"

// The turntable of the revisions after 0x101, whose connection shows in the motor status word.
class ORVELLE_API CTurntableM : public CTurntable
{
public:
    CTurntableM();

    bool IsTurntableConnected() override;
};
