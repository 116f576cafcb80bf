#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One sample of a grid text file.
struct SGridTextRecord
{
    std::int32_t column;
    std::int32_t row;
    double x;
    double y;
    double z;
};

// The grid text file a range grid is saved in for later meshing: its width and height, then one
// record of column, row, x, y, z per sample, all as decimal numbers separated by white space. The
// records end at a column of -1, at the end of the data, or at the first text that is no number.
class CGridTextReader
{
public:
    // Grids above this many cells are refused: several times the largest grid a scan makes, and a
    // bound on what a damaged or hostile file can make the reader allocate.
    static constexpr std::int64_t kMaxCells = std::int64_t{1} << 24;

    enum EResult
    {
        eRead,
        eCannotOpen,
        eRefused,
    };

    // The records in file order; failure says what is wrong for every result but eRead.
    static EResult Read(const std::string& path, std::int32_t& width, std::int32_t& height,
                        std::vector<SGridTextRecord>& records, std::string& failure);
    // To the nearest integer, an exact half toward zero; values beyond the 32-bit range are clamped.
    static std::int32_t Round(double value);
};
