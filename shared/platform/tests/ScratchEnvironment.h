#pragma once

// Moves every location the platform wrappers use (registry hives, settings, data, documents, the
// all-users folder) into a fresh scratch folder for the life of the object, and puts the
// environment back and removes the folder afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

class CScratchEnvironment
{
public:
    CScratchEnvironment()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && base[0] == '/' ? base : "/tmp") + "/orvelle-platform-XXXXXX";
        if (!mkdtemp(pattern.data()))
        {
            throw std::runtime_error("cannot make a scratch folder");
        }
        m_folder = pattern;
        Set("ORVELLE_REGISTRY_DIR", m_folder + "/registry/user");
        Set("ORVELLE_MACHINE_REGISTRY_DIR", m_folder + "/registry/machine");
        Unset("ORVELLE_MACHINE_REGISTRY_READONLY");
        Set("XDG_CONFIG_HOME", m_folder + "/config");
        Set("XDG_DATA_HOME", m_folder + "/data");
        Set("XDG_DOCUMENTS_DIR", m_folder + "/documents");
        Set("ORVELLE_COMMON_DATA_DIR", m_folder + "/common");
        Unset("ORVELLE_CPUINFO_FILE");
        Unset("ORVELLE_MEMINFO_FILE");
    }
    CScratchEnvironment(const CScratchEnvironment&) = delete;
    CScratchEnvironment& operator=(const CScratchEnvironment&) = delete;
    ~CScratchEnvironment()
    {
        for (const auto& [name, value] : m_saved)
        {
            if (value)
            {
                setenv(name.c_str(), value->c_str(), 1);
            }
            else
            {
                unsetenv(name.c_str());
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    const std::string& Folder() const { return m_folder; }

    // Sets a variable for the life of the scratch environment.
    void Set(const std::string& name, const std::string& value)
    {
        Save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name)
    {
        Save(name);
        unsetenv(name.c_str());
    }

    // Writes a file in the scratch folder and returns its path.
    std::string WriteFile(const std::string& name, const std::string& content) const
    {
        const std::string path = m_folder + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    void Save(const std::string& name)
    {
        if (m_saved.count(name))
        {
            return;
        }
        const char* value = std::getenv(name.c_str());
        m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }

    std::string m_folder;
    std::map<std::string, std::optional<std::string>> m_saved;
};
