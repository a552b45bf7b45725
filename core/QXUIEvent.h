#pragma once

// Codes of widget events; carried by plain QXEvent records.
struct QXUIEvent {
    static constexpr int SCHEME_UPDATE = 300;
    static constexpr int EXPAND = 301;
    static constexpr int LINK_OVER = 302;
    static constexpr int LINK_DOWN = 303;
    static constexpr int CHANGE = 304;
    static constexpr int CHANGE_TXT = 305;
    static constexpr int MOUSE_OVER = 306;
    static constexpr int MOUSE_OUT = 307;
    static constexpr int INPUT_ENTER = 308;
};
