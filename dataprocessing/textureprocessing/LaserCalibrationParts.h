#pragma once

#include "framework/ui_framework/RefPtr.h"

class ILaserLayout;
class ILaserPlane;

// The calibration fills a new plane per laser and a new layout for them each time it reads a
// record. Both are defined beside the classes they create, each with one reference for the caller.
CRefPtr<ILaserPlane> CreateLaserPlane();
CRefPtr<ILaserLayout> CreateLaserLayout();
