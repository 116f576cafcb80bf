#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/IPlatformSystemInfo.h"

#include <cstdint>
#include <string>

// The computer's facts on Linux.
//
// Special folders follow the XDG base directories; each moves with an environment variable so tests
// run in a scratch folder (a relative value is ignored, as the XDG rules ask):
//   1 settings          $XDG_CONFIG_HOME, else ~/.config
//   2 local data        $XDG_DATA_HOME, else ~/.local/share
//   3 all users' data   $ORVELLE_COMMON_DATA_DIR, else /var/lib
//   4 documents         $XDG_DOCUMENTS_DIR, else ~/Documents
// The suite's own folders lie inside them as Varnholt/Orvelle.
class CWin32SystemInfo : public IPlatformSystemInfo, public CRefCounted
{
public:
    enum ESpecialFolder : std::int32_t
    {
        eRoamingAppData = 1,
        eLocalAppData = 2,
        eCommonAppData = 3,
        eDocuments = 4,
    };

    CWin32SystemInfo() = default;
    ~CWin32SystemInfo() override = default;

    void GetCPUInfo(IText& name, IText& speed) override;
    void GetMemoryStatus(std::uint32_t& totalPhysical, std::uint32_t& availablePhysical,
                         std::uint32_t& totalVirtual, std::uint32_t& availableVirtual) override;
    void GetDiskSpace(std::uint32_t& freeForCaller, std::uint32_t& totalFree, const char* directory) override;
    void GetOSName(IText& name) override;
    void GetScreenSize(std::int32_t& width, std::int32_t& height) override;
    void GetComputerName(IText& name) override;
    void GetSpecialPath(std::int32_t type, IText& path) override;
    std::uint32_t GetCPUSpeed() override;
    std::uint32_t GetTotalRAM() override;
    std::uint32_t GetAvailableRAM() override;
    std::uint32_t GetMaxAllocatable(std::uint32_t toleranceKb) override;

    // The desktop shell reports the primary display once it knows it; a process without one keeps
    // 0 x 0. Module-wide.
    static void SetScreenSize(std::int32_t width, std::int32_t height);
    // The special folder of the type, without a trailing '/', neither checked nor created.
    static std::string SpecialFolder(std::int32_t type);
    // The suite's own settings folder: SpecialFolder(eRoamingAppData) + "/Varnholt/Orvelle".
    static std::string ProductSettingsFolder();
    // $TMPDIR when set to an absolute path, else /tmp.
    static std::string TemporaryFolder();
};
