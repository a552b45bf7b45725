-- Generator hooks: a LUA_FUNCTION parameter is tested and taken through the
-- function-reference registry rather than as a userdata.
_is_functions['LUA_FUNCTION'] = 'toluafixCheckFunction'
_to_functions['LUA_FUNCTION'] = 'toluafixRefFunction'

-- An index to look up is a number to scripts; BindingSupport.h converts it
-- so that NaN names no element.
_basic['ScriptIndex'] = 'number'

-- A class table is entered once, by its area's class tables, with its base
-- and the engine's collector. A package only adds members to tables that
-- exist: entering the class again would replace the engine's collector with
-- one of the generator's own.
function classClass:register(pre)
    if not self:check_public_access() then
        return
    end
    if self.extra_bases then
        error('#multiple bases are not part of the script API: ' .. self.lname)
    end
    pre = pre or ''
    push(self)
    output(pre .. 'tolua_beginmodule(tolua_S,"' .. self.lname .. '");')
    local i = 1
    while self[i] do
        self[i]:register(pre .. ' ')
        i = i + 1
    end
    output(pre .. 'tolua_endmodule(tolua_S);')
    pop()
end

-- So the generator writes no collector functions of its own either.
function classPackage:requirecollection(t)
    return false
end

-- A number converted to a signed integer saturates, one converted to an
-- unsigned integer keeps its low 32 bits: every "(T) tolua_tonumber(...)" the
-- generator writes becomes "(T) scriptNumberArg<T>(...)" (and the same for
-- fields). The generator writes a statement in pieces, so its output is
-- held back to the end of each line and rewritten a line at a time.
local pendingText = ''
local pendingFile = nil
local writeRaw = write

-- A wrapper's errors name the member as scripts call it. The generator names
-- a member renamed in its package ("cname @ luaname") by its C++ name in
-- its self error; the name it is registered under is put back. (Its argument
-- error already uses the script name, and new_local and the call form share
-- the message of new.)
-- The function or variable whose wrapper is being written.
local member = nil

local function withMember(supcode)
    return function(self, ...)
        local outer = member
        member = self
        local results = {supcode(self, unpack(arg, 1, arg.n))}
        member = outer
        return unpack(results)
    end
end
classFunction.supcode = withMember(classFunction.supcode)
classVariable.supcode = withMember(classVariable.supcode)

function output_error_hook(format, name, ...)
    if member and name == member.name and member.lname and member.lname ~= '' then
        name = member.lname
    end
    return string.format(format, name, unpack(arg, 1, arg.n))
end

-- A new wrapper is being written: what it pushes is the script's to hand to
-- the collector with tolua.takeownership (bindings/ScriptOwnership.h).
local inNew = false

local function markNew(line)
    local method = string.match(line, '/%* method: ([%w_]+) of class%s+[%w_:]+ %*/')
    if method then
        inNew = method == 'new'
    elseif inNew and strfind(line, 'ScriptReferences::push(tolua_S,(void*)tolua_ret,', 1, true) then
        line = gsub(line, 'ScriptReferences::push%(tolua_S,%(void%*%)tolua_ret,',
            'ScriptOwnership::pushMade(tolua_S,(void*)tolua_ret,')
        inNew = false
    end
    return line
end

-- Every member is registered through its guard (bindings/GuardedRegistration.h,
-- core/ScriptCallGuard.h): an engine exception under a script call, an
-- allocation failure first of all, becomes a script error there instead of
-- unwinding into the Lua library, which cannot pass it and would end the
-- process.
local function guardRegistrations(text)
    text = gsub(text, '#include "tolua%+%+%.h"',
        '#include "tolua++.h"\n#include "bindings/GuardedRegistration.h"\n#include "bindings/ScriptByteString.h"')
    text = gsub(text, 'tolua_function%(tolua_S,("[^"]*"),([%w_]+)%)', 'guardedregistration::function<%2>(tolua_S,%1)')
    text = gsub(text, 'tolua_variable%(tolua_S,("[^"]*"),([%w_]+),([%w_]+)%)', function(name, get, set)
        if set == 'NULL' then
            set = 'nullptr'
        end
        return 'guardedregistration::variable<' .. get .. ',' .. set .. '>(tolua_S,' .. name .. ')'
    end)
    return text
