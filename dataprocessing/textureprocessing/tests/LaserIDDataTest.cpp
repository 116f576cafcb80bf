#include "dataprocessing/textureprocessing/LaserIDData.h"

#include "dataprocessing/textureprocessing/tests/CalibrationRecords.h"
#include "framework/ui_framework/RefPtr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace
{
bool AllNoLaser(const LaserIDPlane& plane)
{
    return std::all_of(plane.begin(), plane.end(),
                       [](std::uint8_t id) { return id == ILaserIDData::kNoLaser; });
}
} // namespace

TEST(LaserIDDataTest, PlanesComeIntoBeingOnRequest)
{
    CRefPtr<CLaserIDData> data(new CLaserIDData(4, 3, 2));
    EXPECT_EQ(data->GetId(), 22236);
    EXPECT_STREQ(data->GetName(), "Laser ID Data");
    EXPECT_EQ(data->GetWidth(), 4);
    EXPECT_EQ(data->GetHeight(), 3);
    EXPECT_EQ(data->GetPlaneCount(), 2);
    EXPECT_FALSE(data->WriteToFile("ids.dat"));
    EXPECT_FALSE(data->ReadFromFile("ids.dat"));
    EXPECT_EQ(data->GetIDPlanes(0), nullptr);
    EXPECT_EQ(data->GetIDPlanes(3), nullptr);

    LaserIDPlanes* type1 = data->GetIDPlanes(1);
    ASSERT_NE(type1, nullptr);
    ASSERT_EQ(type1->size(), 2U);
    for (const LaserIDPlane& plane : *type1)
    {
        EXPECT_EQ(plane.size(), 12U);
        EXPECT_TRUE(AllNoLaser(plane));
    }
    // A second request hands out the same planes with what was written into them; the other type
    // has planes of its own.
    (*type1)[1][5] = 3;
    EXPECT_EQ(data->GetIDPlanes(1), type1);
    EXPECT_EQ((*data->GetIDPlanes(1))[1][5], 3);
    LaserIDPlanes* type2 = data->GetIDPlanes(2);
    ASSERT_NE(type2, nullptr);
    EXPECT_NE(type2, type1);
    EXPECT_TRUE(AllNoLaser((*type2)[1]));

    data->Clear();
    EXPECT_EQ(data->GetWidth(), 0);
    EXPECT_EQ(data->GetHeight(), 0);
    EXPECT_EQ(data->GetPlaneCount(), 0);
    EXPECT_TRUE(data->GetIDPlanes(1)->empty());
}

TEST(LaserIDDataTest, SetIDPlanesCopies)
{
    CRefPtr<CLaserIDData> data(new CLaserIDData(2, 2, 2));
    const LaserIDPlanes given = {{0, 1, 2, 3}, {4, 5, 6, 7, 99}}; // longer planes are cut to the image
    data->SetIDPlanes(&given, 2);
    EXPECT_EQ(*data->GetIDPlanes(2), (LaserIDPlanes{{0, 1, 2, 3}, {4, 5, 6, 7}}));
    EXPECT_TRUE(AllNoLaser((*data->GetIDPlanes(1))[0]));
    data->SetIDPlanes(&given, 5);
    EXPECT_EQ(*data->GetIDPlanes(2), (LaserIDPlanes{{0, 1, 2, 3}, {4, 5, 6, 7}}));
}

TEST(LaserIDDataTest, Refusals)
{
    CRefPtr<CLaserIDData> data(new CLaserIDData(2, 2, 2));
    const LaserIDPlanes one = {{0, 1, 2, 3}};
    const LaserIDPlanes small = {{0, 1, 2, 3}, {0, 1, 2}};
    CRefPtr<CLaserIDData> huge(new CLaserIDData(65536, 65536, 2));
    struct SCase
    {
        std::function<void()> work;
        std::string text;
    };
    const SCase cases[] = {
        {[&] { data->SetIDPlanes(nullptr, 1); }, "Error setting laser ID planes. | ID array is not valid for "
                                                 "the current expected size of the array."},
        {[&] { data->SetIDPlanes(&one, 1); }, "Error setting laser ID planes. | ID array is not valid for "
                                              "the current expected size of the array."},
        {[&] { data->SetIDPlanes(&small, 1); },
         "Error setting laser ID planes. | At least one ID plane is not valid for the size of the plane."},
        // Refused by its size before anything is allocated.
        {[&] { huge->GetIDPlanes(2); }, "Memory allocation Error at plane 0/2 Size=4294967296"},
        {[&] { huge->SetIDPlanes(&small, 1); },
         "Error setting laser ID planes. | At least one ID plane is not valid for the size of the plane."},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(ErrorTextOf(c.work), c.text);
    }
    EXPECT_TRUE(AllNoLaser((*data->GetIDPlanes(1))[0]));
    try
    {
        huge->GetIDPlanes(1);
        ADD_FAILURE() << "no error";
    }
    catch (CError* error)
    {
        EXPECT_STREQ(error->GetKey(), "CLaserIDDataError");
        EXPECT_NE(dynamic_cast<ILaserIDDataError*>(error), nullptr);
        EXPECT_NE(dynamic_cast<IScanOpDataError*>(error), nullptr);
        delete error;
    }
}

// Threads asking for the same type at once get one set of planes.
TEST(LaserIDDataTest, OneSetOfPlanesForConcurrentRequests)
{
    for (int round = 0; round < 20; ++round)
    {
        CRefPtr<CLaserIDData> data(new CLaserIDData(64, 64, 4));
        std::vector<const std::uint8_t*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t)
        {
            threads.emplace_back([&, t] { seen[t] = (*data->GetIDPlanes(1))[3].data(); });
        }
        for (std::thread& thread : threads)
        {
            thread.join();
        }
        for (const std::uint8_t* plane : seen)
        {
            EXPECT_EQ(plane, (*data->GetIDPlanes(1))[3].data());
        }
    }
}
