// The class tables of the UI components: the component base and its
// widgets, text fields and their formats, alignment and the UI manager.
#include "bindings/ui/UIClassTables.h"

#include "ui/QXAlignType.h"
#include "ui/QXComponent.h"
#include "ui/QXTab.h"

namespace {

// The text is the name entered for scripts and the value is taken from the C++ enumerator, so
// renumbering the states needs no change here, while a new state needs a row of its own.
const ScriptConstant kQXComponentConstants[] = {
    {"STATE_NORMAL", QXComponent::STATE_NORMAL},
    {"STATE_HOVER", QXComponent::STATE_HOVER},
    {"STATE_PRESSED", QXComponent::STATE_PRESSED},
};
// Joined to its class only by the last field of the QXTab row in kClasses.
const ScriptConstant kQXTabConstants[] = {
    {"DIRECTION_TOP", QXTab::DIRECTION_TOP},
    {"DIRECTION_LEFT", QXTab::DIRECTION_LEFT},
    {"DIRECTION_BOTTOM", QXTab::DIRECTION_BOTTOM},
    {"DIRECTION_RIGHT", QXTab::DIRECTION_RIGHT},
};
// The kClasses row that takes these nine constants names no base and the collector None, where the
// component rows name a base and Object.
const ScriptConstant kQXAlignTypeConstants[] = {
    {"LEFT_TOP", QXAlignType::LEFT_TOP},       {"RIGHT_TOP", QXAlignType::RIGHT_TOP},
    {"LEFT_BOTTOM", QXAlignType::LEFT_BOTTOM}, {"RIGHT_BOTTOM", QXAlignType::RIGHT_BOTTOM},
    {"TOP_CENTER", QXAlignType::TOP_CENTER},   {"BOTTOM_CENTER", QXAlignType::BOTTOM_CENTER},
    {"LEFT_CENTER", QXAlignType::LEFT_CENTER}, {"RIGHT_CENTER", QXAlignType::RIGHT_CENTER},
    {"CENTER", QXAlignType::CENTER},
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

// Row order matters to a reader adding a class: a base that has a row in kClasses stands before
// the classes that name it, as QXCheckBox does before QXListItem and QXCombo. QXSprite and QXImage
// are named as bases but have no row here.
ScriptClassGroup uiClassTables()
{
    // kClasses has static storage, so a group that refers to the rows instead of copying them
    // stays valid after the return.
    return ScriptClassGroup(kClasses);
}

int tolua_ui_class_tables_open(lua_State* L)
{
    enterScriptClasses(L, uiClassTables());
    // For a Lua C function this is the number of results taken from the top of the stack, not a
    // success flag.
    return 1;
}