end

local function saturateNumbers(text)
    text = guardRegistrations(text)
    -- A std::string crosses with its length (bindings/ScriptByteString.h):
    -- the runtime's own conversions go through the C string and stop at the
    -- first zero byte.
    text = gsub(text, 'tolua_pushcppstring%(tolua_S,%(const char%*%)', 'scriptapi::pushByteString(tolua_S,')
    text = gsub(text, 'tolua_tocppstring%(tolua_S,', 'scriptapi::toByteString(tolua_S,')
    text = gsub(text, '%(([%w_: ]-)%)%s*tolua_tonumber%(', '(%1) scriptNumberArg<%1>(')
    text = gsub(text, '%(([%w_: ]-)%)%s*tolua_tofieldnumber%(', '(%1) scriptNumberField<%1>(')
    -- A field, or a result answered by address, may lie inside self: it is
    -- pushed as a reference that keeps self alive and reads as deleted once
    -- self goes (bindings/ScriptReferences.h). Copies the script owns are
    -- pushed from tolua_obj, and static members of a class, stay as they are.
    -- A value whose object was deleted reads as no value where one is taken
    -- by value or reference: it would be read through a null pointer.
    text = gsub(text, 'tolua_isvaluenil%(tolua_S,', 'scriptValueMissing(tolua_S,')
    -- A value handed to the collector paces it (bindings/ScriptOwnership.h).
    text = gsub(text, 'tolua_register_gc%(tolua_S,lua_gettop%(tolua_S%)%)', 'ScriptOwnership::collectTop(tolua_S)')
    -- A class's type record is never copied over: the assignment is checked
    -- (bindings/ScriptTypeRecords.h).
    text = gsub(text, '([%w_:]+)::sType = %*%(%(QXObject::Type%*%)%s*tolua_tousertype%(tolua_S,2,0%)%)',
        'ScriptTypeRecords::assign(tolua_S,&%1::sType,(const QXObject::Type*)tolua_tousertype(tolua_S,2,0))')
    -- An object argument (any position after self or the class table) whose
    -- object was deleted is refused, not passed on as a null pointer.
    text = gsub(text, 'tolua_isusertype%(tolua_S,(%d+),', function(at)
        if tonumber(at) >= 2 then
            return 'scriptObjectArg(tolua_S,' .. at .. ','
        end
    end)
    text = gsub(text, 'tolua_pushusertype%(tolua_S,%(void%*%)&self%->', 'ScriptReferences::push(tolua_S,(void*)&self->')
    text = gsub(text, 'tolua_pushusertype%(tolua_S,%(void%*%)&tolua_ret,', 'ScriptReferences::push(tolua_S,(void*)&tolua_ret,')
    text = gsub(text, 'tolua_pushusertype%(tolua_S,%(void%*%)tolua_ret,', 'ScriptReferences::push(tolua_S,(void*)tolua_ret,')
    local lines = {}
    for line in string.gmatch(text, '[^\n]*\n?') do
        if line ~= '' then
            tinsert(lines, markNew(line))
        end
    end
    return table.concat(lines)
end

local function flushPending()
    if pendingText ~= '' then
        writeRaw(pendingFile, saturateNumbers(pendingText))
        pendingText = ''
    end
end

-- (The generator loads this file after turning "...)" into a table named
-- arg, so the arguments are read from arg.)
function write(...)
    if rawtype(arg[1]) == 'userdata' or _OUTPUT ~= pendingFile then
        flushPending()
        pendingFile = _OUTPUT
        if rawtype(arg[1]) == 'userdata' then
            return writeRaw(unpack(arg, 1, arg.n))
        end
    end
    pendingText = pendingText .. table.concat(arg, '', 1, arg.n)
    local last = nil
    local from = 1
    while true do
        local at = strfind(pendingText, '\n', from, true)
        if not at then
            break
        end
        last = at
        from = at + 1
    end
    if last then
        writeRaw(pendingFile, saturateNumbers(strsub(pendingText, 1, last)))
        pendingText = strsub(pendingText, last + 1)
    end
end

function post_output_hook(package)
    flushPending()
end
