#include "device/Device.h"

CDevice::CDevice() = default;

CDevice::~CDevice() = default;

void CDevice::SetSerialNumber(const char* text)
{
    m_serialNumber = text;
}
