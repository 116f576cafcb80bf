// libFuzzer target over the grid stream reader: the first byte picks the grid type (the scan
// engine's grid with its frame in front, or one of the model store's grids without), the rest is
// the stream. Whatever the bytes, reading ends with a grid or an IMatrixError; a stream that reads
// is written again to exactly the bytes that were read.

#include "framework/scan_framework/scanappframework/Matrix.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
template <class G> void ReadAndWriteBack(const std::string& bytes)
{
    std::istringstream in(bytes);
    G grid;
    try
    {
        grid.Read(in);
    }
    catch (CError* error)
    {
        delete error;
        return;
    }
    const std::streamoff position = in.tellg();
    const std::size_t taken = position < 0 ? bytes.size() : static_cast<std::size_t>(position);
    std::ostringstream out;
    try
    {
        grid.Write(out);
    }
    catch (CError* error)
    {
        delete error;
        std::abort(); // what was read must write again
    }
    if (out.str() != bytes.substr(0, taken))
    {
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6)
    {
    case 0:
        ReadAndWriteBack<CMatrix<double, 3, 0>>(bytes);
        break;
    case 1:
        ReadAndWriteBack<CMatrix<int, 1, 0>>(bytes);
        break;
    case 2:
        ReadAndWriteBack<CMatrix<int, 2, 0>>(bytes);
        break;
    case 3:
        ReadAndWriteBack<CMatrix<long, 1, 0>>(bytes);
        break;
    case 4:
        ReadAndWriteBack<CMatrix<float, 1, 0>>(bytes);
        break;
    default:
        ReadAndWriteBack<CMatrix<bool, 1, 0>>(bytes);
        break;
    }
    return 0;
}
