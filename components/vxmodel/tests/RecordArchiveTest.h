#pragma once

// A model file whose root storage takes the record streams of the element records' tests.

#include "components/vxmodel/tests/ArchiveTestSupport.h"

#include <string>

namespace archivetest
{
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

    CComPtr<IArchiveModel> m_archive;
    CComPtr<IArchiveStorage> m_root;
    int m_streams = 0;
};
} // namespace archivetest
