#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

#include <cstdint>
#include <string>

class IModel;

// One scope of the store's method trace: a stack object that writes its text as one line when it
// opens and nothing when it closes. Lines go to the trace sink (the FireLog of one Model object, whose
// clients receive them as OnLog events) while tracing is on and their level is at or above the
// threshold. Formatted lines take one value; a result longer than 259 characters is cut there.
// Integers and HRESULTs print with %d, texts with %s, interface pointers with %x.
//
//   CMethodTrace trace(this, u"CArchiveModel::Create [openmode = %d]", openmode);
//   trace.LogResult(u"count = %d", count, 1);
class CMethodTrace
{
public:
    static constexpr std::size_t kLineLength = 259;

    CMethodTrace(const void* owner, const OLECHAR* text);
    CMethodTrace(const void* owner, const OLECHAR* format, int value);
    CMethodTrace(const void* owner, const OLECHAR* format, const OLECHAR* value);
    CMethodTrace(const void* owner, const OLECHAR* format, float value);
    // The level-2 scope of a failure: CMethodTrace error(u"ERROR (%d)", hr);
    CMethodTrace(const OLECHAR* format, int value);
    CMethodTrace(const CMethodTrace&) = delete;
    CMethodTrace& operator=(const CMethodTrace&) = delete;
    ~CMethodTrace();

    void WriteLine(const OLECHAR* text, int level);
    void LogResult(const OLECHAR* format, int value, int level);
    void LogResult(const OLECHAR* format, float value, int level);
    void LogResult(const OLECHAR* format, double value, int level);
    void LogResult(const OLECHAR* format, const OLECHAR* value, int level);
    // For "{%x}" lines: the pointer's full width is printed.
    void LogResult(const OLECHAR* format, const void* value, int level);

    int Level() const { return m_level; }

    // The process-wide trace switch (IModel::EnableTrace): on when bEnable is not 0, off otherwise; the
    // threshold becomes `level` when tracing is switched on and `level` is 0 or more.
    static void EnableTrace(LONG bEnable, LONG level);
    static bool IsEnabled();
    static LONG Threshold();
    static LONG EnableCount();

    // Bulk operations silence what they call: the enable count goes down by one while a suspension
    // lives. Suspensions nest; EnableTrace in between sets the count outright.
    class CSuspension
    {
    public:
        CSuspension();
        CSuspension(const CSuspension&) = delete;
        CSuspension& operator=(const CSuspension&) = delete;
        ~CSuspension();
    };

    // The Model objects register here for their whole life, in construction order. The sink is the most
    // recently constructed model still alive. Registering turns tracing on at threshold 2. Unregistering
    // the last model turns tracing off; unregistering any other changes neither the sink nor the switch.
    // Unregistering waits until no other thread is delivering a line to that model.
    // `deliver` hands a line to the model without a virtual call, so that a line written on another
    // thread while the model's object is still being built or torn down never reads its vtable.
    using FLineDelivery = HRESULT (*)(IModel* model, BSTR line);
    static void RegisterModel(IModel* model, FLineDelivery deliver);
    static void UnregisterModel(IModel* model);
    // The current sink, for tests and diagnostics (no reference is added).
    static IModel* Sink();

    // The text of a formatted line, as it would be written (cut to kLineLength).
    static std::u16string Format(const OLECHAR* format, int value);
    static std::u16string Format(const OLECHAR* format, double value);
    static std::u16string Format(const OLECHAR* format, const OLECHAR* value);
    static std::u16string Format(const OLECHAR* format, const void* value);

private:
    void Write(const std::u16string& text, int level);

    int m_level = 0;
};
