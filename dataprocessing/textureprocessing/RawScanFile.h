#pragma once

#include "dataprocessing/textureprocessing/ILaserIntersectionData.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One raw scan file: the planes of one edge type of a scan ("<base>_Raising.dat" type 1,
// "<base>_Falling.dat" type 2) between a header and a trailer. Little-endian, no gaps:
//   magic, region U min, U max, V min, V max, scale, version, turntable x, y, z, position, serial
//   value, depth (the 56-byte header), width W, height H, plane count N, the N planes of W × H
//   int32 row after row, then the trailer: full-resolution byte, serial value, laser count L, L
//   active flags, pan multiplier, depth, imaging mode, 15 bytes of serial text (zero-padded),
//   imager info, demosaic options 1 and 2.
// A reader takes a default for every trailer field the file does not hold whole.
class CRawScanFile
{
public:
    static constexpr std::uint32_t kMagic = 789514;
    static constexpr std::uint32_t kVersion = 3;
    static constexpr std::size_t kHeaderSize = 56;
    static constexpr std::size_t kSerialTextSize = 15;

    struct SHeader
    {
        std::uint32_t magic = kMagic;
        std::int32_t uMin = 0;
        std::int32_t uMax = 0;
        std::int32_t vMin = 0;
        std::int32_t vMax = 0;
        std::int32_t scale = 0;
        std::uint32_t version = kVersion;
        std::array<float, 4> turntable = {};
        std::int32_t serialValue = -1;
        double depth = 6.0;
    };

    // Each field is empty when the file ends before it.
    struct STrailer
    {
        std::optional<std::uint8_t> fullResolution;
        std::optional<std::int32_t> serialValue;
        // The laser count announced, and the flags the file held of it.
        std::uint32_t laserCount = 0;
        std::vector<bool> activeLasers;
        std::optional<std::int32_t> panMultiplier;
        std::optional<double> depth;
        std::optional<std::int32_t> imagingMode;
        // Up to the first zero byte of the block; 15 characters when it holds none.
        std::optional<std::string> serialText;
        std::optional<std::int32_t> imagerInfo;
        std::optional<std::uint8_t> option1;
        std::optional<std::uint8_t> option2;

        bool FlagsComplete() const { return activeLasers.size() == laserCount; }
    };

    enum class EReadResult
    {
        Read,
        Missing,  // no file of that name
        BadMagic, // a file, but not a raw scan file
    };

    // The edge name in messages: "Rising" or "Falling".
    explicit CRawScanFile(const char* edge) : m_edge(edge) {}

    // Reads the whole file. Every count is checked against what the file holds before anything is
    // allocated for it; a file that cannot hold its header's planes, or holds more than its trailer,
    // raises CLaserScanDataError.
    EReadResult Read(const std::string& path);
    // Reads at most the header; false when the file is missing or shorter than its magic.
    static bool ReadHeader(const std::string& path, SHeader& header);
    // Writes the file for path to the open descriptor (the caller's temporary file): the header, the size,
    // the first plane count planes, which must each hold width × height values, and the trailer,
    // whose fields must all be set. Raises CLaserScanDataError.
    void Write(int descriptor, const std::string& path, const LaserPositionPlanes& planes) const;

    SHeader m_header;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_planeCount = 0;
    LaserPositionPlanes m_planes;
    STrailer m_trailer;

private:
    const char* m_edge;
};
