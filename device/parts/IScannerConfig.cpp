#include "device/parts/IScannerConfig.h"

void IScannerConfig::EnablePowerManagement(bool)
{
}
