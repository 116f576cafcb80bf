// libFuzzer target over the scanline header's readers: whatever the bytes, taking them in ends with
// a header or an error. A header that reads is written again and reads back to the same bytes.

#include "device/ZoranUSB2ScanlineHeader.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The constructor over a device buffer logs its failures and leaves the header empty.
    CRefPtr<CZoranUSB2ScanlineHeader> fromDevice(new CZoranUSB2ScanlineHeader(data, size));

    CRefPtr<CZoranUSB2ScanlineHeader> header(new CZoranUSB2ScanlineHeader());
    try
    {
        header->Deserialize(data, size);
    }
    catch (CError* error)
    {
        delete error;
        return 0;
    }
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;
    CRefPtr<CZoranUSB2ScanlineHeader> again(new CZoranUSB2ScanlineHeader());
    try
    {
        header->SerializeToBuffer(first);
        again->Deserialize(first.data(), first.size());
        again->SerializeToBuffer(second);
    }
    catch (CError* error)
    {
        delete error;
        std::abort(); // what was read must write and read again
    }
    if (first != second)
    {
        std::abort();
    }
    return 0;
}
