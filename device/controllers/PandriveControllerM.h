#pragma once

#include "device/controllers/PandriveController.h"

// The pan drive controller of the revisions from 0x100 on; it behaves as the first one.
class ORVELLE_API CPandriveControllerM : public CPandriveController
{
public:
    using CPandriveController::CPandriveController;
};
