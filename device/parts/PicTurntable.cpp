#include "device/parts/PicTurntable.h"

CPicTurntable::CPicTurntable()
{
    SetMotorId(kTurnTable1);
}
