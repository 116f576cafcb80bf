#pragma once

#include <cstdint>
#include <iosfwd>

class CLaserCalibration;

// The calibration record of revisions 5, 6 and 7 (read) and 6 and 7 (written), field by field and
// little-endian. Every size read from a record is checked against what the record holds.
class CLaserCalibrationRecord
{
public:
    static constexpr std::int32_t kLaserEntrySize = 200;
    static constexpr std::int32_t kFilterSlots = 12;
    static constexpr std::int32_t kFilterSlotSize = 20;
    // Record sizes without the lasers, revision word included.
    static constexpr std::int32_t kRevision7Size = 1204;
    static constexpr std::int32_t kRevision6Size = 761;
    static constexpr std::int32_t kRevision5Size = 704;

    // Resets the calibration, reads one record from the stream's position and returns the bytes
    // consumed; raises on any failure.
    static std::int32_t Read(CLaserCalibration& calibration, std::istream& stream);
    // Revision 6 or 7; the bytes written.
    static std::int32_t Write(CLaserCalibration& calibration, std::ostream& stream, std::int32_t revision);
};
