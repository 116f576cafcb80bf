// Fuzz target of the element records' readers: the "Properties" stream (all three versions), the
// "Guids" stream, the "Markers" stream (both layouts) and the "Position" stream (both lengths), read
// from arbitrary bytes. The first byte picks the reader; the rest is the stream.
// A record that reads whole is written again and read back, and must come back the same.

#include "components/vxmodel/CChildGuidMap.h"
#include "components/vxmodel/CElementPosition.h"
#include "components/vxmodel/CElementProperties.h"
#include "components/vxmodel/CMarkerList.h"
#include "components/vxmodel/tests/MemoryArchiveStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

void ReadMarkers(const std::string& bytes)
{
    CMarkerList list;
    CMemoryArchiveStream stream(bytes);
    if (list.Read(&stream) != S_OK)
    {
        return;
    }
    CMemoryArchiveStream written;
    Check(list.Write(&written) == S_OK);
    Check(written.Bytes().size() ==
          static_cast<std::size_t>(CMarkerList::kHeaderBytes) +
              static_cast<std::size_t>(CMarkerList::kMarkerBytes) * static_cast<std::size_t>(list.Count()));
    CMarkerList back;
    written.Seek(0);
    Check(back.Read(&written) == S_OK);
    Check(back.Count() == list.Count() && back.IdCounter() == list.IdCounter());
    for (LONG pos = 0; pos < list.Count(); ++pos)
    {
        Check(back.At(pos).id == list.At(pos).id && back.At(pos).child_id == list.At(pos).child_id &&
              back.At(pos).item == list.At(pos).item);
    }
}

void ReadPosition(const std::string& bytes)
{
    CElementPosition record;
    CMemoryArchiveStream stream(bytes);
    if (record.Read(&stream) != S_OK)
    {
        return;
    }
    CMemoryArchiveStream written;
    Check(record.Write(&written) == S_OK);
    Check(written.Bytes().size() == static_cast<std::size_t>(CElementPosition::kStreamBytes));
    CElementPosition back;
    written.Seek(0);
    Check(back.Read(&written) == S_OK);
    // Bit for bit, NaN included: positions are read as stored.
    Check(std::memcmp(&back.relative, &record.relative, sizeof(VXPlane)) == 0 &&
          std::memcmp(&back.original, &record.original, sizeof(VXPlane)) == 0 &&
          std::memcmp(back.dof.data(), record.dof.data(), sizeof(double) * back.dof.size()) == 0 &&
          back.fixed == record.fixed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] & 3)
    {
    case 0:
        ReadProperties(bytes);
        break;
    case 1:
        ReadGuids(bytes);
        break;
    case 2:
        ReadMarkers(bytes);
        break;
    default:
        ReadPosition(bytes);
        break;
    }
    return 0;
}
