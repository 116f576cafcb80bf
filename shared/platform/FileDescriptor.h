#pragma once

#include <unistd.h>

// Owns an open file descriptor and closes it when it goes; -1 holds none.
class CFileDescriptor
{
public:
    explicit CFileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    ~CFileDescriptor()
    {
        if (m_descriptor >= 0)
        {
            ::close(m_descriptor);
        }
    }
    int Get() const { return m_descriptor; }
    // Closes it now, for writers that must know whether the close reported an error.
    bool Close()
    {
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        return ::close(descriptor) == 0;
    }

private:
    int m_descriptor;
};
