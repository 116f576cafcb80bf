#pragma once

#include <string>

// Points the registry's hives at a fresh scratch folder for the life of the
// object and removes the folder afterwards.
class CScratchRegistry
{
public:
    CScratchRegistry();
    CScratchRegistry(const CScratchRegistry&) = delete;
    CScratchRegistry& operator=(const CScratchRegistry&) = delete;
    ~CScratchRegistry();

    const std::string& Folder() const { return m_folder; }
    std::string UserFolder() const { return m_folder + "/user"; }
    std::string MachineFolder() const { return m_folder + "/machine"; }

private:
    std::string m_folder;
};
