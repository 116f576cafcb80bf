#include "shared/system/ErrorManager.h"

#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
struct SCall
{
    std::string message;
    std::int32_t severity;
    std::string topic; // "(null)" for a null topic
    std::uint32_t id;
    std::string innerMessage;
};

// Not the shared recording observer: these tests steer what the observer returns and make it throw,
// and see the topic id and a null topic exactly as the manager passes them.
class CRecordingObserver : public IErrorObserver
{
public:
    HRESULT result = S_OK;
    // How many of the next calls throw.
    int failures = 0;
    std::vector<SCall> calls;

    HRESULT OnError(CError*& error, std::int32_t severity, const char* topic, std::uint32_t topicId) override
    {
        calls.push_back({error->GetMessage(), severity, topic ? topic : "(null)", topicId,
                         error->GetInnerError() ? error->GetInnerError()->GetMessage() : ""});
        if (failures > 0)
        {
            --failures;
            throw new CError(nullptr, "observer failed");
        }
        return result;
    }
};

class ErrorManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_manager->SetObserver(m_observerAddress); }

    HRESULT Handle(const char* topic, std::int32_t severity = eSeverityBug)
    {
        CError* error = m_error.get();
        return m_manager->HandleError(error, severity, topic);
    }

    CRefPtr<CErrorManager> m_manager = new CErrorManager();
    CRecordingObserver m_observer;
    IErrorObserver* m_observerAddress = &m_observer;
    std::unique_ptr<CError> m_error = std::make_unique<CError>(nullptr, "scanner unplugged");
};

TEST_F(ErrorManagerTest, TopicsMapToTheirIdsAndUnknownTopicsToDefault)
{
    EXPECT_EQ(m_manager->RegisterErrorTopic("Default", 7), S_OK);
    EXPECT_EQ(m_manager->RegisterErrorTopic("Scanner.Error", 12), S_OK);
    struct SCase
    {
        const char* topic;
        std::uint32_t id;
        const char* seen;
    };
    const SCase cases[] = {
        {"Scanner.Error", 12, "Scanner.Error"},
        {"Logic.Op", 7, "Logic.Op"},
        {"scanner.error", 7, "scanner.error"}, // letter case counts
        {nullptr, 7, "(null)"},
    };
    for (const SCase& c : cases)
    {
        m_observer.calls.clear();
        EXPECT_EQ(Handle(c.topic, eSeverityCrash), S_OK);
        ASSERT_EQ(m_observer.calls.size(), 1u);
        EXPECT_EQ(m_observer.calls[0].id, c.id) << c.seen;
        EXPECT_EQ(m_observer.calls[0].topic, c.seen);
        EXPECT_EQ(m_observer.calls[0].severity, eSeverityCrash);
        EXPECT_EQ(m_observer.calls[0].message, "scanner unplugged");
    }
    EXPECT_EQ(m_manager->LookupErrorTopic("Scanner.Error"), 12u);
}

TEST_F(ErrorManagerTest, WithoutDefaultAnUnregisteredTopicHasIdZero)
{
    m_manager->RegisterErrorTopic("Scanner.Error", 12);
    Handle("Logic.Op");
    ASSERT_EQ(m_observer.calls.size(), 1u);
    EXPECT_EQ(m_observer.calls[0].id, 0u);
    EXPECT_EQ(m_manager->LookupErrorTopic(nullptr), 0u);
}

TEST_F(ErrorManagerTest, RegisteringAgainRenumbersAndANullNameMeansDefault)
{
    m_manager->RegisterErrorTopic("Scanner.Error", 12);
    m_manager->RegisterErrorTopic("Scanner.Error", 13);
    EXPECT_EQ(m_manager->RegisterErrorTopic(nullptr, 5), S_OK);
    EXPECT_EQ(m_manager->LookupErrorTopic("Scanner.Error"), 13u);
    EXPECT_EQ(m_manager->LookupErrorTopic("Default"), 5u);
    EXPECT_EQ(m_manager->LookupErrorTopic("Anything"), 5u);
}

TEST_F(ErrorManagerTest, TheObserversResultIsReturnedAndWithoutObserverHandlingFails)
{
    m_observer.result = S_FALSE;
    EXPECT_EQ(Handle("Logic.Op"), S_FALSE);
    m_observer.result = E_NOTIMPL;
    EXPECT_EQ(Handle("Logic.Op"), E_NOTIMPL);

    EXPECT_EQ(m_manager->GetObserver(), &m_observer);
    IErrorObserver* none = nullptr;
    m_manager->SetObserver(none);
    EXPECT_EQ(m_manager->GetObserver(), nullptr);
    EXPECT_EQ(Handle("Logic.Op"), E_FAIL);
    EXPECT_EQ(m_observer.calls.size(), 2u);
    EXPECT_STREQ(m_error->GetMessage(), "scanner unplugged"); // the error stays the caller's, untouched
}

TEST_F(ErrorManagerTest, RaiseErrorDoesNothing)
{
    CError cause(nullptr, "cause");
    m_manager->RaiseError(&cause, 3, 1, "Scanner %s failed", "A");
    EXPECT_TRUE(m_observer.calls.empty());
}

TEST_F(ErrorManagerTest, AFailingObserverIsReportedThroughTheManagerOnce)
{
    m_manager->RegisterErrorTopic("Internal.Error", 99);
    // The registry hands out the manager under test, so that its own failure reports travel the way
    // they do in the program.
    CScopedTestRegistry registry(m_manager.Get());

    // The first call fails: its report reaches the observer through the manager.
    m_observer.failures = 1;
    EXPECT_EQ(Handle("Logic.Op"), E_FAIL);
    ASSERT_EQ(m_observer.calls.size(), 2u);
    EXPECT_EQ(m_observer.calls[1].message, "Error in method HandleError()");
    EXPECT_EQ(m_observer.calls[1].innerMessage, "observer failed");
    EXPECT_EQ(m_observer.calls[1].topic, "Internal.Error");
    EXPECT_EQ(m_observer.calls[1].id, 99u);
    EXPECT_EQ(m_observer.calls[1].severity, eSeveritySilent);

    // An observer that always fails is reported once, not without end.
    m_observer.calls.clear();
    m_observer.failures = 1000;
    EXPECT_EQ(Handle("Logic.Op"), E_FAIL);
    EXPECT_EQ(m_observer.calls.size(), 2u);

    // And the manager goes on working afterwards.
    m_observer.failures = 0;
    m_observer.calls.clear();
    EXPECT_EQ(Handle("Logic.Op"), S_OK);
    EXPECT_EQ(m_observer.calls.size(), 1u);
}

TEST_F(ErrorManagerTest, WithoutARegistryAFailingObserverIsNotReported)
{
    m_observer.failures = 1;
    EXPECT_EQ(Handle("Logic.Op"), E_FAIL);
    EXPECT_EQ(m_observer.calls.size(), 1u);
}
} // namespace
