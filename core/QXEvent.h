#pragma once

class QXEventDispatcher;

// An event record, built by the raising code and passed by pointer to every
// listener. The codes are part of the script API and never change.
class QXEvent {
public:
    static constexpr int ADDED = 0;
    static constexpr int ADDED_TO_STAGE = 1;
    static constexpr int ENTER_FRAME = 2;
    static constexpr int REMOVED = 3;
    static constexpr int REMOVED_FROM_STAGE = 4;
    static constexpr int TRIGGERED = 5;
    static constexpr int RESIZE = 6;
    static constexpr int COMPLETE = 7;
    static constexpr int CONTEXT3D_CREATE = 8;
    static constexpr int ROOT_CREATED = 9;
    static constexpr int TEXTURES_RESTORED = 10;
    static constexpr int IO_ERROR = 11;
    static constexpr int SECURITY_ERROR = 12;
    static constexpr int PARSE_ERROR = 13;
    static constexpr int FATAL_ERROR = 14;
    static constexpr int CHANGE = 15;
    static constexpr int CANCEL = 16;
    static constexpr int MOUSE_SCROLL = 17;
    static constexpr int OPEN = 18;
    static constexpr int CLOSE = 19;
    static constexpr int SELECT = 20;
    static constexpr int MOVE = 21;
    static constexpr int FULLSCREEN = 22;
    static constexpr int LOSTED = 23;
    static constexpr int ACTIVATE = 24;
    static constexpr int DEACTIVATE = 25;
    static constexpr int CHAR = 26;
    static constexpr int CONNECT = 27;
    static constexpr int SOCKET_DATA = 28;
    static constexpr int VISIBLE = 29;
    static constexpr int PROGRESS = 30;

    QXEvent() = default;
    QXEvent(QXEventDispatcher* target, int type) { init(target, type); }
    QXEvent(const QXEvent&) = default;
    QXEvent& operator=(const QXEvent&) = default;
    virtual ~QXEvent() = default;

    // The script class of this record: listeners are handed the record as
    // what it is, never as a larger record it might be mistaken for.
    virtual const char* scriptClass() const { return "QXEvent"; }

    void init(QXEventDispatcher* eventTarget, int eventType)
    {
        target = eventTarget;
        currentTarget = nullptr;
        type = eventType;
        stopped = false;
        data = nullptr;
        elapsedTime = 0.0f;
    }

    QXEventDispatcher* getTarget() const { return target; }
    QXEventDispatcher* getCurrentTarget() const { return currentTarget; }
    int getType() const { return type; }
    void* getData() const { return data; }
    float getElapsedTime() const { return elapsedTime; }
    // Carried for scripts; the dispatcher never reads it.
    void stopPropagation() { stopped = true; }
    void openPropagation() { stopped = false; }

    QXEventDispatcher* target = nullptr;
    QXEventDispatcher* currentTarget = nullptr;
    int type = 0;
    bool stopped = false;
    void* data = nullptr;
    float elapsedTime = 0.0f;
};
