#pragma once

#include "framework/scan_framework/scanappframework/MeshTextBuffer.h"
#include "shared/platform/ReplacementFile.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// One text file written by the mesh writers. The bytes go to a temporary file beside the target and
// replace the target only on Commit, so a failed, full or stopped write leaves the last good file in
// place. Writing before Open, or after a failure, goes nowhere.
class CMeshTextOutput : public CMeshTextBuffer
{
public:
    // Formats lines first to end - 1 into the buffer.
    using LineFormatter = std::function<void(std::size_t first, std::size_t end, CMeshTextBuffer& buffer)>;

    explicit CMeshTextOutput(std::string target);
    ~CMeshTextOutput() override;

    // Creates the temporary file; false (and the reason in GetFailure) when it cannot.
    bool Open();
    // The lines 0 to count - 1, formatted in blocks on all cores and written in order. Before each
    // block, stopped is asked whether to go on; false when it said stop.
    bool Lines(std::size_t count, const LineFormatter& format, const std::function<bool()>& stopped);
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
    void Overflow(std::size_t bytes) override;
    void WriteOut(std::string_view bytes);

    CReplacementFile m_file;
    int m_error = 0;
    bool m_open = false;
};
