#include "framework/ui_framework/ProducerConsumer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous bounds: only a lost wake-up or a hang comes near them.
constexpr std::int32_t kPatienceMs = 10000;
constexpr auto kPatience = std::chrono::milliseconds(kPatienceMs);

class CItem : public CRefCounted
{
public:
    CItem(int producer, int sequence, std::atomic<int>* destroyed = nullptr)
        : m_producer(producer), m_sequence(sequence), m_destroyed(destroyed)
    {
    }
    ~CItem() override
    {
        if (m_destroyed)
        {
            ++*m_destroyed;
        }
    }
    int Producer() const { return m_producer; }
    int Sequence() const { return m_sequence; }

private:
    int m_producer;
    int m_sequence;
    std::atomic<int>* m_destroyed;
};

using CItemQueue = CProducerConsumer<CItem>;

CRefPtr<CItem> Item(int sequence, std::atomic<int>* destroyed = nullptr)
{
    return new CItem(0, sequence, destroyed);
}

// What one bounded Consume gave.
struct Taken
{
    CRefPtr<CItem> item;
    bool timedOut = false;
};

Taken TakeWithin(CItemQueue& queue, std::int32_t timeoutMs)
{
    Taken taken;
    taken.item = queue.Consume(timeoutMs, taken.timedOut);
    return taken;
}

std::future<Taken> StartConsumer(CItemQueue& queue)
{
    return std::async(std::launch::async, [&queue] { return TakeWithin(queue, kPatienceMs); });
}

// Gives a consumer thread time to block; the tests hold whether it has or not.
void LetConsumersBlock()
{
    std::this_thread::sleep_for(50ms);
}
} // namespace

TEST(ProducerConsumerTest, ItemsLeaveInProductionOrderExceptThoseAtTheFront)
{
    CItemQueue queue;
    queue.Produce(Item(1));
    queue.Produce(Item(2));
    queue.Produce(Item(3));
    queue.Produce(Item(0), true);

    for (int expected : {0, 1, 2, 3})
    {
        const Taken taken = TakeWithin(queue, 0);
        ASSERT_FALSE(taken.timedOut);
        ASSERT_TRUE(taken.item);
        EXPECT_EQ(expected, taken.item->Sequence());
    }
}

TEST(ProducerConsumerTest, BlockedConsumerGetsWhatAnotherThreadProduces)
{
    CItemQueue queue;
    auto consumer = StartConsumer(queue);
    LetConsumersBlock();
    queue.Produce(Item(7));

    ASSERT_EQ(std::future_status::ready, consumer.wait_for(kPatience));
    const Taken taken = consumer.get();
    ASSERT_TRUE(taken.item);
    EXPECT_EQ(7, taken.item->Sequence());
}

TEST(ProducerConsumerTest, EmptyItemWakesAConsumerAndTheQueueStaysOpen)
{
    CItemQueue queue;
    auto consumer = StartConsumer(queue);
    LetConsumersBlock();
    queue.Produce(nullptr);

    ASSERT_EQ(std::future_status::ready, consumer.wait_for(kPatience));
    const Taken taken = consumer.get();
    EXPECT_FALSE(taken.item);
    EXPECT_FALSE(taken.timedOut);

    queue.Produce(Item(8));
    const Taken next = TakeWithin(queue, 0);
    ASSERT_TRUE(next.item);
    EXPECT_EQ(8, next.item->Sequence());
}

TEST(ProducerConsumerTest, BoundedConsumeTimesOutAndLosesNothingAfterwards)
{
    CItemQueue queue;
    const auto start = Clock::now();
    const Taken taken = TakeWithin(queue, 100);
    EXPECT_GE(Clock::now() - start, 100ms);
    EXPECT_TRUE(taken.timedOut);
    EXPECT_FALSE(taken.item);

    queue.Produce(Item(9));
    const Taken next = TakeWithin(queue, 0);
    EXPECT_FALSE(next.timedOut);
    ASSERT_TRUE(next.item);
    EXPECT_EQ(9, next.item->Sequence());
}

TEST(ProducerConsumerTest, ClearTellsWhetherItRemovedAnythingAndGivesBackReferences)
{
    CItemQueue queue;
    EXPECT_FALSE(queue.Clear());

    CRefPtr<CItem> a = Item(1);
    CRefPtr<CItem> b = Item(2);
    queue.Produce(a);
    queue.Produce(b);
    EXPECT_EQ(2, a->GetRefCount());
    EXPECT_TRUE(queue.Clear());
    EXPECT_EQ(1, a->GetRefCount());
    EXPECT_EQ(1, b->GetRefCount());
    EXPECT_TRUE(TakeWithin(queue, 0).timedOut);
}

TEST(ProducerConsumerTest, StoppedQueueDropsItemsAndNeverBlocks)
{
    CItemQueue queue;
    std::atomic<int> destroyed{0};
    queue.Produce(Item(1, &destroyed));
    queue.Stop();
    EXPECT_EQ(1, destroyed.load());

    queue.Produce(Item(2, &destroyed));
    EXPECT_EQ(2, destroyed.load());

    const auto start = Clock::now();
    const Taken taken = TakeWithin(queue, kPatienceMs);
    EXPECT_FALSE(taken.item);
    EXPECT_FALSE(taken.timedOut);
    EXPECT_EQ(CRefPtr<CItem>(), queue.Consume());
    EXPECT_LT(Clock::now() - start, 1s);
}

