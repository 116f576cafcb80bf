#include "ModuleProbe.h"

#include "shared/platform/IPlatformThread.h"
#include "shared/platform/PlatformFactory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
// A probe module opened as the program opens its plug-ins.
class CProbeModule
{
public:
    explicit CProbeModule(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (m_handle)
        {
            m_entry = reinterpret_cast<ModuleProbeEntry>(dlsym(m_handle, MODULE_PROBE_ENTRY));
        }
    }
    CProbeModule(const CProbeModule&) = delete;
    CProbeModule& operator=(const CProbeModule&) = delete;
    ~CProbeModule()
    {
        if (m_handle)
        {
            dlclose(m_handle);
        }
    }

    ModuleProbeEntry Entry() const { return m_entry; }

    ModuleProbe Report() const
    {
        ModuleProbe probe;
        m_entry(&probe);
        return probe;
    }

private:
    void* m_handle;
    ModuleProbeEntry m_entry = nullptr;
};

class ModuleIsolationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, m_first.Entry()) << dlerror();
        ASSERT_NE(nullptr, m_second.Entry()) << dlerror();
    }

    CProbeModule m_first{MODULE_PROBE_A};
    CProbeModule m_second{MODULE_PROBE_B};
};
} // namespace

TEST_F(ModuleIsolationTest, EachModuleKeepsItsOwnFactoryAndThreadNumbers)
{
    const ModuleProbe first = m_first.Report();
    const ModuleProbe second = m_second.Report();
    CRefPtr<IPlatformFactory> own = CPlatformFactory::GetSingleton();

    EXPECT_NE(first.factory, second.factory);
    EXPECT_NE(own.Get(), first.factory);
    EXPECT_NE(own.Get(), second.factory);
    // Both modules number their threads from 0, whatever the other has made.
    EXPECT_EQ(0, first.firstThreadNumber);
    EXPECT_EQ(1, first.secondThreadNumber);
    EXPECT_EQ(0, second.firstThreadNumber);
    EXPECT_EQ(1, second.secondThreadNumber);
    // And a module asked again keeps counting its own.
    EXPECT_EQ(2, m_first.Report().firstThreadNumber);
    EXPECT_EQ(first.factory, m_first.Report().factory);
}

TEST_F(ModuleIsolationTest, ErrorThrownInOneModuleIsCaughtByTypeElsewhere)
{
    ModuleProbe request;
    request.action = ModuleProbe::eThrow;
    request.message = "thrown in the first module";
    try
    {
        m_first.Entry()(&request);
        FAIL() << "nothing was thrown";
    }
    catch (CModuleProbeError* error)
    {
        EXPECT_STREQ("CModuleProbeError", error->GetKey());
        EXPECT_STREQ("thrown in the first module", error->GetMessage());
        delete error;
    }

    // The framework's guards catch every error as its base class.
    try
    {
        m_second.Entry()(&request);
        FAIL() << "nothing was thrown";
    }
    catch (CError* error)
    {
        EXPECT_NE(nullptr, dynamic_cast<CModuleProbeError*>(error));
        delete error;
    }

    ModuleProbe relay;
    relay.action = ModuleProbe::eCatchFromPeer;
    relay.peer = m_first.Entry();
    relay.message = "thrown in the first, caught in the second";
    m_second.Entry()(&relay);
    EXPECT_TRUE(relay.caughtAsProbeError);
    EXPECT_FALSE(relay.caughtAsError);
    EXPECT_STREQ("thrown in the first, caught in the second", relay.caughtMessage);
}
