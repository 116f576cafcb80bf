#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

#include <string>
#include <vector>

class IArchiveStream;

// A family's short ids for its children's GUIDs, stored in its "Guids" stream. Ids are 1, 2, 3 ... in
// the order the GUIDs are first asked for and are never reused: removing a child keeps its entry.
class CChildGuidMap
{
public:
    struct SEntry
    {
        LONG childId = 0;
        std::string guid;
    };

    static constexpr LONG kHeaderBytes = 8;
    static constexpr LONG kEntryBytes = 40;
    static constexpr LONG kGuidBytes = 36;

    // The position of the entry with that GUID or id, or -1.
    LONG FindGUID(const std::string& guid) const;
    LONG FindID(LONG childId) const;
    // The GUID of an id; "undefined guid" and false for an unknown id.
    bool GetGUID(LONG childId, std::string& guid) const;
    // The id of a GUID; an unknown GUID gets the next id and is appended, and `added` is set.
    LONG GetOrAddID(const std::string& guid, bool& added);
    // Gives the entry holding `oldGuid` the text `newGuid`, keeping its id; false when there is none.
    bool ReplaceGUID(const std::string& oldGuid, const std::string& newGuid);
    // Removes every entry; the next id stays.
    void Clear() { m_entries.clear(); }

    // Sets the stream's size, then writes the entry count, the next id and each entry (id, then the
    // GUID in 36 bytes).
    HRESULT Write(IArchiveStream* stream) const;
    // Reads what Write wrote, replacing the entries in order. Entries are taken one by one as the
    // stream holds them, so a count larger than the stream costs no memory; a negative count gives
    // vxErrorUnsupportedFile, a stream that ends early its read error (entries read until then are in
    // place). The next id is raised past every id read, so no id of the file is handed out again.
    HRESULT Read(IArchiveStream* stream);

    LONG NextChildId() const { return m_nextChildId; }
    const std::vector<SEntry>& Entries() const { return m_entries; }

private:
    LONG m_leading = 0;
    LONG m_nextChildId = 0;
    std::vector<SEntry> m_entries;
};
