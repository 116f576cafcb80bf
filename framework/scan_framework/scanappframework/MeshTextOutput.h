#pragma once

#include "shared/platform/ReplacementFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// One text file written by the mesh writers. The bytes go to a temporary file beside the target and
// replace the target only on Commit, so a failed, full or stopped write leaves the last good file in
// place. Line ends are CR LF, as the files have always been written. Numbers are formatted the way
// the C library and the standard streams format them, without their per-call cost.
class CMeshTextOutput
{
public:
    explicit CMeshTextOutput(std::string target);
    CMeshTextOutput(const CMeshTextOutput&) = delete;
    CMeshTextOutput& operator=(const CMeshTextOutput&) = delete;
    ~CMeshTextOutput();

    // Creates the temporary file; false (and the reason in GetFailure) when it cannot.
    bool Open();
    void Text(std::string_view text);
    // "\r\n".
    void NewLine();
    // printf "%f": fixed, six decimals.
    void Fixed(double value);
    // The stream default (printf "%g"): six significant digits.
    void General(double value);
    void Integer(std::int64_t value);
    // Writes the buffered bytes to the temporary file; a failure shows in HasFailed.
    void Flush();
    // Writes the buffered bytes, renames the temporary file over the target; false on failure.
    bool Commit();
    // Drops the temporary file; the target keeps what it held.
    void Discard();

    bool HasFailed() const { return m_error != 0; }
    // The target and the system's reason for the first failure; empty while nothing failed.
    std::string GetFailure() const;
    const std::string& GetTarget() const { return m_file.GetTarget(); }

private:
    // Room for the longest single piece a caller formats at once.
    static constexpr std::size_t kReserve = 512;
    static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

    char* Room(std::size_t bytes);

    CReplacementFile m_file;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
    int m_error = 0;
    bool m_open = false;
};
