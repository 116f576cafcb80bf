// Fuzz target of the element records' readers: the "Properties" stream (all three versions) and the
// "Guids" stream, read from arbitrary bytes. The first byte picks the reader; the rest is the stream.
// A record that reads whole is written again and read back, and must come back the same.

#include "components/vxmodel/CChildGuidMap.h"
#include "components/vxmodel/CElementProperties.h"
#include "components/vxmodel/tests/MemoryArchiveStream.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

void Check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

void ReadProperties(const std::string& bytes)
{
    CElementProperties record;
    CMemoryArchiveStream stream(bytes);
    if (record.Serialize(&stream, true) != S_OK)
    {
        return;
    }
    CMemoryArchiveStream written;
    Check(record.Serialize(&written, false) == S_OK);
    Check(written.Bytes().size() == static_cast<std::size_t>(CElementProperties::kVersion2Bytes));
    CElementProperties back;
    written.Seek(0);
    Check(back.Serialize(&written, true) == S_OK);
    Check(back.state == record.state && back.guid == record.guid && back.major == record.major &&
          back.vertexCount == record.vertexCount && back.encryptionValue2 == record.encryptionValue2);
}

void ReadGuids(const std::string& bytes)
{
    CChildGuidMap map;
    CMemoryArchiveStream stream(bytes);
    if (map.Read(&stream) != S_OK)
    {
        return;
    }
    CMemoryArchiveStream written;
    Check(map.Write(&written) == S_OK);
    CChildGuidMap back;
    written.Seek(0);
    Check(back.Read(&written) == S_OK);
    Check(back.Entries().size() == map.Entries().size() && back.NextChildId() == map.NextChildId());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0)
    {
        ReadProperties(bytes);
    }
    else
    {
        ReadGuids(bytes);
    }
    return 0;
}
