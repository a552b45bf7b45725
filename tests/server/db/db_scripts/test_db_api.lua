-- Drives the database globals the way a server script does. Run by
-- test_db_script.cpp in a temporary folder that holds an empty "db" folder.

local db = _CreateDB()
assert(type(db) == "userdata", "handle")
assert(_ConnectDB(db, "", "save", "", "") == true, "connect")

-- insert into a new collection creates it; _id is 16+ digits
assert(_InsertDB(db, "players", { name = "bob", level = 3, bag = { "sword", "shield" } }) == true)
assert(_InsertDB(db, "players", '{name:"amy", level:5}') == true, "JSON text document")
assert(_InsertDB(db, "players", { _id = "mine", name = "cid", level = 3 }) == true)
assert(_CountDB(db, "players", {}) == 3, "count")
assert(_CountDB(db, "players", { level = 99 }) == 3, "query does not narrow the count")
assert(_CountDB(db, "nothing", {}) == 0)

local cur = _FindDB(db, "players", { name = "bob" })
assert(cur, "find bob")
assert(_CountCursor(cur) == 1)
local t = {}
assert(_NextCursor(cur, t) == true)
assert(t.name == "bob" and t.level == 3, "fields")
assert(type(t._id) == "string" and #t._id >= 16 and t._id:match("^%d+$"), "generated _id " .. tostring(t._id))
assert(t.bag[1] == "sword" and t.bag[2] == "shield", "sequence comes back as a sequence")
assert(_NextCursor(cur, t) == false)
_FreeCursor(cur)
_FreeCursor(cur) -- a second free does nothing

-- find with fields: only those keys; documents without them give empty tables
cur = _FindDB(db, "players", { level = 3 }, { name = 1 })
assert(_CountCursor(cur) == 2)
local a, b = {}, {}
assert(_NextCursor(cur, a) and _NextCursor(cur, b))
assert(a.name == "bob" and a.level == nil and a._id == nil, "projection")
assert(b.name == "cid" and b._id == nil)
assert(_CountCursor(cur) == 2)
assert(_NextCursor(cur, {}) == false)
assert(_CountCursor(cur) == 0, "released after the end")
assert(_NextCursor(cur, {}) == false)
_FreeCursor(cur)

-- the fill merges into the table it is given
cur = _FindDB(db, "players", { _id = "mine" })
local merged = { keep = true }
assert(_NextCursor(cur, merged))
assert(merged.keep == true and merged.name == "cid")
_FreeCursor(cur)

assert(_FindDB(db, "players", { name = "nobody" }) == nil, "no match gives nil")
assert(_FindDB(db, "absent", {}) == nil)

-- update: first match only, every match with multi, upsert
assert(_UpdateDB(db, "players", { level = 3 }, { name = "lvl3", level = 4 }) == true)
assert(_CountDB(db, "players", {}) == 3)
cur = _FindDB(db, "players", { level = 4 })
assert(_CountCursor(cur) == 1, "without multi only the first")
_FreeCursor(cur)
assert(_UpdateDB(db, "players", { level = 5 }, { level = 6 }, 0, 1) == true)
assert(_UpdateDB(db, "players", { name = "zed" }, { name = "zed", level = 1 }, 1) == true, "upsert appends")
assert(_CountDB(db, "players", {}) == 4)
assert(_UpdateDB(db, "players", { name = "none" }, { name = "none" }) == false, "no match, no upsert")
assert(_UpdateDB(db, "guilds", {}, { name = "g" }, 0) == false, "absent collection without upsert")
assert(_UpdateDB(db, "guilds", {}, { name = "g" }, 1) == true, "upsert creates the collection")
assert(_CountDB(db, "guilds", {}) == 1)

-- multi update replaces every match
assert(_InsertDB(db, "items", { kind = "gem" }))
assert(_InsertDB(db, "items", { kind = "gem" }))
assert(_InsertDB(db, "items", { kind = "ore" }))
assert(_UpdateDB(db, "items", { kind = "gem" }, { kind = "ruby" }, 0, 1))
cur = _FindDB(db, "items", { kind = "ruby" })
assert(_CountCursor(cur) == 2, "multi")
_FreeCursor(cur)

-- remove: justOne, adjacent matches, everything
assert(_DeleteDB(db, "items", { kind = "ruby" }, 1) == true)
assert(_CountDB(db, "items", {}) == 2, "justOne")
assert(_InsertDB(db, "items", { kind = "ruby" }))
assert(_DeleteDB(db, "items", { kind = "ruby" }) == true)
assert(_CountDB(db, "items", {}) == 1, "adjacent matches both removed")
assert(_DeleteDB(db, "items", { kind = "ruby" }) == false, "nothing to remove")
assert(_DeleteDB(db, "items", {}) == true)
assert(_CountDB(db, "items", {}) == 0)
assert(_DeleteDB(db, "absent", {}) == false)

-- awkward values survive the file
local awkward = {
  _id = "awk",
  text = 'quote " comma , colon : braces {} [] tab\t cr\r lf\n back\\slash',
  third = 1 / 3, big = 1e300, tiny = 5e-324, neg = -0.0000001,
  inf = math.huge, ninf = -math.huge,
  nested = { deep = { deeper = { 1, 2, { x = "y" } } } },
  [7] = "seven", [-2] = "minus two",
  oid = setmetatable({ "0123456789abcdef" }, { __oid = true }),
}
assert(_InsertDB(db, "awkward", awkward))

assert(_EnsureIndexDB(db) == true)
assert(_DropIndexDB(db) == nil)

-- non-userdata handles: no result at all
assert(select("#", _InsertDB(nil, "c", {})) == 0)
assert(select("#", _NextCursor(42, {})) == 0)

_DestroyDB(db)
_DestroyDB(db) -- a second destroy does nothing
assert(_InsertDB(db, "players", {}) == false, "destroyed handle")
assert(_FindDB(db, "players", {}) == nil)
assert(_CountDB(db, "players", {}) == 0)

-- a never-connected handle
local fresh = _CreateDB()
assert(_InsertDB(fresh, "c", {}) == false)
assert(_FindDB(fresh, "c", {}) == nil)
assert(_CountDB(fresh, "c", {}) == 0)
assert(_UpdateDB(fresh, "c", {}, {}, 1) == false)
assert(_DeleteDB(fresh, "c", {}) == false)
_DestroyDB(fresh)

-- a new handle, as after a restart of the server, sees the same data
local again = _CreateDB()
assert(_ConnectDB(again, "", "save", "", ""))
assert(_CountDB(again, "players", {}) == 4)
cur = _FindDB(again, "awkward", { _id = "awk" })
local w = {}
assert(_NextCursor(cur, w))
_FreeCursor(cur)
for _, k in ipairs({ "text", "third", "big", "tiny", "neg", "inf", "ninf" }) do
  assert(w[k] == awkward[k], k .. " changed: " .. tostring(w[k]))
end
assert(w.nested.deep.deeper[3].x == "y")
assert(w[7] == "seven", "integer key")
assert(w["-2"] == "minus two", "negative keys come back as text")
assert(w.oid == "0123456789abcdef", "object id stored as its text")
cur = _FindDB(again, "players", { name = "zed" })
assert(cur and _CountCursor(cur) == 1)
_FreeCursor(cur)
_DestroyDB(again)
