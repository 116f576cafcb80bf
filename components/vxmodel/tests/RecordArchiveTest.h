#pragma once

// A model file whose root storage takes the record streams of the element records' tests.

#include "components/vxmodel/tests/ArchiveTestSupport.h"

#include <string>
#include <vector>

namespace archivetest
{
// A stream as a damaged file gives it, and what reading it must answer.
struct SDamagedStream
{
    const char* what;
    Bytes bytes;
    HRESULT expected;
};

class CRecordArchiveTest : public CArchiveTest
{
protected:
    void SetUp() override
    {
        CArchiveTest::SetUp();
        m_archive = CreateArchive("records.scn", m_root);
        ASSERT_TRUE(m_root);
    }

    // A new stream named after `name` and holding `bytes`, positioned at 0.
    CComPtr<IArchiveStream> NewStream(const std::u16string& name, const Bytes& bytes = {})
    {
        const std::u16string key = name + U16(std::to_string(++m_streams));
        return AddStream(*m_root, key.c_str(), bytes);
    }

    // Runs `check` (a read from a damaged stream and what it must give) in a child process with
    // 64 MB of address space to spare: a count from the file taken at its word ends in a failed
    // allocation there instead of the stream's error.
    template <class Check> static void ExpectInBoundedMemory(Check check)
    {
        EXPECT_EQ(0, RunWithAddressSpaceCap(64u << 20, [&] { return check() ? 0 : 1; }));
    }

    // Each damaged stream, named after `name`, read by `read` (the stream and the expected answer to
    // whether the reading went as it must) in bounded memory.
    template <class Read>
    void ExpectDamagedStreams(const std::u16string& name, const std::vector<SDamagedStream>& streams,
                              Read read)
    {
        for (const SDamagedStream& damaged : streams)
        {
            SCOPED_TRACE(damaged.what);
            CComPtr<IArchiveStream> stream = NewStream(name, damaged.bytes);
            ExpectInBoundedMemory([&] { return read(stream.Get(), damaged.expected); });
        }
    }

    CComPtr<IArchiveModel> m_archive;
    CComPtr<IArchiveStorage> m_root;
    int m_streams = 0;
};
} // namespace archivetest
