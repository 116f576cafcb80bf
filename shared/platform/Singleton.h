#pragma once

#include "framework/ui_framework/RefPtr.h"
#include "shared/platform/ISingleton.h"
#include "shared/platform/SingletonError.h"

#include <mutex>
#include <string>

// One instance of T, handed out as interface I, per module: the state lives in a function-local
// static of a hidden class, so each shared library that compiles the core keeps its own. The
// static's initialisation is thread-safe, so no first call has to happen before other threads
// start. The instance is released when the module unloads.
template <class T, class I> class CSingleton : public ISingleton
{
public:
    // A new reference to the instance, created on the first call.
    static CRefPtr<I> GetSingleton()
    {
        State& state = GetState();
        std::lock_guard<std::mutex> guard(state.guard);
        try
        {
            if (!state.instance)
            {
                state.instance = static_cast<I*>(new T());
            }
            CRefPtr<I> result = state.instance;
            VALIDATE_POINTER_VX_v2(result.Get(), 1);
            return result;
        }
        catch (...)
        {
            throw WrapCurrentError<CSingletonError>("Singleton", __LINE__,
                                                    "Error allocating memory for a singleton object");
        }
    }

    const char* GetName() override
    {
        State& state = GetState();
        std::lock_guard<std::mutex> guard(state.nameGuard);
        return state.name.c_str();
    }

    void SetName(const char* name) override
    {
        State& state = GetState();
        std::lock_guard<std::mutex> guard(state.nameGuard);
        state.name = name ? name : "";
    }

private:
    struct State
    {
        std::mutex guard;
        CRefPtr<I> instance;
        // Its own lock: the instance's constructor names itself while guard is held.
        std::mutex nameGuard;
        std::string name;
    };

    static State& GetState()
    {
        static State state;
        return state;
    }
};
