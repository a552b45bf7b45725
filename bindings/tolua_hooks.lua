-- Generator hooks: a LUA_FUNCTION parameter is tested and taken through the
-- function-reference registry rather than as a userdata.
_is_functions['LUA_FUNCTION'] = 'toluafixCheckFunction'
_to_functions['LUA_FUNCTION'] = 'toluafixRefFunction'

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

-- Script numbers reach integer parameters and fields saturated at the ends
-- of the type (NaN as 0) instead of through a cast, which is undefined for
-- values out of range. Lua 5.0 style varargs: the generator's own Lua.
local plainOutput = output
function output(...)
    for i = 1, arg.n do
        if type(arg[i]) == 'string' then
            arg[i] = string.gsub(arg[i], '%(%(int%)%s+tolua_tonumber%(', '((int)  toluafixToInt(')
            arg[i] = string.gsub(arg[i], '%(%(unsigned int%)%s+tolua_tonumber%(', '((unsigned int)  toluafixToUnsigned(')
        end
    end
    return plainOutput(unpack(arg))
end
