#include "components/vxmodel/MethodTrace.h"

#include "compat/com/Bstr.h"
#include "components/vxmodel/IModel.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace
{
// The trace state of the process. The switch and the threshold are atomics; the list of models and the
// lines being delivered share one lock, which is never held while a sink runs.
struct STraceState
{
    struct SDelivery
    {
        IModel* model;
        std::thread::id thread;
    };
    struct SModel
    {
        IModel* model;
        CMethodTrace::FLineDelivery deliver;
    };

    std::atomic<LONG> enableCount{0};
    std::atomic<LONG> threshold{2};
    std::mutex lock;
    std::condition_variable delivered;
    std::vector<SModel> models;        // construction order; the sink is the last
    std::vector<SDelivery> deliveries; // lines being handed to a sink right now
};

STraceState& State()
{
    static STraceState state;
    return state;
}

enum class EValueKind
{
    Int,
    Double,
    Text,
    Pointer,
};

struct SValue
{
    EValueKind kind = EValueKind::Int;
    int number = 0;
    double real = 0.0;
    std::string text;
    std::uintptr_t pointer = 0;
};

bool Accepts(EValueKind kind, char conversion)
{
    switch (kind)
    {
    case EValueKind::Int:
        return std::string_view("diuxXo").find(conversion) != std::string_view::npos;
    case EValueKind::Double:
        return std::string_view("fFeEgGaA").find(conversion) != std::string_view::npos;
    case EValueKind::Text:
        return conversion == 's';
    case EValueKind::Pointer:
        return conversion == 'x' || conversion == 'X' || conversion == 'p';
    }
    return false;
}

template <class... Args> std::string Print(const std::string& directive, Args... args)
{
    int length = std::snprintf(nullptr, 0, directive.c_str(), args...);
    if (length <= 0)
    {
        return {};
    }
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), directive.c_str(), args...);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string PrintValue(std::string directive, char conversion, const SValue& value)
{
    switch (value.kind)
    {
    case EValueKind::Int:
        if (conversion == 'd' || conversion == 'i')
        {
            return Print(directive + conversion, value.number);
        }
        return Print(directive + conversion, static_cast<unsigned int>(value.number));
    case EValueKind::Double:
        return Print(directive + conversion, value.real);
    case EValueKind::Text:
        return Print(directive + conversion, value.text.c_str());
    case EValueKind::Pointer:
        if (conversion == 'p')
        {
            return Print(directive + conversion, reinterpret_cast<const void*>(value.pointer));
        }
        return Print(directive + "ll" + conversion, static_cast<unsigned long long>(value.pointer));
    }
    return {};
}

// printf of one value. A conversion that does not fit the value (or a second one) is copied as it
// stands, so a wrong format can never read a missing argument.
std::u16string FormatValue(const OLECHAR* format, const SValue& value)
{
    std::string in = Utf16ToUtf8(format != nullptr ? std::u16string_view(format) : std::u16string_view());
    std::string out;
    bool used = false;
    std::size_t i = 0;
    while (i < in.size())
    {
        if (in[i] != '%')
        {
            out += in[i++];
            continue;
        }
        if (i + 1 < in.size() && in[i + 1] == '%')
        {
            out += '%';
            i += 2;
            continue;
        }
        std::size_t start = i++;
        std::string directive = "%";
        while (i < in.size() && std::string_view("-+ #0").find(in[i]) != std::string_view::npos)
        {
            directive += in[i++];
        }
        // Width and precision: a line never holds more than kLineLength characters, so neither may
        // ask for more (a format must not make the formatter allocate without bound).
        bool fits = true;
        int number = 0;
        while (i < in.size() && (std::isdigit(static_cast<unsigned char>(in[i])) || in[i] == '.'))
        {
            number = in[i] == '.' ? 0 : std::min(number * 10 + (in[i] - '0'), 100000);
            fits = fits && number <= static_cast<int>(CMethodTrace::kLineLength);
            directive += in[i++];
        }
        while (i < in.size() && std::string_view("hlLqjzt").find(in[i]) != std::string_view::npos)
        {
            ++i; // the value's own type decides the length
        }
        if (i < in.size() && !used && Accepts(value.kind, in[i]) && fits)
        {
            out += PrintValue(directive, in[i], value);
            used = true;
            ++i;
        }
        else
        {
            i = std::min(i + 1, in.size());
            out.append(in, start, i - start);
        }
    }
    std::u16string line = Utf8ToUtf16(out);
    if (line.size() > CMethodTrace::kLineLength)
    {
        std::size_t cut = CMethodTrace::kLineLength;
        if (line[cut - 1] >= 0xD800 && line[cut - 1] <= 0xDBFF)
        {
            --cut; // never leave half of a surrogate pair
        }
        line.resize(cut);
    }
    return line;
}

SValue IntValue(int value)
{
    SValue v;
    v.kind = EValueKind::Int;
    v.number = value;
    return v;
}

SValue RealValue(double value)
{
    SValue v;
    v.kind = EValueKind::Double;
    v.real = value;
    return v;
}

SValue TextValue(const OLECHAR* value)
{
    SValue v;
    v.kind = EValueKind::Text;
    v.text = Utf16ToUtf8(value != nullptr ? std::u16string_view(value) : std::u16string_view());
    return v;
}

SValue PointerValue(const void* value)
{
    SValue v;
    v.kind = EValueKind::Pointer;
    v.pointer = reinterpret_cast<std::uintptr_t>(value);
    return v;
}

