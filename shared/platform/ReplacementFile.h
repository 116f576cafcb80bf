#pragma once

#include <string>

// The new version of a file, written to a temporary file in the target's folder and renamed over
// the target only once it is complete and on disk. Until then the target keeps its old contents,
// so a failed or interrupted write never leaves a half-written file in its place. A replacement
// that is neither committed nor discarded is discarded by the destructor.
class CReplacementFile
{
public:
    // target: a normalized path (see NativePath).
    explicit CReplacementFile(std::string target);
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;
    ~CReplacementFile();

    // Creates the temporary file, open for writing (and reading when readable is set), with the
    // target's permissions when it exists. Returns 0 or the errno value of the failure.
    int Create(bool readable = false);
    int GetDescriptor() const { return m_descriptor; }
    const std::string& GetTarget() const { return m_target; }

    // Flushes and closes the temporary file and renames it over the target. With replaceExisting
    // unset an existing target is left alone and EEXIST returned. Returns 0 or the errno value; on
    // failure the temporary file is removed.
    int Commit(bool replaceExisting = true);
    // Closes and removes the temporary file; the target is untouched.
    void Discard() noexcept;

    // Flushes the folder that holds the path, so that a rename or a new entry there is on disk.
    static void SyncFolderOf(const std::string& path);

private:
    std::string m_target;
    std::string m_temporary;
    int m_descriptor = -1;
};
