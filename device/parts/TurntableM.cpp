#include "device/parts/TurntableM.h"

#include "device/parts/PartGuard.h"

namespace
{
constexpr const char* kFile = "TurnTableM";
}

CTurntableM::CTurntableM()
{
    SetMotorId(kTurnTable1);
}

bool CTurntableM::IsTurntableConnected()
{
    return Guarded(kFile, __LINE__, "Error in method IsTurntableConnected()",
                   [&]
                   { return (PollStatus()->GetMotorStatus(GetMotorId(), 0) & kStatusNotConnected) == 0; });
}
