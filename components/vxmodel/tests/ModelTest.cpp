#include "components/vxmodel/Model.h"
#include "compat/registry/RegistryKey.h"
#include "compat/registry/tests/ScratchRegistry.h"
#include "components/vxmodel/StoreMethod.h"
#include "components/vxmodel/VXModelAccess.h"
#include "components/vxmodel/tests/ModelTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace
{
class ModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<CScratchRegistry>();
        m_model = MakeModel();
    }

    static void SetAccessSetting(std::uint32_t value)
    {
        CRegistryKey key;
        ASSERT_EQ(ERegistryResult::Success,
                  CRegistryKey::Create(ERegistryHive::LocalMachine, kVXAccessSettingKey, key));
        ASSERT_EQ(ERegistryResult::Success, key.SetDWord(kVXAccessSettingValue, value));
    }

    std::unique_ptr<CScratchRegistry> m_scratch;
    CComPtr<IModel> m_model;
};

TEST_F(ModelTest, ANewModelHasItsDefaults)
{
    float upi = 0.0f;
    LONG dirty = -1;
    ASSERT_EQ(S_OK, m_model->get_UnitsPerInch(&upi));
    ASSERT_EQ(S_OK, m_model->get_Dirty(&dirty));
    EXPECT_EQ(1.0f, upi);
    EXPECT_EQ(0, dirty);
    EXPECT_EQ(S_OK, m_model->AccessLevel(0));
    EXPECT_EQ(S_FALSE, m_model->AccessLevel(kVXAccessFull));
}

TEST_F(ModelTest, AccessKeySetsTheLevelAnewOnEveryCall)
{
    struct SStep
    {
        LONG key;
        LONG asked;
        HRESULT answer;
    };
    const SStep steps[] = {
        {kVXAccessConstantDefault, 99, S_OK},
        {kVXAccessConstantDefault, 100, S_FALSE},
        {kVXAccessConstantDefault, -5, S_OK},
        {0, 99, S_FALSE},
        {0, 0, S_OK},
        {kVXAccessConstantDefault + 1, 99, S_FALSE},
    };
    for (const SStep& step : steps)
    {
        ASSERT_EQ(S_OK, m_model->AccessKey(step.key));
        EXPECT_EQ(step.answer, m_model->AccessLevel(step.asked)) << step.key << " / " << step.asked;
    }
}

TEST_F(ModelTest, TheAccessConstantIsASetting)
{
    SetAccessSetting(12345);
    ASSERT_EQ(S_OK, m_model->AccessKey(kVXAccessConstantDefault));
    EXPECT_EQ(S_FALSE, m_model->AccessLevel(kVXAccessFull));
    ASSERT_EQ(S_OK, m_model->AccessKey(12345));
    EXPECT_EQ(S_OK, m_model->AccessLevel(kVXAccessFull));
}

TEST_F(ModelTest, UnitsPerInchRefusesValuesBelowTheLimit)
{
    struct SCase
    {
        float value;
        HRESULT result;
        float after;
    };
    const SCase cases[] = {
        {2.0f, S_OK, 2.0f},
        {0.001f, S_OK, 0.001f},
        {0.0009f, vxErrorInvalidArgument, 0.001f},
        {0.0f, vxErrorInvalidArgument, 0.001f},
        {-1.0f, vxErrorInvalidArgument, 0.001f},
        {std::numeric_limits<float>::quiet_NaN(), vxErrorInvalidArgument, 0.001f},
        {std::numeric_limits<float>::infinity(), vxErrorInvalidArgument, 0.001f},
        {25.4f, S_OK, 25.4f},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(c.result, m_model->put_UnitsPerInch(c.value)) << c.value;
        float upi = 0.0f;
        ASSERT_EQ(S_OK, m_model->get_UnitsPerInch(&upi));
        EXPECT_EQ(c.after, upi) << c.value;
    }
    LONG dirty = -1;
    ASSERT_EQ(S_OK, m_model->get_Dirty(&dirty));
    EXPECT_EQ(0, dirty); // the factor is not stored in the file
}

