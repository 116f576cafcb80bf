#pragma once

// Calibration records of each revision laid out byte by byte at the offsets of the record format,
// independently of the reader and writer under test.

#include "shared/system/Error.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The messages of an error chain, outermost first, joined by " | "; deletes the error.
inline std::string TakeErrorText(CError* error)
{
    std::string text;
    for (CError* e = error; e; e = e->GetInnerError())
    {
        text += text.empty() ? "" : " | ";
        text += e->GetMessage();
    }
    delete error;
    return text;
}

// The messages of the error the work raises, as TakeErrorText gives them; "<no error>" when it
// raises none.
inline std::string ErrorTextOf(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (CError* error)
    {
        return TakeErrorText(error);
    }
    return "<no error>";
}

class CRecordBytes
{
public:
    explicit CRecordBytes(std::size_t size) : m_bytes(size, 0) {}

    template <class T> void Put(std::size_t offset, T value)
    {
        static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8);
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T)); // the build machines are little-endian, like the format
        std::memcpy(m_bytes.data() + offset, raw, sizeof(T));
    }
    void Text(std::size_t offset, const std::string& text)
    {
        std::memcpy(m_bytes.data() + offset, text.data(), text.size());
    }
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

struct SRecordValues
{
    std::int32_t lasers = 3;
    std::int32_t filterCount = 2;
    std::string serial = "AB12345";
    double depth = 6.0;
    float gains[3] = {0.8F, 1.0F, 1.2F};
    float exposure = 0.3F;
    float exposure3DScale = 2.0F;
    std::int32_t serialNumber = 12345; // revisions 5 and 6
    std::string baseSerial;            // revision 6
};

// Image size, depths, world matrix and lasers from offset g: the same in every revision.
inline void PutGeometry(CRecordBytes& r, std::size_t g, const SRecordValues& v)
{
    r.Put<std::int32_t>(g, 480);
    r.Put<std::int32_t>(g + 4, 640);
    r.Put<std::int32_t>(g + 8, v.lasers);
    r.Put<std::int32_t>(g + 12, 1);
    r.Put<double>(g + 16, v.depth);
    r.Put<double>(g + 24, 0.004);
    r.Put<std::int32_t>(g + 32, 400);
    r.Put<std::int32_t>(g + 36, 0);
    r.Put<double>(g + 40, 4.0);
    r.Put<double>(g + 48, 8.0);
    r.Put<std::int32_t>(g + 56, 0);
    for (int k = 0; k < 16; ++k)
    {
        r.Put<double>(g + 60 + 8 * k, k % 5 == 0 ? 1.0 : 0.0);
    }
    for (int i = 0; i < v.lasers; ++i)
    {
        const std::size_t e = g + 188 + 200 * static_cast<std::size_t>(i);
        for (int k = 0; k < 16; ++k)
        {
            r.Put<double>(e + 8 * k, 100.0 * i + k);
        }
        const double plane[9] = {1, 0, 0.1 * i, 0, 1, 0, 2.0 * i, 0, 10};
        for (int k = 0; k < 9; ++k)
        {
            r.Put<double>(e + 128 + 8 * k, plane[k]);
        }
    }
}

inline void PutCamera(CRecordBytes& r, std::size_t c)
{
    r.Put<double>(c, 1000.0);
    r.Put<double>(c + 8, 1010.0);
    r.Put<double>(c + 16, 320.0);
    r.Put<double>(c + 24, 240.0);
}

inline std::vector<std::uint8_t> Revision7Record(const SRecordValues& v = {})
{
    const std::size_t n = static_cast<std::size_t>(v.lasers < 0 ? 0 : v.lasers);
    CRecordBytes r(1204 + 200 * n);
    r.Put<std::int32_t>(0, 7);
    r.Text(4 + 21, v.serial);
    r.Put<std::uint8_t>(4 + 12, 3);
    r.Put<std::uint8_t>(4 + 88, 11);
    r.Put<std::uint8_t>(4 + 92, 22);
    r.Put<std::uint8_t>(4 + 150, 0x5A); // a header byte nothing interprets
    PutGeometry(r, 180, v);
    const std::size_t x = 368 + 200 * n;
    r.Put<double>(x, 1.0);
    PutCamera(r, x + 8);
    r.Put<double>(x + 40, 0.01); // k1
    r.Put<double>(x + 104, 0.0001);
    r.Put<float>(x + 112, v.exposure3DScale);
    for (int k = 0; k < 12; ++k)
    {
        r.Put<float>(x + 116 + 4 * k, 0.5F * k);
        r.Put<std::uint8_t>(x + 164 + k, static_cast<std::uint8_t>(k % 2));
        r.Put<std::int32_t>(x + 176 + 4 * k, 1000 + k);
        r.Put<std::int32_t>(x + 224 + 4 * k, 2000 + k);
    }
    r.Put<std::int32_t>(x + 272, v.filterCount);
    const std::int32_t ids[4] = {0, 2, 4, 7};
    for (int s = 0; s < v.filterCount && s < 4; ++s)
    {
        const std::size_t slot = x + 276 + 20 * static_cast<std::size_t>(s);
        r.Put<std::int32_t>(slot, ids[s]);
        r.Put<float>(slot + 4, 1.0F + 0.1F * s);
        r.Put<float>(slot + 8, 0.25F);
        r.Put<float>(slot + 12, 0.5F);
        r.Put<float>(slot + 16, 0.3F + s);
    }
    r.Put<std::uint8_t>(x + 516, 1);
    r.Put<std::int32_t>(x + 517, 9);
    return r.Bytes();
}

inline std::vector<std::uint8_t> Revision6Record(const SRecordValues& v = {})
{
    const std::size_t n = static_cast<std::size_t>(v.lasers < 0 ? 0 : v.lasers);
    CRecordBytes r(761 + 200 * n);
    r.Put<std::int32_t>(0, 6);
    r.Put<std::int32_t>(4, v.serialNumber);
    PutGeometry(r, 8, v);
    const std::size_t x = 196 + 200 * n;
    r.Put<double>(x, 1.0);
    PutCamera(r, x + 8);
    for (int i = 0; i < 3; ++i)
    {
        r.Put<float>(x + 112 + 4 * static_cast<std::size_t>(i), v.gains[i]);
    }
    r.Put<float>(x + 124, v.exposure);
    r.Put<float>(x + 128, v.exposure3DScale);
    r.Put<std::uint8_t>(x + 148, 1);
    r.Put<std::uint8_t>(x + 181, 1);
    r.Put<std::int32_t>(x + 216, 0);
    r.Text(x + 460, v.baseSerial);
    return r.Bytes();
}

inline std::vector<std::uint8_t> Revision5Record(const SRecordValues& v = {})
{
    const std::size_t n = static_cast<std::size_t>(v.lasers < 0 ? 0 : v.lasers);
    CRecordBytes r(704 + 200 * n);
    r.Put<std::int32_t>(0, 5);
    r.Put<std::int32_t>(4, v.serialNumber);
    PutGeometry(r, 8, v);
    const std::size_t y = 196 + 200 * n;
    r.Put<double>(y + 16, 0.5); // reference point z
    PutCamera(r, y + 24);
    for (int i = 0; i < 3; ++i)
    {
        r.Put<float>(y + 104 + 4 * static_cast<std::size_t>(i), v.gains[i]);
    }
    r.Put<float>(y + 116, v.exposure);
    r.Put<float>(y + 120, v.exposure3DScale);
    r.Put<double>(y + 124, 0.002); // k4
    r.Put<double>(y + 148, 0.0);   // calibration scaling
    return r.Bytes();
}
