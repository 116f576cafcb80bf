#include "compat/com/tests/ComTestSupport.h"

#include "compat/com/ComObject.h"
#include "compat/com/tests/server/TestInterfaces.h"

#include <dlfcn.h>

int CCounted::s_alive = 0;

const char* TestServerPath()
{
    return ORVELLE_TEST_SERVER;
}
const char* NoExportsPath()
{
    return ORVELLE_TEST_NOEXPORTS;
}

void CServerTest::SetUp()
{
    m_scratch = std::make_unique<CScratchRegistry>();
    ASSERT_EQ(S_OK, ComRegisterServerLibrary(TestServerPath()));
}

void CServerTest::TearDown()
{
    // Every test leaves the server without live objects or locks.
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_FALSE(ServerLoaded()) << "the test server is still in use";
    m_scratch.reset();
}

LONG CServerTest::ServerLiveObjects()
{
    CComPtr<ITestObject> probe;
    EXPECT_EQ(S_OK, probe.CoCreateInstance(CLSID_TestObject));
    LONG count = -1;
    if (probe)
    {
        probe->get_LiveObjects(&count);
    }
    return probe ? count - 1 : -1;
}

bool CServerTest::ServerLoaded()
{
    void* handle = dlopen(TestServerPath(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
    {
        return false;
    }
    dlclose(handle);
    return true;
}

CComPtr<ICounted> MakeCounted()
{
    CComObject<CCounted>* object = nullptr;
    EXPECT_EQ(S_OK, CComObject<CCounted>::CreateInstance(&object));
    return CComPtr<ICounted>(object);
}