TEST_F(ModelTest, SetDirtyAndUnsetDirtyDriveTheFlag)
{
    LONG dirty = -1;
    ASSERT_EQ(S_OK, m_model->SetDirty());
    ASSERT_EQ(S_OK, m_model->get_Dirty(&dirty));
    EXPECT_EQ(1, dirty);
    ASSERT_EQ(S_OK, m_model->UnsetDirty());
    ASSERT_EQ(S_OK, m_model->get_Dirty(&dirty));
    EXPECT_EQ(0, dirty);
}

// Runs `call` on a thread of its own and returns its result.
HRESULT OnOtherThread(const std::function<HRESULT()>& call)
{
    return std::async(std::launch::async, call).get();
}

TEST_F(ModelTest, TheLockIsRecursiveAndOwnedByAThread)
{
    IModel* model = m_model;
    auto lockedForOthers = [&] { return OnOtherThread([&] { return model->IsModelLocked(); }); };

    EXPECT_EQ(S_FALSE, model->IsModelLocked());
    ASSERT_EQ(S_OK, model->LockModel(0));
    ASSERT_EQ(S_OK, model->LockModel(12345));
    EXPECT_EQ(S_OK, lockedForOthers());
    EXPECT_EQ(S_FALSE, model->IsModelLocked()); // the holder itself is told "not locked"
    // Another thread cannot release what it does not hold.
    EXPECT_EQ(S_FALSE, OnOtherThread([&] { return model->UnLockModel(0); }));
    ASSERT_EQ(S_OK, model->UnLockModel(0));
    EXPECT_EQ(S_OK, lockedForOthers());
    ASSERT_EQ(S_OK, model->UnLockModel(0));
    EXPECT_EQ(S_FALSE, lockedForOthers());
    EXPECT_EQ(S_FALSE, model->UnLockModel(0));
}

TEST_F(ModelTest, LockModelWaitsForTheHoldersLastUnlock)
{
    IModel* model = m_model;
    ASSERT_EQ(S_OK, model->LockModel(0));
    ASSERT_EQ(S_OK, model->LockModel(0));
    std::atomic<bool> taken{false};
    auto other = std::async(std::launch::async,
                            [&]
                            {
                                HRESULT hr = model->LockModel(0);
                                taken = true;
                                model->UnLockModel(0);
                                return hr;
                            });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(S_OK, model->UnLockModel(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken);
    ASSERT_EQ(S_OK, model->UnLockModel(0));
    ASSERT_EQ(std::future_status::ready, other.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(S_OK, other.get());
    EXPECT_TRUE(taken);
}

TEST_F(ModelTest, TheModelAnswersErrorInfoForItsOwnInterfaceOnly)
{
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(S_OK, m_model->QueryInterface(&support));
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IModel::Iid));
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IConnectionPointContainer::Iid));
    CComPtr<IDispatch> none;
    EXPECT_EQ(E_NOINTERFACE, m_model->QueryInterface(&none));
}
} // namespace

namespace
{
TEST_F(ModelTest, TheGateRefusesOnlyBelowTheLevelAndNeverWithoutAModel)
{
    struct SCase
    {
        bool withModel;
        LONG key;
        LONG level;
        bool refused;
    };
    const SCase cases[] = {
        {false, 0, kVXAccessFull, false},
        {true, 0, kVXAccessRead, false},
        {true, 0, kVXAccessFull, true},
        {true, kVXAccessConstantDefault, kVXAccessFull, false},
    };
    for (const SCase& c : cases)
    {
        ASSERT_EQ(S_OK, m_model->AccessKey(c.key));
        EXPECT_EQ(c.refused, CStoreMethod::Refused(c.withModel ? m_model.Get() : nullptr, c.level))
            << c.withModel << " " << c.key << " " << c.level;
    }
}
} // namespace
