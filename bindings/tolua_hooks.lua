-- Generator hooks: a LUA_FUNCTION parameter is tested and taken through the
-- function-reference registry rather than as a userdata.
_is_functions['LUA_FUNCTION'] = 'toluafixCheckFunction'
_to_functions['LUA_FUNCTION'] = 'toluafixRefFunction'
