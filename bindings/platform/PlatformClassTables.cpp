// The class tables of the platform layer's script classes: input (touch,
// key codes), sound, the socket, the asset queue and the platform itself.
#include "bindings/platform/PlatformClassTables.h"

namespace {

// Values of the key code classes, which no engine class holds yet. The
// input code that brings QXKeyboardCode and QXKeyboardCodeMac replaces them
// with the classes' own constants.
namespace pending {

// Key codes by position on the keyboard, not by character: Q to P run 16 to 25, A to L 30 to 38
// and Z to M 44 to 50. The enum is unscoped, so its values convert to plain numbers in the
// constant table without a cast, while the struct around it keeps names such as A and F1 apart
// from the same names in QXKeyboardCodeMac, where they have other values. Every value is written
// out because the numbering has gaps; a new key must bring its own number and a row in
// kQXKeyboardCodeConstants.
struct QXKeyboardCode {
    enum : int {
        // Zero stands for no key in this set, unlike QXKeyboardCodeMac, where 0 is the A key. The
        // digits 1 to 9 sit one above their face value, so NUM5 is 5 + 1 = 6, but NUM0 follows
        // NUM9 at 11; the same sum for 0 would give 1, which is ESCAPE.
        UNASSIGNED = 0, ESCAPE = 1, NUM1 = 2, NUM2 = 3, NUM3 = 4, NUM4 = 5, NUM5 = 6, NUM6 = 7, NUM7 = 8, NUM8 = 9,
        NUM9 = 10, NUM0 = 11, MINUS = 12, EQUALS = 13, BACK = 14, TAB = 15, Q = 16, W = 17, E = 18, R = 19, T = 20,
        // Letters can't be reached by counting from A: A + 1 is 31, which is S, while B is 48.
        Y = 21, U = 22, I = 23, O = 24, P = 25, LBRACKET = 26, RBRACKET = 27, RETURN = 28, LCONTROL = 29, A = 30,
        S = 31, D = 32, F = 33, G = 34, H = 35, J = 36, K = 37, L = 38, SEMICOLON = 39, APOSTROPHE = 40, GRAVE = 41,
        LSHIFT = 42, BACKSLASH = 43, Z = 44, X = 45, C = 46, V = 47, B = 48, N = 49, M = 50, COMMA = 51,
        // F1 to F10 are 58 plus their number, and the run ends there: 58 + 11 is 69, which is
        // NUMLOCK. F11 and F12 are 87 and 88, and F13 starts again at 100.
        PERIOD = 52, SLASH = 53, RSHIFT = 54, MULTIPLY = 55, LMENU = 56, SPACE = 57, CAPITAL = 58, F1 = 59, F2 = 60,
        F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67, F10 = 68, NUMLOCK = 69, SCROLL = 70,
        // The number pad is counted row by row from the top, with SUBTRACT and ADD closing the
        // first two rows, so a pad digit can't be computed from its face value: NUMPAD7 is 71 but
        // NUMPAD4 is 75 and NUMPAD1 is 79.
        NUMPAD7 = 71, NUMPAD8 = 72, NUMPAD9 = 73, SUBTRACT = 74, NUMPAD4 = 75, NUMPAD5 = 76, NUMPAD6 = 77, ADD = 78,
        NUMPAD1 = 79, NUMPAD2 = 80, NUMPAD3 = 81, NUMPAD0 = 82, DECIMAL = 83, OEM_102 = 86, F11 = 87, F12 = 88,
        F13 = 100, F14 = 101, F15 = 102, KANA = 112, ABNT_C1 = 115, CONVERT = 121, NOCONVERT = 123, YEN = 125,
        ABNT_C2 = 126, NUMPADEQUALS = 141, PREVTRACK = 144, AT = 145, COLON = 146, UNDERLINE = 147, KANJI = 148,
        // From here on, several keys are the twin of an earlier one plus 128: NUMPADENTER is
        // RETURN 28 + 128 = 156 and RCONTROL is LCONTROL 29 + 128 = 157. Code that keeps only the
        // low seven bits would merge such pairs, and a signed byte can't hold them.
        STOP = 149, AX = 150, UNLABELED = 151, NEXTTRACK = 153, NUMPADENTER = 156, RCONTROL = 157, MUTE = 160,
        CALCULATOR = 161, PLAYPAUSE = 162, MEDIASTOP = 164, VOLUMEDOWN = 174, VOLUMEUP = 176, WEBHOME = 178,
        // The same step of 128 links DIVIDE (181) to SLASH (53) and RMENU (184) to LMENU (56). It
        // also links the navigation keys to the pad keys: HOME (199) to NUMPAD7 (71), UP (200) to
        // NUMPAD8 (72).
        NUMPADCOMMA = 179, DIVIDE = 181, SYSRQ = 183, RMENU = 184, PAUSE = 197, HOME = 199, UP = 200, PGUP = 201,
        // The arrows are not adjacent: PGUP (201) and END (207) lie between UP (200) and DOWN
        // (208), so a range test would take in other keys. The Windows headers define DELETE as a
        // macro, so including windows.h ahead of this enum would break the enumerator.
        LEFT = 203, RIGHT = 205, END = 207, DOWN = 208, PGDOWN = 209, INSERT = 210, DELETE = 211, LWIN = 219,
        RWIN = 220, APPS = 221, POWER = 222, SLEEP = 223, WAKE = 227, WEBSEARCH = 229, WEBFAVORITES = 230,
        WEBREFRESH = 231, WEBSTOP = 232, WEBFORWARD = 233, WEBBACK = 234, MYCOMPUTER = 235, MAIL = 236,
        MEDIASELECT = 237,
    };
};

// The Mac counterpart, a separate numbering with no fixed offset to QXKeyboardCode: F1 is 122 here
// and 59 there, and 59 here is Control. Comparing a code from one set with a constant of the other
// compiles and runs but matches the wrong key. The spelling differs too, Escape against ESCAPE,
// and Lua names are case-sensitive, so a script can't switch sets by changing the class name
// alone. The values stay within 0 to 126.
struct QXKeyboardCodeMac {
    enum : int {
        // A is 0, so a code of zero is a real key in this set and can't be tested as "no key
        // pressed".
        A = 0, S = 1, D = 2, F = 3, H = 4, G = 5, Z = 6, X = 7, C = 8, V = 9, B = 11, Q = 12, W = 13, E = 14,
        // The digits follow no formula: NUM6 (22) comes before NUM5 (23), and NUM9 (25) before
        // NUM7 (26). Counting four on from NUM1 gives 18 + 4 = 22, which is NUM6 rather than NUM5.
        R = 15, Y = 16, T = 17, NUM1 = 18, NUM2 = 19, NUM3 = 20, NUM4 = 21, NUM6 = 22, NUM5 = 23, Equal = 24,
        NUM9 = 25, NUM7 = 26, Minus = 27, NUM8 = 28, NUM0 = 29, RightBracket = 30, O = 31, U = 32, LeftBracket = 33,
        I = 34, P = 35, L = 37, J = 38, Quote = 39, K = 40, Semicolon = 41, Backslash = 42, Comma = 43, Slash = 44,
        N = 45, M = 46, Period = 47, Grave = 50, KeypadDecimal = 65, KeypadMultiply = 67, KeypadPlus = 69,
        KeypadClear = 71, KeypadDivide = 75, KeypadEnter = 76, KeypadMinus = 78, KeypadEquals = 81, Keypad0 = 82,
        // The pad digits run from Keypad0 at 82 to Keypad7 at 89, then skip 90, which is F20, so
        // Keypad8 is 91 and not 82 + 8.
        Keypad1 = 83, Keypad2 = 84, Keypad3 = 85, Keypad4 = 86, Keypad5 = 87, Keypad6 = 88, Keypad7 = 89,
        // The list stops ascending here: Return (36) fills the gap between P (35) and L (37).
        // Order carries no meaning, since each enumerator has its own number. Delete is the Mac
        // key that erases backwards, the one the other set calls BACK; the match for its DELETE is
        // ForwardDelete (117).
        Keypad8 = 91, Keypad9 = 92, Return = 36, Tab = 48, Space = 49, Delete = 51, Escape = 53, Command = 55,
        // Left and right modifiers have separate codes with no common distance: Shift 56 and
        // RightShift 60 are four apart, Option 58 and RightOption 61 three, and RightCommand (54)
        // lies below Command (55). Code that accepts either side must test both.
        Shift = 56, CapsLock = 57, Option = 58, Control = 59, RightCommand = 54, RightShift = 60, RightOption = 61,
        RightControl = 62, Function = 63, F17 = 64, VolumeUp = 72, VolumeDown = 73, Mute = 74, F18 = 79, F19 = 80,
        // Function keys are scattered, with F3 (99) between F7 (98) and F8 (100), so a function
        // key's number can't be derived from its code by subtraction.
        F20 = 90, F5 = 96, F6 = 97, F7 = 98, F3 = 99, F8 = 100, F9 = 101, F11 = 103, F13 = 105, F16 = 106,
        F14 = 107, F10 = 109, F12 = 111, F15 = 113, Help = 114, Home = 115, PageUp = 116, ForwardDelete = 117,
        // Here the four arrows are adjacent, 123 to 126 in the order left, right, down, up.
        F4 = 118, End = 119, F2 = 120, PageDown = 121, F1 = 122, LeftArrow = 123, RightArrow = 124, DownArrow = 125,
        UpArrow = 126,
    };
};

}  // namespace pending

// The names scripts use, paired with their values; the QXKeyboardCode row of kClasses hands this
// table on. Each name is written twice, once as text and once as the enumerator, and the compiler
// doesn't compare them: a misspelt string still builds and puts the key under the wrong name. An
// enumerator without a row also builds, but the table then lacks it. When the engine's own class
// takes over, the qualified values change while the strings must stay, as scripts depend on them.
const ScriptConstant kQXKeyboardCodeConstants[] = {
    {"UNASSIGNED", pending::QXKeyboardCode::UNASSIGNED}, {"ESCAPE", pending::QXKeyboardCode::ESCAPE},
    {"NUM1", pending::QXKeyboardCode::NUM1}, {"NUM2", pending::QXKeyboardCode::NUM2},
    {"NUM3", pending::QXKeyboardCode::NUM3}, {"NUM4", pending::QXKeyboardCode::NUM4},
    {"NUM5", pending::QXKeyboardCode::NUM5}, {"NUM6", pending::QXKeyboardCode::NUM6},
    {"NUM7", pending::QXKeyboardCode::NUM7}, {"NUM8", pending::QXKeyboardCode::NUM8},
    {"NUM9", pending::QXKeyboardCode::NUM9}, {"NUM0", pending::QXKeyboardCode::NUM0},
    {"MINUS", pending::QXKeyboardCode::MINUS}, {"EQUALS", pending::QXKeyboardCode::EQUALS},
    {"BACK", pending::QXKeyboardCode::BACK}, {"TAB", pending::QXKeyboardCode::TAB},
    {"Q", pending::QXKeyboardCode::Q}, {"W", pending::QXKeyboardCode::W}, {"E", pending::QXKeyboardCode::E},
    {"R", pending::QXKeyboardCode::R}, {"T", pending::QXKeyboardCode::T}, {"Y", pending::QXKeyboardCode::Y},
    {"U", pending::QXKeyboardCode::U}, {"I", pending::QXKeyboardCode::I}, {"O", pending::QXKeyboardCode::O},
    {"P", pending::QXKeyboardCode::P}, {"LBRACKET", pending::QXKeyboardCode::LBRACKET},
    {"RBRACKET", pending::QXKeyboardCode::RBRACKET}, {"RETURN", pending::QXKeyboardCode::RETURN},
    {"LCONTROL", pending::QXKeyboardCode::LCONTROL}, {"A", pending::QXKeyboardCode::A},
    {"S", pending::QXKeyboardCode::S}, {"D", pending::QXKeyboardCode::D}, {"F", pending::QXKeyboardCode::F},
    {"G", pending::QXKeyboardCode::G}, {"H", pending::QXKeyboardCode::H}, {"J", pending::QXKeyboardCode::J},
    {"K", pending::QXKeyboardCode::K}, {"L", pending::QXKeyboardCode::L},
    {"SEMICOLON", pending::QXKeyboardCode::SEMICOLON}, {"APOSTROPHE", pending::QXKeyboardCode::APOSTROPHE},
    {"GRAVE", pending::QXKeyboardCode::GRAVE}, {"LSHIFT", pending::QXKeyboardCode::LSHIFT},
    {"BACKSLASH", pending::QXKeyboardCode::BACKSLASH}, {"Z", pending::QXKeyboardCode::Z},
    {"X", pending::QXKeyboardCode::X}, {"C", pending::QXKeyboardCode::C}, {"V", pending::QXKeyboardCode::V},
    {"B", pending::QXKeyboardCode::B}, {"N", pending::QXKeyboardCode::N}, {"M", pending::QXKeyboardCode::M},
    {"COMMA", pending::QXKeyboardCode::COMMA}, {"PERIOD", pending::QXKeyboardCode::PERIOD},
    {"SLASH", pending::QXKeyboardCode::SLASH}, {"RSHIFT", pending::QXKeyboardCode::RSHIFT},
    {"MULTIPLY", pending::QXKeyboardCode::MULTIPLY}, {"LMENU", pending::QXKeyboardCode::LMENU},
    {"SPACE", pending::QXKeyboardCode::SPACE}, {"CAPITAL", pending::QXKeyboardCode::CAPITAL},
    {"F1", pending::QXKeyboardCode::F1}, {"F2", pending::QXKeyboardCode::F2}, {"F3", pending::QXKeyboardCode::F3},
    {"F4", pending::QXKeyboardCode::F4}, {"F5", pending::QXKeyboardCode::F5}, {"F6", pending::QXKeyboardCode::F6},
    {"F7", pending::QXKeyboardCode::F7}, {"F8", pending::QXKeyboardCode::F8}, {"F9", pending::QXKeyboardCode::F9},
    {"F10", pending::QXKeyboardCode::F10}, {"NUMLOCK", pending::QXKeyboardCode::NUMLOCK},
    {"SCROLL", pending::QXKeyboardCode::SCROLL}, {"NUMPAD7", pending::QXKeyboardCode::NUMPAD7},
    {"NUMPAD8", pending::QXKeyboardCode::NUMPAD8}, {"NUMPAD9", pending::QXKeyboardCode::NUMPAD9},
    {"SUBTRACT", pending::QXKeyboardCode::SUBTRACT}, {"NUMPAD4", pending::QXKeyboardCode::NUMPAD4},
    {"NUMPAD5", pending::QXKeyboardCode::NUMPAD5}, {"NUMPAD6", pending::QXKeyboardCode::NUMPAD6},
    {"ADD", pending::QXKeyboardCode::ADD}, {"NUMPAD1", pending::QXKeyboardCode::NUMPAD1},
    {"NUMPAD2", pending::QXKeyboardCode::NUMPAD2}, {"NUMPAD3", pending::QXKeyboardCode::NUMPAD3},
    {"NUMPAD0", pending::QXKeyboardCode::NUMPAD0}, {"DECIMAL", pending::QXKeyboardCode::DECIMAL},
    {"OEM_102", pending::QXKeyboardCode::OEM_102}, {"F11", pending::QXKeyboardCode::F11},
    {"F12", pending::QXKeyboardCode::F12}, {"F13", pending::QXKeyboardCode::F13},
    {"F14", pending::QXKeyboardCode::F14}, {"F15", pending::QXKeyboardCode::F15},
    {"KANA", pending::QXKeyboardCode::KANA}, {"ABNT_C1", pending::QXKeyboardCode::ABNT_C1},
    {"CONVERT", pending::QXKeyboardCode::CONVERT}, {"NOCONVERT", pending::QXKeyboardCode::NOCONVERT},
    {"YEN", pending::QXKeyboardCode::YEN}, {"ABNT_C2", pending::QXKeyboardCode::ABNT_C2},
    {"NUMPADEQUALS", pending::QXKeyboardCode::NUMPADEQUALS}, {"PREVTRACK", pending::QXKeyboardCode::PREVTRACK},
    {"AT", pending::QXKeyboardCode::AT}, {"COLON", pending::QXKeyboardCode::COLON},
    {"UNDERLINE", pending::QXKeyboardCode::UNDERLINE}, {"KANJI", pending::QXKeyboardCode::KANJI},
    {"STOP", pending::QXKeyboardCode::STOP}, {"AX", pending::QXKeyboardCode::AX},
    {"UNLABELED", pending::QXKeyboardCode::UNLABELED}, {"NEXTTRACK", pending::QXKeyboardCode::NEXTTRACK},
    {"NUMPADENTER", pending::QXKeyboardCode::NUMPADENTER}, {"RCONTROL", pending::QXKeyboardCode::RCONTROL},
    {"MUTE", pending::QXKeyboardCode::MUTE}, {"CALCULATOR", pending::QXKeyboardCode::CALCULATOR},
    {"PLAYPAUSE", pending::QXKeyboardCode::PLAYPAUSE}, {"MEDIASTOP", pending::QXKeyboardCode::MEDIASTOP},
    {"VOLUMEDOWN", pending::QXKeyboardCode::VOLUMEDOWN}, {"VOLUMEUP", pending::QXKeyboardCode::VOLUMEUP},
    {"WEBHOME", pending::QXKeyboardCode::WEBHOME}, {"NUMPADCOMMA", pending::QXKeyboardCode::NUMPADCOMMA},
    {"DIVIDE", pending::QXKeyboardCode::DIVIDE}, {"SYSRQ", pending::QXKeyboardCode::SYSRQ},
    {"RMENU", pending::QXKeyboardCode::RMENU}, {"PAUSE", pending::QXKeyboardCode::PAUSE},
    {"HOME", pending::QXKeyboardCode::HOME}, {"UP", pending::QXKeyboardCode::UP},
    {"PGUP", pending::QXKeyboardCode::PGUP}, {"LEFT", pending::QXKeyboardCode::LEFT},
    {"RIGHT", pending::QXKeyboardCode::RIGHT}, {"END", pending::QXKeyboardCode::END},
    {"DOWN", pending::QXKeyboardCode::DOWN}, {"PGDOWN", pending::QXKeyboardCode::PGDOWN},
    {"INSERT", pending::QXKeyboardCode::INSERT}, {"DELETE", pending::QXKeyboardCode::DELETE},
    {"LWIN", pending::QXKeyboardCode::LWIN}, {"RWIN", pending::QXKeyboardCode::RWIN},
    {"APPS", pending::QXKeyboardCode::APPS}, {"POWER", pending::QXKeyboardCode::POWER},
    {"SLEEP", pending::QXKeyboardCode::SLEEP}, {"WAKE", pending::QXKeyboardCode::WAKE},
    {"WEBSEARCH", pending::QXKeyboardCode::WEBSEARCH}, {"WEBFAVORITES", pending::QXKeyboardCode::WEBFAVORITES},
    {"WEBREFRESH", pending::QXKeyboardCode::WEBREFRESH}, {"WEBSTOP", pending::QXKeyboardCode::WEBSTOP},
    {"WEBFORWARD", pending::QXKeyboardCode::WEBFORWARD}, {"WEBBACK", pending::QXKeyboardCode::WEBBACK},
    {"MYCOMPUTER", pending::QXKeyboardCode::MYCOMPUTER}, {"MAIL", pending::QXKeyboardCode::MAIL},
    {"MEDIASELECT", pending::QXKeyboardCode::MEDIASELECT},
};
// Built like the table above, in the order of its enum, which makes the two easy to compare side
// by side. Both tables hold keys such as A, F1 and NUM1; they don't collide because each table
// belongs to its own row of kClasses, so a script reads QXKeyboardCode.A as 30 and
// QXKeyboardCodeMac.A as 0.
const ScriptConstant kQXKeyboardCodeMacConstants[] = {
    {"A", pending::QXKeyboardCodeMac::A}, {"S", pending::QXKeyboardCodeMac::S},
    {"D", pending::QXKeyboardCodeMac::D}, {"F", pending::QXKeyboardCodeMac::F},
    {"H", pending::QXKeyboardCodeMac::H}, {"G", pending::QXKeyboardCodeMac::G},
    {"Z", pending::QXKeyboardCodeMac::Z}, {"X", pending::QXKeyboardCodeMac::X},
    {"C", pending::QXKeyboardCodeMac::C}, {"V", pending::QXKeyboardCodeMac::V},
    {"B", pending::QXKeyboardCodeMac::B}, {"Q", pending::QXKeyboardCodeMac::Q},
    {"W", pending::QXKeyboardCodeMac::W}, {"E", pending::QXKeyboardCodeMac::E},
    {"R", pending::QXKeyboardCodeMac::R}, {"Y", pending::QXKeyboardCodeMac::Y},
    {"T", pending::QXKeyboardCodeMac::T}, {"NUM1", pending::QXKeyboardCodeMac::NUM1},
    {"NUM2", pending::QXKeyboardCodeMac::NUM2}, {"NUM3", pending::QXKeyboardCodeMac::NUM3},
    {"NUM4", pending::QXKeyboardCodeMac::NUM4}, {"NUM6", pending::QXKeyboardCodeMac::NUM6},
    {"NUM5", pending::QXKeyboardCodeMac::NUM5}, {"Equal", pending::QXKeyboardCodeMac::Equal},
    {"NUM9", pending::QXKeyboardCodeMac::NUM9}, {"NUM7", pending::QXKeyboardCodeMac::NUM7},
    {"Minus", pending::QXKeyboardCodeMac::Minus}, {"NUM8", pending::QXKeyboardCodeMac::NUM8},
    {"NUM0", pending::QXKeyboardCodeMac::NUM0}, {"RightBracket", pending::QXKeyboardCodeMac::RightBracket},
    {"O", pending::QXKeyboardCodeMac::O}, {"U", pending::QXKeyboardCodeMac::U},
    {"LeftBracket", pending::QXKeyboardCodeMac::LeftBracket}, {"I", pending::QXKeyboardCodeMac::I},
    {"P", pending::QXKeyboardCodeMac::P}, {"L", pending::QXKeyboardCodeMac::L},
    {"J", pending::QXKeyboardCodeMac::J}, {"Quote", pending::QXKeyboardCodeMac::Quote},
    {"K", pending::QXKeyboardCodeMac::K}, {"Semicolon", pending::QXKeyboardCodeMac::Semicolon},
    {"Backslash", pending::QXKeyboardCodeMac::Backslash}, {"Comma", pending::QXKeyboardCodeMac::Comma},
    {"Slash", pending::QXKeyboardCodeMac::Slash}, {"N", pending::QXKeyboardCodeMac::N},
    {"M", pending::QXKeyboardCodeMac::M}, {"Period", pending::QXKeyboardCodeMac::Period},
    {"Grave", pending::QXKeyboardCodeMac::Grave}, {"KeypadDecimal", pending::QXKeyboardCodeMac::KeypadDecimal},
    {"KeypadMultiply", pending::QXKeyboardCodeMac::KeypadMultiply},
    {"KeypadPlus", pending::QXKeyboardCodeMac::KeypadPlus},
    {"KeypadClear", pending::QXKeyboardCodeMac::KeypadClear},
    {"KeypadDivide", pending::QXKeyboardCodeMac::KeypadDivide},
    {"KeypadEnter", pending::QXKeyboardCodeMac::KeypadEnter},
    {"KeypadMinus", pending::QXKeyboardCodeMac::KeypadMinus},
    {"KeypadEquals", pending::QXKeyboardCodeMac::KeypadEquals}, {"Keypad0", pending::QXKeyboardCodeMac::Keypad0},
    {"Keypad1", pending::QXKeyboardCodeMac::Keypad1}, {"Keypad2", pending::QXKeyboardCodeMac::Keypad2},
    {"Keypad3", pending::QXKeyboardCodeMac::Keypad3}, {"Keypad4", pending::QXKeyboardCodeMac::Keypad4},
    {"Keypad5", pending::QXKeyboardCodeMac::Keypad5}, {"Keypad6", pending::QXKeyboardCodeMac::Keypad6},
    {"Keypad7", pending::QXKeyboardCodeMac::Keypad7}, {"Keypad8", pending::QXKeyboardCodeMac::Keypad8},
    {"Keypad9", pending::QXKeyboardCodeMac::Keypad9}, {"Return", pending::QXKeyboardCodeMac::Return},
    {"Tab", pending::QXKeyboardCodeMac::Tab}, {"Space", pending::QXKeyboardCodeMac::Space},
    {"Delete", pending::QXKeyboardCodeMac::Delete}, {"Escape", pending::QXKeyboardCodeMac::Escape},
    {"Command", pending::QXKeyboardCodeMac::Command}, {"Shift", pending::QXKeyboardCodeMac::Shift},
    {"CapsLock", pending::QXKeyboardCodeMac::CapsLock}, {"Option", pending::QXKeyboardCodeMac::Option},
    {"Control", pending::QXKeyboardCodeMac::Control}, {"RightCommand", pending::QXKeyboardCodeMac::RightCommand},
    {"RightShift", pending::QXKeyboardCodeMac::RightShift},
    {"RightOption", pending::QXKeyboardCodeMac::RightOption},
    {"RightControl", pending::QXKeyboardCodeMac::RightControl}, {"Function", pending::QXKeyboardCodeMac::Function},
    {"F17", pending::QXKeyboardCodeMac::F17}, {"VolumeUp", pending::QXKeyboardCodeMac::VolumeUp},
    {"VolumeDown", pending::QXKeyboardCodeMac::VolumeDown}, {"Mute", pending::QXKeyboardCodeMac::Mute},
    {"F18", pending::QXKeyboardCodeMac::F18}, {"F19", pending::QXKeyboardCodeMac::F19},
    {"F20", pending::QXKeyboardCodeMac::F20}, {"F5", pending::QXKeyboardCodeMac::F5},
    {"F6", pending::QXKeyboardCodeMac::F6}, {"F7", pending::QXKeyboardCodeMac::F7},
    {"F3", pending::QXKeyboardCodeMac::F3}, {"F8", pending::QXKeyboardCodeMac::F8},
    {"F9", pending::QXKeyboardCodeMac::F9}, {"F11", pending::QXKeyboardCodeMac::F11},
    {"F13", pending::QXKeyboardCodeMac::F13}, {"F16", pending::QXKeyboardCodeMac::F16},
    {"F14", pending::QXKeyboardCodeMac::F14}, {"F10", pending::QXKeyboardCodeMac::F10},
    {"F12", pending::QXKeyboardCodeMac::F12}, {"F15", pending::QXKeyboardCodeMac::F15},
    {"Help", pending::QXKeyboardCodeMac::Help}, {"Home", pending::QXKeyboardCodeMac::Home},
    {"PageUp", pending::QXKeyboardCodeMac::PageUp}, {"ForwardDelete", pending::QXKeyboardCodeMac::ForwardDelete},
    {"F4", pending::QXKeyboardCodeMac::F4}, {"End", pending::QXKeyboardCodeMac::End},
    {"F2", pending::QXKeyboardCodeMac::F2}, {"PageDown", pending::QXKeyboardCodeMac::PageDown},
    {"F1", pending::QXKeyboardCodeMac::F1}, {"LeftArrow", pending::QXKeyboardCodeMac::LeftArrow},
    {"RightArrow", pending::QXKeyboardCodeMac::RightArrow}, {"DownArrow", pending::QXKeyboardCodeMac::DownArrow},
    {"UpArrow", pending::QXKeyboardCodeMac::UpArrow},
};

// In the class order (bindings/ScriptClassOrder.cpp).
const ScriptClass kClasses[] = {
    {"QXTouchProcessor", "QXTouchProcessor", "QXEventDispatcher", "", ScriptCollector::None, {}},
    {"QXSoundManager", "QXSoundManager", "QXEventDispatcher", "", ScriptCollector::None, {}},
    {"QXSocket", "QXSocket", "QXEventDispatcher", "", ScriptCollector::None, {}},
    {"QXSound", "QXSound", "QXObject", "", ScriptCollector::None, {}},
    {"QXAssets", "QXAssets", "QXAnimatable", "", ScriptCollector::None, {}},
    {"QXKeyboardCode", "QXKeyboardCode", "", "", ScriptCollector::None, kQXKeyboardCodeConstants},
    {"QXKeyboardCodeMac", "QXKeyboardCodeMac", "", "", ScriptCollector::None, kQXKeyboardCodeMacConstants},
    {"QXPlatform", "QXPlatform", "", "", ScriptCollector::None, {}},
};

}  // namespace

// Gives other code its access to kClasses, which is private to this source. The array has static
// storage, so its rows outlive any group built from it. The base classes are given only as names,
// and QXEventDispatcher, QXObject and QXAnimatable have no row here; registerPlatformBindings
// registers the core bindings before this area's packages.
ScriptClassGroup platformClassTables()
{
    // The array is passed without a count, so a new class needs only its row.
    return ScriptClassGroup(kClasses);
}

// The name follows the tolua_<name>_open pattern that the package list's macros assemble, so
// renaming it means changing the list as well. It has to run before the packages that add members:
// tolua_platform_script_values_open, for example, opens the QXPlatform table by name to put
// typeTransform, getScriptData and loadConfig into it, which needs the class to be entered
// already.
int tolua_platform_class_tables_open(lua_State* L)
{
    enterScriptClasses(L, platformClassTables());
    return 1;
}
