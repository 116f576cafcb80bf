#include "shared/platform/PlatformFactory.h"
#include "shared/platform/IPlatformHttp.h"
#include "shared/platform/IPlatformThread.h"
#include "shared/system/Text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace
{
class CTestHttp : public CRefCounted, public IPlatformHttp
{
};

class CTestWebFactory : public CRefCounted, public IPlatformWebFactory
{
public:
    IPlatformHttp* CreateHttp() override
    {
        ++made;
        return new CTestHttp();
    }
    int made = 0;
};
} // namespace

// Runs first in this program, so the module's numbering is still fresh.
TEST(PlatformFactoryTest, ThreadsAreNumberedFromZeroInCreationOrder)
{
    CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetSingleton();
    CRefPtr<IPlatformThread> first = factory->CreateThread();
    CRefPtr<IPlatformThread> second = factory->CreateThread();
    CRefPtr<IPlatformThread> third = factory->CreateThread();
    EXPECT_EQ(0, first->GetThreadId());
    EXPECT_EQ(1, second->GetThreadId());
    EXPECT_EQ(2, third->GetThreadId());
}

TEST(PlatformFactoryTest, SingletonIsOneNamedObject)
{
    CRefPtr<IPlatformFactory> first = CPlatformFactory::GetSingleton();
    CRefPtr<IPlatformFactory> second = CPlatformFactory::GetSingleton();
    EXPECT_EQ(first.Get(), second.Get());
    auto* singleton = dynamic_cast<ISingleton*>(first.Get());
    ASSERT_NE(nullptr, singleton);
    EXPECT_STREQ("Platform Factory", singleton->GetName());
}

TEST(PlatformFactoryTest, GuidsAreRandomLowerCaseVersion4Texts)
{
    CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetSingleton();
    CText first;
    CText second;
    factory->CreateGuid(first);
    factory->CreateGuid(second);
    const std::string guid = first.GetText();
    ASSERT_EQ(36u, guid.size());
    for (std::size_t i = 0; i < guid.size(); ++i)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            EXPECT_EQ('-', guid[i]) << guid;
        }
        else
        {
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(guid[i])) && !std::isupper(guid[i])) << guid;
        }
    }
    EXPECT_EQ('4', guid[14]) << guid;
    EXPECT_NE(std::string::npos, std::string("89ab").find(guid[19])) << guid;
    EXPECT_STRNE(first.GetText(), second.GetText());
}

TEST(PlatformFactoryTest, HttpObjectsComeFromTheAttachedWebFactory)
{
    CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetSingleton();
    EXPECT_EQ(nullptr, factory->CreateHttp());

    CRefPtr<CTestWebFactory> web = new CTestWebFactory();
    factory->SetWebFactory(web.Get());
    EXPECT_EQ(2, web->GetRefCount());
    CRefPtr<IPlatformHttp> http = factory->CreateHttp();
    EXPECT_NE(nullptr, http.Get());
    EXPECT_EQ(1, web->made);

    CRefPtr<CTestWebFactory> replacement = new CTestWebFactory();
    factory->SetWebFactory(replacement.Get());
    EXPECT_EQ(1, web->GetRefCount());
    factory->SetWebFactory(nullptr);
    EXPECT_EQ(1, replacement->GetRefCount());
    EXPECT_EQ(nullptr, factory->CreateHttp());
}
