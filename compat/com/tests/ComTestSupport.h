#pragma once

#include "compat/com/ComApi.h"
#include "compat/com/ComCoClass.h"
#include "compat/com/ComPtr.h"
#include "compat/registry/tests/ScratchRegistry.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

// Paths of the test libraries, given by the build.
const char* TestServerPath();
const char* NoExportsPath();

// A scratch registry with the test server registered in it.
class CServerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The number of objects the test server has alive, asked of a new object.
    static LONG ServerLiveObjects();
    // Whether the test server is mapped into the process right now.
    static bool ServerLoaded();

    std::unique_ptr<CScratchRegistry> m_scratch;
};

// A tiny local COM object that counts how many of it are alive.
class ORVELLE_API ICounted : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("A1E5D3C2-0B9F-4E21-8D7C-6B5A49382716");
    virtual LONG Tag() = 0;

protected:
    ~ICounted() = default;
};

class CCounted : public CComObjectRoot, public ICounted
{
public:
    using ComMap = CComMap<ComEntry<ICounted>>;

    CCounted() { ++s_alive; }
    ~CCounted() { --s_alive; }
    LONG Tag() override { return 7; }

    static int s_alive;
};

// A new counted object with one reference.
CComPtr<ICounted> MakeCounted();
