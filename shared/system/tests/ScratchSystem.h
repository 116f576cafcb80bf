#pragma once

// A real, initialised object registry whose files all lie in a fresh scratch folder: the registry
// hives, the log folder (path 2) and the current directory's disk. Handled errors go to a recording
// observer. For tests of the dashboard and the activity log.

#include "framework/ui_framework/RefPtr.h"
#include "shared/platform/IPathManager.h"
#include "shared/platform/Win32Registry.h"
#include "shared/system/IErrorManager.h"
#include "shared/system/System.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/tests/TestRegistry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

class CScratchSystem
{
public:
    CScratchSystem()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/orvelle-logs-XXXXXX";
        if (!::mkdtemp(pattern.data()))
        {
            throw std::runtime_error("cannot make a scratch folder");
        }
        m_folder = pattern;
        ::setenv("ORVELLE_REGISTRY_DIR", (m_folder + "/registry/user").c_str(), 1);
        ::setenv("ORVELLE_MACHINE_REGISTRY_DIR", (m_folder + "/registry/machine").c_str(), 1);
        ::unsetenv("ORVELLE_MACHINE_REGISTRY_READONLY");
        m_system = new CSystem();
        SystemSetCurrentRegistry(m_system.Get());
        m_system->Initialize();
        m_system->GetErrorManager()->SetObserver(&m_errors);
        m_system->GetPathManager()->SetPath(2, LogFolder().c_str(), false);
    }
    CScratchSystem(const CScratchSystem&) = delete;
    CScratchSystem& operator=(const CScratchSystem&) = delete;
    ~CScratchSystem()
    {
        if (CRefPtr<IErrorManager> manager = m_system->GetErrorManager())
        {
            manager->SetObserver(nullptr);
        }
        SystemSetCurrentRegistry(nullptr);
        m_system.Release();
        ::unsetenv("ORVELLE_REGISTRY_DIR");
        ::unsetenv("ORVELLE_MACHINE_REGISTRY_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    const std::string& Folder() const { return m_folder; }
    std::string LogFolder() const { return m_folder + "/Support/Logs/New"; }
    ISystem& System() { return *m_system; }
    CRecordingErrorObserver& Errors() { return m_errors; }

    // A value of the product key, for this user or all users; empty when missing.
    static std::string ProductValue(bool thisUser, const char* section, const char* name)
    {
        CRefPtr<CWin32Registry> registry = new CWin32Registry();
        registry->GotoProduct(thisUser, "Varnholt", "Orvelle", true);
        const CText value = registry->GetProperty(section, name);
        return value.GetText() ? value.GetText() : "";
    }
    static void SetProductValue(bool thisUser, const char* section, const char* name, const char* value)
    {
        CRefPtr<CWin32Registry> registry = new CWin32Registry();
        registry->GotoProduct(thisUser, "Varnholt", "Orvelle", false);
        if (!registry->SetProperty(section, name, value))
        {
            throw std::runtime_error("cannot store a registry value");
        }
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Runs xmllint on the document; empty when it is well-formed, else what xmllint said.
    std::string XmllintComplaints(const std::string& document) const
    {
        const std::string file = m_folder + "/lint.xml";
        std::ofstream(file, std::ios::binary) << document;
        return XmllintFileComplaints(file);
    }
    std::string XmllintFileComplaints(const std::string& file) const
    {
        if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
        {
            return "xmllint is not installed (Debian package libxml2-utils); it is needed to check the XML";
        }
        const std::string report = m_folder + "/xmllint.txt";
        const int status = std::system(("xmllint --noout '" + file + "' 2>'" + report + "'").c_str());
        std::string complaints = ReadFile(report);
        if (status != 0 && complaints.empty())
        {
            complaints = "xmllint failed with status " + std::to_string(status);
        }
        return complaints;
    }

private:
    std::string m_folder;
    CRecordingErrorObserver m_errors;
    CRefPtr<CSystem> m_system;
};
