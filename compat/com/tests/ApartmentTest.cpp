#include "compat/com/ComApi.h"

#include <gtest/gtest.h>
#include <thread>

TEST(ComApartmentTest, CountsInitialisationPerThread)
{
    APTTYPE type = APTTYPE_STA;
    EXPECT_EQ(CO_E_NOTINITIALIZED, CoGetApartmentType(&type));
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitialize(nullptr));
    EXPECT_EQ(S_OK, CoGetApartmentType(&type));
    EXPECT_EQ(APTTYPE_MTA, type);

    std::thread other(
        []
        {
            APTTYPE otherType = APTTYPE_MTA;
            EXPECT_EQ(CO_E_NOTINITIALIZED, CoGetApartmentType(&otherType));
            EXPECT_EQ(S_OK, CoInitialize(nullptr));
            EXPECT_EQ(S_OK, CoGetApartmentType(&otherType));
            EXPECT_EQ(APTTYPE_STA, otherType);
            CoUninitialize();
        });
    other.join();

    CoUninitialize();
    EXPECT_EQ(S_OK, CoGetApartmentType(&type)) << "one initialisation is still open";
    CoUninitialize();
    EXPECT_EQ(CO_E_NOTINITIALIZED, CoGetApartmentType(&type));
    CoUninitialize(); // unbalanced: ignored
    EXPECT_EQ(S_OK, OleInitialize(nullptr));
    OleUninitialize();
}
