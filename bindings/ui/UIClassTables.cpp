// The class tables of the UI components: the component base and its
// widgets, text fields and their formats, alignment and the UI manager.
#include "bindings/ui/UIClassTables.h"

namespace {

// Values of the UI classes, which do not exist yet. The UI library that
// brings QXComponent, QXTab and QXAlignType replaces them with the classes'
// own constants.
namespace pending {

struct QXComponent {
    static constexpr int STATE_NORMAL = 0;
    static constexpr int STATE_HOVER = 1;
    static constexpr int STATE_PRESSED = 2;
};

struct QXTab {
    static constexpr int DIRECTION_TOP = 0;
    static constexpr int DIRECTION_LEFT = 1;
    static constexpr int DIRECTION_BOTTOM = 2;
    static constexpr int DIRECTION_RIGHT = 3;
};

struct QXAlignType {
    static constexpr int LEFT_TOP = 0;
    static constexpr int RIGHT_TOP = 1;
    static constexpr int LEFT_BOTTOM = 2;
    static constexpr int RIGHT_BOTTOM = 3;
    static constexpr int TOP_CENTER = 4;
    static constexpr int BOTTOM_CENTER = 5;
    static constexpr int LEFT_CENTER = 6;
    static constexpr int RIGHT_CENTER = 7;
    static constexpr int CENTER = 8;
};

}  // namespace pending

const ScriptConstant kQXComponentConstants[] = {
    {"STATE_NORMAL", pending::QXComponent::STATE_NORMAL},
    {"STATE_HOVER", pending::QXComponent::STATE_HOVER},
    {"STATE_PRESSED", pending::QXComponent::STATE_PRESSED},
};
const ScriptConstant kQXTabConstants[] = {
    {"DIRECTION_TOP", pending::QXTab::DIRECTION_TOP},
    {"DIRECTION_LEFT", pending::QXTab::DIRECTION_LEFT},
    {"DIRECTION_BOTTOM", pending::QXTab::DIRECTION_BOTTOM},
    {"DIRECTION_RIGHT", pending::QXTab::DIRECTION_RIGHT},
};
const ScriptConstant kQXAlignTypeConstants[] = {
    {"LEFT_TOP", pending::QXAlignType::LEFT_TOP},       {"RIGHT_TOP", pending::QXAlignType::RIGHT_TOP},
    {"LEFT_BOTTOM", pending::QXAlignType::LEFT_BOTTOM}, {"RIGHT_BOTTOM", pending::QXAlignType::RIGHT_BOTTOM},
    {"TOP_CENTER", pending::QXAlignType::TOP_CENTER},   {"BOTTOM_CENTER", pending::QXAlignType::BOTTOM_CENTER},
    {"LEFT_CENTER", pending::QXAlignType::LEFT_CENTER}, {"RIGHT_CENTER", pending::QXAlignType::RIGHT_CENTER},
    {"CENTER", pending::QXAlignType::CENTER},
};

// In the class order (bindings/ScriptClassOrder.cpp).
const ScriptClass kClasses[] = {
    {"QXComponent", "QXComponent", "QXSprite", "", ScriptCollector::Object, kQXComponentConstants},
    {"QXLayout", "QXLayout", "QXComponent", "", ScriptCollector::Object, {}},
    {"QXTextInput", "QXTextInput", "QXComponent", "", ScriptCollector::Object, {}},
    {"QXTextArea", "QXTextArea", "QXTextInput", "", ScriptCollector::Object, {}},
    {"QXCheckBox", "QXCheckBox", "QXComponent", "", ScriptCollector::Object, {}},
    {"QXListItem", "QXListItem", "QXCheckBox", "", ScriptCollector::Object, {}},
    {"QXProgress", "QXProgress", "QXComponent", "", ScriptCollector::Object, {}},
    {"QXView", "QXView", "QXComponent", "", ScriptCollector::Object, {}},
    {"QXTab", "QXTab", "QXComponent", "", ScriptCollector::Object, kQXTabConstants},
    {"QXRichTextField", "QXRichTextField", "QXComponent", "", ScriptCollector::Object, {}},
    {"QXTextField", "QXTextField", "QXImage", "", ScriptCollector::Object, {}},
    {"QXScroll", "QXScroll", "QXProgress", "", ScriptCollector::Object, {}},
    {"QXCombo", "QXCombo", "QXCheckBox", "", ScriptCollector::Object, {}},
    {"QXList", "QXList", "QXView", "", ScriptCollector::Object, {}},
    {"QXAlignType", "QXAlignType", "", "", ScriptCollector::None, kQXAlignTypeConstants},
    {"QXTextFormat", "QXTextFormat", "", "", ScriptCollector::None, {}},
    {"QXUIManager", "QXUIManager", "", "", ScriptCollector::None, {}},
};

}  // namespace

ScriptClassGroup uiClassTables()
{
    return ScriptClassGroup(kClasses);
}

int tolua_ui_class_tables_open(lua_State* L)
{
    enterScriptClasses(L, uiClassTables());
    return 1;
}