// Hands one line to the sink. No lock is held while the sink runs; a model that goes away meanwhile
// waits for the line in UnregisterModel.
void Emit(const std::u16string& text, int level) noexcept
{
    STraceState& state = State();
    if (state.enableCount.load(std::memory_order_acquire) <= 0 ||
        level < state.threshold.load(std::memory_order_acquire))
    {
        return;
    }
    try
    {
        STraceState::SModel sink{};
        std::thread::id self = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> guard(state.lock);
            if (state.models.empty())
            {
                return;
            }
            sink = state.models.back();
            state.deliveries.push_back({sink.model, self});
        }
        BSTR line = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (line != nullptr)
        {
            sink.deliver(sink.model, line);
            SysFreeString(line);
        }
        {
            std::lock_guard<std::mutex> guard(state.lock);
            auto found = std::find_if(state.deliveries.begin(), state.deliveries.end(),
                                      [&](const STraceState::SDelivery& d)
                                      { return d.model == sink.model && d.thread == self; });
            if (found != state.deliveries.end())
            {
                state.deliveries.erase(found);
            }
        }
        state.delivered.notify_all();
    }
    catch (...)
    {
        // A trace line is never an error source.
    }
}
} // namespace

CMethodTrace::CMethodTrace(const void* owner, const OLECHAR* text)
{
    static_cast<void>(owner);
    Write(text != nullptr ? std::u16string(text) : std::u16string(), 0);
}

CMethodTrace::CMethodTrace(const void* owner, const OLECHAR* format, int value)
{
    static_cast<void>(owner);
    Write(Format(format, value), 0);
}

CMethodTrace::CMethodTrace(const void* owner, const OLECHAR* format, const OLECHAR* value)
{
    static_cast<void>(owner);
    Write(Format(format, value), 0);
}

CMethodTrace::CMethodTrace(const void* owner, const OLECHAR* format, float value)
{
    static_cast<void>(owner);
    Write(Format(format, static_cast<double>(value)), 0);
}

CMethodTrace::CMethodTrace(const OLECHAR* format, int value)
{
    Write(Format(format, value), 2);
}

CMethodTrace::~CMethodTrace()
{
    m_level = 0;
}

void CMethodTrace::WriteLine(const OLECHAR* text, int level)
{
    Write(text != nullptr ? std::u16string(text) : std::u16string(), level);
}

void CMethodTrace::LogResult(const OLECHAR* format, int value, int level)
{
    Write(Format(format, value), level);
}

void CMethodTrace::LogResult(const OLECHAR* format, float value, int level)
{
    Write(Format(format, static_cast<double>(value)), level);
}

void CMethodTrace::LogResult(const OLECHAR* format, double value, int level)
{
    Write(Format(format, value), level);
}

void CMethodTrace::LogResult(const OLECHAR* format, const OLECHAR* value, int level)
{
    Write(Format(format, value), level);
}

void CMethodTrace::LogResult(const OLECHAR* format, const void* value, int level)
{
    Write(Format(format, value), level);
}

void CMethodTrace::Write(const std::u16string& text, int level)
{
    m_level = level;
    Emit(text, level);
}

std::u16string CMethodTrace::Format(const OLECHAR* format, int value)
{
    return FormatValue(format, IntValue(value));
}

std::u16string CMethodTrace::Format(const OLECHAR* format, double value)
{
    return FormatValue(format, RealValue(value));
}

std::u16string CMethodTrace::Format(const OLECHAR* format, const OLECHAR* value)
{
    return FormatValue(format, TextValue(value));
}

std::u16string CMethodTrace::Format(const OLECHAR* format, const void* value)
{
    return FormatValue(format, PointerValue(value));
}

void CMethodTrace::EnableTrace(LONG bEnable, LONG level)
{
    STraceState& state = State();
    state.enableCount.store(bEnable != 0 ? 1 : 0, std::memory_order_release);
    if (bEnable != 0 && level >= 0)
    {
        state.threshold.store(level, std::memory_order_release);
    }
}

bool CMethodTrace::IsEnabled()
{
    return EnableCount() > 0;
}

LONG CMethodTrace::Threshold()
{
    return State().threshold.load(std::memory_order_acquire);
}

LONG CMethodTrace::EnableCount()
{
    return State().enableCount.load(std::memory_order_acquire);
}

CMethodTrace::CSuspension::CSuspension()
{
    State().enableCount.fetch_sub(1, std::memory_order_acq_rel);
}

CMethodTrace::CSuspension::~CSuspension()
{
    State().enableCount.fetch_add(1, std::memory_order_acq_rel);
}

void CMethodTrace::RegisterModel(IModel* model, FLineDelivery deliver)
{
    STraceState& state = State();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.models.push_back({model, deliver});
    }
    EnableTrace(1, 2);
}

void CMethodTrace::UnregisterModel(IModel* model)
{
    STraceState& state = State();
    std::unique_lock<std::mutex> guard(state.lock);
    auto found = std::find_if(state.models.rbegin(), state.models.rend(),
                              [model](const STraceState::SModel& m) { return m.model == model; });
    if (found == state.models.rend())
    {
        return;
    }
    state.models.erase(std::next(found).base());
    if (state.models.empty())
    {
        EnableTrace(0, 0);
    }
    // A line being handed to this model on another thread must end before the model goes. A line on
    // this thread is the caller's own call, further up this very stack.
    std::thread::id self = std::this_thread::get_id();
    auto busy = [&]
    {
        return std::any_of(state.deliveries.begin(), state.deliveries.end(),
                           [&](const STraceState::SDelivery& d)
                           { return d.model == model && d.thread != self; });
    };
    while (busy())
    {
        if (!state.delivered.wait_for(guard, std::chrono::seconds(30), [&] { return !busy(); }))
        {
            std::fprintf(stderr, "VXModel: a model waits for a trace sink that has run for 30 s\n");
        }
    }
}

IModel* CMethodTrace::Sink()
{
    STraceState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.models.empty() ? nullptr : state.models.back().model;
}
