#include "framework/scan_framework/scanappframework/MeshTextOutput.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// Lines per block formatted by one thread at a time.
constexpr std::size_t kBlockLines = 16384;
} // namespace

CMeshTextOutput::CMeshTextOutput(std::string target) : CMeshTextBuffer(kBufferSize), m_file(std::move(target))
{
}

CMeshTextOutput::~CMeshTextOutput()
{
    Discard();
}

bool CMeshTextOutput::Open()
{
    m_error = m_file.Create();
    Clear();
    m_open = m_error == 0;
    return m_open;
}

void CMeshTextOutput::Overflow(std::size_t bytes)
{
    Flush();
    if (m_used + bytes > m_capacity)
    {
        CMeshTextBuffer::Overflow(bytes);
    }
}

void CMeshTextOutput::WriteOut(std::string_view bytes)
{
    while (!bytes.empty() && m_open && m_error == 0)
    {
        const ssize_t written = ::write(m_file.GetDescriptor(), bytes.data(), bytes.size());
        if (written < 0)
        {
            if (errno != EINTR)
            {
                m_error = errno;
            }
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void CMeshTextOutput::Flush()
{
    WriteOut(View());
    Clear();
}

bool CMeshTextOutput::Lines(std::size_t count, const LineFormatter& format,
                            const std::function<bool()>& stopped)
{
    const std::size_t blocks = (count + kBlockLines - 1) / kBlockLines;
    const std::size_t workers =
        std::min<std::size_t>(blocks, std::max(1u, std::thread::hardware_concurrency()));
    if (workers <= 1)
    {
        for (std::size_t block = 0; block < blocks; ++block)
        {
            if (stopped())
            {
                return false;
            }
            format(block * kBlockLines, std::min(count, (block + 1) * kBlockLines), *this);
        }
        return true;
    }
    // Blocks are formatted ahead of the writer by at most one window; the writer takes them in order.
    const std::size_t window = 2 * workers;
    std::vector<std::unique_ptr<CMeshTextBuffer>> slots(window);
    std::vector<bool> ready(window, false);
    for (auto& slot : slots)
    {
        slot = std::make_unique<CMeshTextBuffer>(kBlockLines * 64);
    }
    std::mutex lock;
    // The writer waits for its next block, workers wait for a free slot.
    std::condition_variable blockReady;
    std::condition_variable slotFree;
    std::size_t nextBlock = 0;
    std::size_t writtenBlocks = 0;
    bool abandon = false;
    // The first failure of a worker (memory running out), passed on to the caller.
    std::exception_ptr failure;
    // With the lock held: formats the next block with the lock released, or answers false when no
    // block may be taken now. The writer takes blocks too while it waits for the one it needs next.
    const auto formatNext = [&](std::unique_lock<std::mutex>& guard)
    {
        if (abandon || nextBlock >= blocks || nextBlock >= writtenBlocks + window)
        {
            return false;
        }
        const std::size_t block = nextBlock++;
        guard.unlock();
        CMeshTextBuffer& buffer = *slots[block % window];
        buffer.Clear();
        std::exception_ptr caught;
        try
        {
            format(block * kBlockLines, std::min(count, (block + 1) * kBlockLines), buffer);
        }
        catch (...)
        {
            caught = std::current_exception();
        }
        guard.lock();
        if (caught)
        {
            failure = failure ? failure : caught;
            abandon = true;
            slotFree.notify_all();
        }
        else
        {
            ready[block % window] = true;
        }
        blockReady.notify_one();
        return true;
    };
    const auto work = [&]
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;)
        {
            slotFree.wait(guard, [&]
                          { return abandon || nextBlock >= blocks || nextBlock < writtenBlocks + window; });
            if (abandon || nextBlock >= blocks)
            {
                return;
            }
            formatNext(guard);
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i)
    {
        threads.emplace_back(work);
    }
    Flush();
    bool complete = true;
    for (std::size_t block = 0; block < blocks; ++block)
    {
        if (stopped())
        {
            complete = false;
            break;
        }
        {
            std::unique_lock<std::mutex> guard(lock);
            while (!abandon && !ready[block % window])
            {
                if (!formatNext(guard))
                {
                    blockReady.wait(guard);
                }
            }
            if (!ready[block % window])
            {
                complete = false;
                break;
            }
        }
        WriteOut(slots[block % window]->View());
        {
            std::lock_guard<std::mutex> guard(lock);
            ready[block % window] = false;
            writtenBlocks = block + 1;
        }
        slotFree.notify_one();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        abandon = true;
    }
    slotFree.notify_all();
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    if (failure)
    {
        std::rethrow_exception(failure);
    }
    return complete;
}

bool CMeshTextOutput::Commit()
{
    if (!m_open)
    {
        return false;
    }
    Flush();
    m_open = false;
    if (m_error == 0)
    {
        m_error = m_file.Commit();
        if (m_error == 0)
        {
            return true;
        }
    }
    m_file.Discard();
    return false;
}

void CMeshTextOutput::Discard()
{
    m_open = false;
    Clear();
    m_file.Discard();
}

std::string CMeshTextOutput::GetFailure() const
{
    if (m_error == 0)
    {
        return {};
    }
    return m_file.GetTarget() + ": " + std::strerror(m_error);
}