TEST(ProducerConsumerTest, StopReleasesEveryBlockedConsumerPromptly)
{
    CItemQueue queue;
    auto first = StartConsumer(queue);
    auto second = StartConsumer(queue);
    LetConsumersBlock();

    const auto start = Clock::now();
    queue.Stop();
    // Each consumer is given up to 2 s to leave; they leave at once.
    EXPECT_LT(Clock::now() - start, 1s);

    for (auto* consumer : {&first, &second})
    {
        ASSERT_EQ(std::future_status::ready, consumer->wait_for(kPatience));
        const Taken taken = consumer->get();
        EXPECT_FALSE(taken.item);
        EXPECT_FALSE(taken.timedOut);
    }
}

TEST(ProducerConsumerTest, DestructionGivesBackTheItemsLeft)
{
    std::atomic<int> destroyed{0};
    {
        CItemQueue queue;
        queue.Produce(Item(1, &destroyed));
        queue.Produce(Item(2, &destroyed));
        EXPECT_EQ(0, destroyed.load());
    }
    EXPECT_EQ(2, destroyed.load());
}

TEST(ProducerConsumerTest, UntypedQueueHandsBackTheSameObjects)
{
    CProducerConsumer<IRefCounted> queue;
    CRefPtr<CItem> item = Item(5);
    queue.Produce(CRefPtr<IRefCounted>(item));
    bool timedOut = false;
    EXPECT_EQ(static_cast<IRefCounted*>(item.Get()), queue.Consume(0, timedOut).Get());
    EXPECT_EQ(1, item->GetRefCount());
}

// Two consumers are blocked when two items arrive together; the one that takes the first item
// then waits for the second to be taken. The second item must reach the other consumer rather
// than wait for the first one to come back.
TEST(ProducerConsumerTest, ItemsLeftAfterATakeStillWakeTheOtherConsumer)
{
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round)
    {
        CItemQueue queue;
        std::atomic<int> taken{0};
        auto consume = [&queue, &taken]
        {
            bool timedOut = false;
            CRefPtr<CItem> item = queue.Consume(kPatienceMs, timedOut);
            ++taken;
            const auto deadline = Clock::now() + kPatience;
            while (taken.load() < 2 && Clock::now() < deadline)
            {
                std::this_thread::yield();
            }
            return static_cast<bool>(item);
        };
        auto first = std::async(std::launch::async, consume);
        auto second = std::async(std::launch::async, consume);
        std::this_thread::sleep_for(5ms);
        queue.Produce(Item(1));
        queue.Produce(Item(2));

        ASSERT_EQ(std::future_status::ready, first.wait_for(kPatience));
        ASSERT_EQ(std::future_status::ready, second.wait_for(kPatience));
        ASSERT_TRUE(first.get()) << "round " << round;
        ASSERT_TRUE(second.get()) << "round " << round;
    }
}

// Several producers, one consumer: every item arrives exactly once and each producer's items
// arrive in the order it produced them.
TEST(ProducerConsumerTest, StressEveryItemOnceInEachProducersOrder)
{
    constexpr int kProducers = 4;
    constexpr int kItemsEach = 5000;
    CItemQueue queue;
    std::atomic<int> destroyed{0};

    auto consumer = std::async(std::launch::async,
                               [&queue]
                               {
                                   std::vector<std::vector<int>> received(kProducers);
                                   for (;;)
                                   {
                                       const Taken taken = TakeWithin(queue, kPatienceMs);
                                       if (!taken.item)
                                       {
                                           // An empty item ends the loop; a time-out is a lost item.
                                           EXPECT_FALSE(taken.timedOut);
                                           return received;
                                       }
                                       received[taken.item->Producer()].push_back(taken.item->Sequence());
                                   }
                               });
    std::vector<std::thread> producers;
    for (int producer = 0; producer < kProducers; ++producer)
    {
        producers.emplace_back(
            [&queue, &destroyed, producer]
            {
                for (int sequence = 0; sequence < kItemsEach; ++sequence)
                {
                    queue.Produce(new CItem(producer, sequence, &destroyed));
                }
            });
    }
    for (std::thread& producer : producers)
    {
        producer.join();
    }
    queue.Produce(nullptr);

    ASSERT_EQ(std::future_status::ready, consumer.wait_for(std::chrono::seconds(60)));
    const auto received = consumer.get();
    for (int producer = 0; producer < kProducers; ++producer)
    {
        const std::vector<int>& sequences = received[static_cast<std::size_t>(producer)];
        ASSERT_EQ(static_cast<std::size_t>(kItemsEach), sequences.size()) << "producer " << producer;
        for (int sequence = 0; sequence < kItemsEach; ++sequence)
        {
            ASSERT_EQ(sequence, sequences[static_cast<std::size_t>(sequence)]) << "producer " << producer;
        }
    }
    EXPECT_EQ(kProducers * kItemsEach, destroyed.load());
}
