#include "device/parts/NullColorFilter.h"

namespace
{
[[noreturn]] void NotInstalled(int line)
{
    throw NewError<CError>(nullptr, "NullColorFilter", line, "%s",
                           "No color filter is installed for this scanner revision");
}
} // namespace

void CNullColorFilter::RefreshSettings()
{
    NotInstalled(__LINE__);
}

void CNullColorFilter::GoRelative(double, double)
{
    NotInstalled(__LINE__);
}

void CNullColorFilter::GoRelative(std::int32_t, std::uint32_t)
{
    NotInstalled(__LINE__);
}

void CNullColorFilter::GoAbsolute(double, double)
{
    NotInstalled(__LINE__);
}

void CNullColorFilter::GoAbsolute(std::int32_t, std::uint32_t)
{
    NotInstalled(__LINE__);
}

void CNullColorFilter::Stop()
{
    NotInstalled(__LINE__);
}

void CNullColorFilter::Locate()
{
    NotInstalled(__LINE__);
}

std::int32_t CNullColorFilter::GetHomeReference()
{
    NotInstalled(__LINE__);
}

bool CNullColorFilter::IsStopRequested()
{
    return false;
}

bool CNullColorFilter::IsInstalled()
{
    return false;
}

std::uint32_t CNullColorFilter::GetFilterCount()
{
    NotInstalled(__LINE__);
}

const SFilterDescriptor* CNullColorFilter::GetFilterDescriptor(std::uint32_t)
{
    NotInstalled(__LINE__);
}

std::int32_t CNullColorFilter::GetFilterPosition(std::uint32_t, std::int32_t)
{
    NotInstalled(__LINE__);
}

void CNullColorFilter::MoveToFilter(std::int32_t, std::int32_t)
{
    NotInstalled(__LINE__);
}

void CNullColorFilter::GoEdgeCheck()
{
    NotInstalled(__LINE__);
}
