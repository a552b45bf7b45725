#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "core/QXWeakRef.h"

// A shared, counted callable: a plain function, a member function bound to an
// object, or a script function. Listeners, scheduled calls, tweens and loader
// callbacks all hold one. Callbacks receive one untyped pointer.
class QXFunction {
public:
    class Handle {
    public:
        Handle() = default;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        virtual ~Handle() = default;

        virtual void execute(void* arg) = 0;
        // argClass: the script class of what arg points at (null when it has
        // none). Only script functions need it.
        virtual void executeTyped(void* arg, const char* argClass)
        {
            (void)argClass;
            execute(arg);
        }
        virtual std::intptr_t functionId() const = 0;
        virtual std::intptr_t objectId() const = 0;
        // Whether both handles denote the same callable: same function bound to
        // the same object. Listener lookup relies on this. Handles of one
        // callable always answer the same objectId.
        virtual bool sameCallable(const Handle& other) const
        {
            return functionId() == other.functionId() && objectId() == other.objectId();
        }

        int refCount = 1;
    };

    using Func = void (*)(void*);

    class GlobalHandle : public Handle {
    public:
        explicit GlobalHandle(Func function) : mFunction(function) {}
        void execute(void* arg) override
        {
            if (mFunction)
                mFunction(arg);
        }
        std::intptr_t functionId() const override { return reinterpret_cast<std::intptr_t>(mFunction); }
        std::intptr_t objectId() const override { return 0; }

    private:
        Func mFunction;
    };

    // Base of member-function handles; objectId is the bound object.
    class ClassHandle : public Handle {
    public:
        explicit ClassHandle(void* object) : mObject(object) {}
        std::intptr_t objectId() const override { return reinterpret_cast<std::intptr_t>(mObject); }

    protected:
        void* mObject;
    };

    // A method of an engine object (a weak target) is bound weakly: once the
    // object is deleted the handle does nothing, so a listener or scheduled
    // call left behind never calls into freed memory.
    template <class T>
    class MethodHandle : public ClassHandle {
    public:
        using Method = void (T::*)(void*);
        MethodHandle(T* object, Method method) : ClassHandle(object), mMethod(method)
        {
            if constexpr (kWatched)
                mWatch.reset(object);
        }
        void execute(void* arg) override
        {
            T* object = static_cast<T*>(mObject);
            if constexpr (kWatched) {
                if (!mWatch)
                    return;
            }
            if (object && mMethod != nullptr)
                (object->*mMethod)(arg);
        }
        // Member pointers have no integer form; the first word of their
        // representation serves as an id, sameCallable compares them exactly.
        std::intptr_t functionId() const override
        {
            std::intptr_t id = 0;
            std::memcpy(&id, &mMethod, sizeof(id) < sizeof(mMethod) ? sizeof(id) : sizeof(mMethod));
            return id;
        }
        bool sameCallable(const Handle& other) const override
        {
            const auto* same = dynamic_cast<const MethodHandle<T>*>(&other);
            return same && same->mObject == mObject && same->mMethod == mMethod;
        }

    private:
        static constexpr bool kWatched = std::is_base_of_v<QXWeakTarget, T>;
        struct NoWatch {};

        Method mMethod;
        std::conditional_t<kWatched, QXWeakRef<const QXWeakTarget>, NoWatch> mWatch;
    };

    // A script function held by its reference id. The script host installs
    // the hooks that call and release it (core itself has no script engine),
    // or derives its own handle and overrides execute.
    class ScriptHandle : public Handle {
    public:
        struct Hooks {
            void (*execute)(ScriptHandle& handle, void* arg, const char* argClass) = nullptr;
            std::intptr_t (*functionId)(const ScriptHandle& handle) = nullptr;
            void (*release)(ScriptHandle& handle) = nullptr;
        };

        // host: the script state the reference lives in (opaque to core).
        // typeName: the class the script asked to receive the argument as; a
        // host passes it only when the argument is of that class.
        ScriptHandle(int refId, std::string typeName, void* host = nullptr)
            : refId(refId), typeName(std::move(typeName)), host(host)
        {
        }
        ~ScriptHandle() override;
        void execute(void* arg) override { executeTyped(arg, nullptr); }
        void executeTyped(void* arg, const char* argClass) override;
        std::intptr_t functionId() const override;
        std::intptr_t objectId() const override { return 0; }

        static void setHooks(const Hooks& hooks);
        static const Hooks& hooks();

        int refId;
        std::string typeName;
        void* host;
    };

    QXFunction() = default;
    // Adopts a handle made with count 1 (e.g. by the platform's script factory).
    explicit QXFunction(Handle* handle) : mHandle(handle) {}
    QXFunction(const QXFunction& other) : mHandle(other.mHandle)
    {
        if (mHandle)
            ++mHandle->refCount;
    }
    QXFunction(QXFunction&& other) noexcept : mHandle(other.mHandle) { other.mHandle = nullptr; }
    QXFunction& operator=(const QXFunction& other)
    {
        // Take the new count first so assigning a value to itself is safe.
        Handle* incoming = other.mHandle;
        if (incoming)
            ++incoming->refCount;
        drop();
        mHandle = incoming;
        return *this;
    }
    QXFunction& operator=(QXFunction&& other) noexcept
    {
        if (this != &other) {
            drop();
            mHandle = other.mHandle;
            other.mHandle = nullptr;
        }
        return *this;
    }
    ~QXFunction() { drop(); }

    static QXFunction fromFunction(Func function)
    {
        QXFunction f;
        f.bindFunction(function);
        return f;
    }
    // object may be of a class derived from the method's class.
    template <class T, class U>
    static QXFunction fromMethod(T* object, void (U::*method)(void*))
    {
        QXFunction f;
        f.bindMethod(object, method);
        return f;
    }

    void bindFunction(Func function) { adopt(new GlobalHandle(function)); }
    template <class T, class U>
    void bindMethod(T* object, void (U::*method)(void*))
    {
        adopt(new MethodHandle<U>(static_cast<U*>(object), method));
    }

    // argClass: the script class of what arg points at, null when it has
    // none (a script function then receives an untyped value).
    void execute(void* arg, const char* argClass = nullptr) const
    {
        if (mHandle)
            mHandle->executeTyped(arg, argClass);
    }
    bool hasHandle() const { return mHandle != nullptr; }
    Handle* handle() const { return mHandle; }
    void reset() { drop(); }
    // Both hold handles denoting the same callable; an empty value matches nothing.
    // The bound objects are compared first: a url with thousands of
    // listeners, each bound to its own object, is searched without a type
    // test per listener.
    bool sameCallable(const QXFunction& other) const
    {
        return mHandle && other.mHandle && mHandle->objectId() == other.mHandle->objectId() &&
               mHandle->sameCallable(*other.mHandle);
    }

private:
    void adopt(Handle* handle)
    {
        drop();
        mHandle = handle;
    }
    void drop()
    {
        Handle* handle = mHandle;
        mHandle = nullptr;
        if (handle && --handle->refCount <= 0)
            delete handle;
    }

    Handle* mHandle = nullptr;
};
