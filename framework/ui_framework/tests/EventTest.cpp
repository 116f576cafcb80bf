#include "framework/ui_framework/tests/OpTestSupport.h"

#include "framework/ui_framework/Event.h"
#include "framework/ui_framework/ProgressEvt.h"

#include <gtest/gtest.h>

using namespace optest;

namespace
{
class EventTest : public ::testing::Test
{
protected:
    CScopedOpRegistry m_registry;
};

TEST_F(EventTest, AnEventWithNothingPendingIsComplete)
{
    CRefPtr<CEvent> event = new CEvent(12, "Twelve");

    EXPECT_EQ(S_OK, event->WaitForCompletion(0));
    EXPECT_EQ(12, event->GetId());
    EXPECT_STREQ("Twelve", event->GetName());
    EXPECT_TRUE(event->IsSynchronized());
    EXPECT_FALSE(event->IsDirectAccept());
}

TEST_F(EventTest, CompletesWhenTheLastReceiverReleasesIt)
{
    CRefPtr<CEvent> event = new CEvent();
    EXPECT_EQ(1, event->AddPending());
    EXPECT_EQ(2, event->AddPending());

    EXPECT_EQ(1, event->ReleasePending());
    EXPECT_EQ(E_FAIL, event->WaitForCompletion(10));

    std::thread receiver(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            event->ReleasePending();
        });
    EXPECT_EQ(S_OK, event->WaitForCompletion(kLongWaitMs));
    receiver.join();

    // Released once more than added: completes again and stays at 0.
    EXPECT_EQ(0, event->ReleasePending());
    EXPECT_EQ(S_OK, event->WaitForCompletion(0));
}

TEST_F(EventTest, ProgressEventStartsAsAShownMessageWithoutPercentage)
{
    CRefPtr<CProgressEvt> progress = new CProgressEvt("Saving...");
    CRefPtr<CProgressEvt> empty = new CProgressEvt(nullptr);

    EXPECT_EQ(5, progress->GetId());
    EXPECT_STREQ("Progress Event", progress->GetName());
    EXPECT_FALSE(progress->IsSynchronized());
    EXPECT_STREQ("Saving...", progress->GetMessage());
    EXPECT_STREQ("", progress->GetTitle());
    EXPECT_STREQ("", progress->GetDescription());
    EXPECT_STREQ("", empty->GetMessage());
    EXPECT_TRUE(progress->ShowMessage);
    EXPECT_FALSE(progress->ShowPercent);
    EXPECT_FALSE(progress->Ignore);
    EXPECT_FALSE(progress->UseTextFlag);
    EXPECT_TRUE(progress->TextFlag);
    EXPECT_EQ(0, progress->Percent);
    EXPECT_EQ(1, progress->TextParam1);
    EXPECT_EQ(1, progress->TextParam2);
}
} // namespace
