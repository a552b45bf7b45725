#pragma once

#include <exception>
#include <new>
#include <stdexcept>

#include <lua.hpp>

// Every C function a script can call goes through guarded<F>. An engine
// exception must not reach the Lua library: the build this engine links is
// compiled as C++, and its own catch-all would take the exception and hand
// the script a stray value as the error (pcall answering false and a
// function); a build compiled as C could not unwind through its frames at
// all. The guard catches it at the boundary and raises it as a script error
// instead: an allocation failure (std::bad_alloc, std::length_error) as
// "not enough memory for <member>", any other exception as
// "<member>: <text>". Only standard exceptions are caught, since Lua's own
// errors travel as exceptions of its own in that build. The error is raised
// after the handler has been left, so no handled exception is live while
// Lua unwinds.
//
// guarded<F> is a plain function of its own for each F, with no upvalues of
// its own, so a closure built on it keeps its upvalues where F reads them
// and lua_tocfunction still returns a function that can be called directly.
// Script errors F raises pass through untouched (the guard holds nothing
// that needs destroying).
class ScriptCallGuard {
public:
    template <lua_CFunction F>
    static int guarded(lua_State* L)
    {
        Failure failure;
        try {
            return F(L);
        } catch (const std::bad_alloc&) {
            failure = Failure::Memory;
        } catch (const std::length_error&) {
            failure = Failure::Memory;
        } catch (const std::exception& error) {
            failure = Failure::Other;
            keepText(error.what());
        }
        return raise(L, failure, &guarded<F>);
    }

    // The script name the guarded function answers to in error texts. Each
    // registration notes it (push below, and the class members' in
    // bindings/GuardedRegistration.h); a function registered under several
    // names keeps the first.
    static void noteName(lua_CFunction guardedFunction, const char* name);

    // lua_pushcclosure(L, F, upvalues) (0 for lua_pushcfunction), guarded.
    template <lua_CFunction F>
    static void push(lua_State* L, const char* name, int upvalues = 0)
    {
        noteName(&guarded<F>, name);
        lua_pushcclosure(L, &guarded<F>, upvalues);
    }

    // Whether function is a guarded function (one noted by a registration).
    static bool isGuarded(lua_CFunction function);

private:
    enum class Failure { Memory, Other };

    static void keepText(const char* text) noexcept;
    static int raise(lua_State* L, Failure failure, lua_CFunction guardedFunction);
};
