#include "compat/registry/tests/ScratchRegistry.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

CScratchRegistry::CScratchRegistry()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orvelle-registry-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("cannot make a scratch folder");
    }
    m_folder = pattern;
    setenv("ORVELLE_REGISTRY_DIR", UserFolder().c_str(), 1);
    setenv("ORVELLE_MACHINE_REGISTRY_DIR", MachineFolder().c_str(), 1);
    unsetenv("ORVELLE_MACHINE_REGISTRY_READONLY");
}

CScratchRegistry::~CScratchRegistry()
{
    unsetenv("ORVELLE_REGISTRY_DIR");
    unsetenv("ORVELLE_MACHINE_REGISTRY_DIR");
    unsetenv("ORVELLE_MACHINE_REGISTRY_READONLY");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}
