-- QXUtils from scripts: the helpers computed in the wrapper, the text and
-- path helpers with their echoes, and the length-prefixed texts, which never
-- leave their byte array.

for _, case in ipairs({{0, 1}, {-5, 1}, {1, 1}, {64, 64}, {65, 128}, {2.9, 2}, {3000000000, 1073741824}}) do
  local got = QXUtils:getNextPowerOfTwo(case[1])
  assert(got == case[2], "getNextPowerOfTwo(" .. case[1] .. ") = " .. got)
end
for _, case in ipairs({{-30.5, 330}, {725.9, 5}, {360, 0}, {-360, 0}, {359.9, 359}}) do
  local got = QXUtils:adjustRotate(case[1])
  assert(got == case[2], "adjustRotate(" .. case[1] .. ") = " .. got)
end
assert(QXUtils:checkTinyNumber(1, 1.0005) == true)
assert(QXUtils:checkTinyNumber(1, 1.002) == false)
assert(QXUtils:checkTinyNumber(0.0009) == true, "b defaults to 0")
assert(QXUtils:getRandomFixed(3, 3) == 3)
for _ = 1, 200 do
  local r = QXUtils:getRandomFixed(0, 1)
  assert(r >= 0 and r < 1, r)
end

local function pair(a, b) return tostring(a) .. "|" .. tostring(b) end
assert(pair(QXUtils:toNumber("12.5abc")) == "12.5|12.5abc")
assert(pair(QXUtils:toNumber("abc")) == "0|abc")
assert(pair(QXUtils:toLowerCase("ABC")) == "abc|abc", "the echo is the changed text")
assert(pair(QXUtils:toUpperCase("a\128b")) == "A\128B|A\128B", "bytes above ASCII stay")
-- A second byte that reads as a letter belongs to its character: D5 66 and
-- DF 61 are characters of the code page, not a lead byte and a letter.
assert(pair(QXUtils:toUpperCase("a\213\102b\223\97")) == "A\213\102B\223\97|A\213\102B\223\97", "second bytes keep their case")
assert(pair(QXUtils:toLowerCase("A\213\70B")) == "a\213\70b|a\213\70b", "second bytes keep their case")
assert(QXUtils:toString(255, 16) == "ff")
assert(QXUtils:toString(255, 16, 4) == "00ff")
assert(QXUtils:toString(8, 8) == "10")
assert(QXUtils:toString(-3) == "-3")
assert(QXUtils:toFixed(1.25) == "1.25" and QXUtils:toFixed(1.25, 1) == "1.2" and QXUtils:toFixed(2, 4) == "2.0000")
assert(QXUtils:toText(1.5) == "1.5" and QXUtils:toText(3) == "3")
assert(pair(QXUtils:toInt("ff", 16)) == "255|ff" and QXUtils:toInt("") == 0)
assert(pair(QXUtils:countString("aaaa", "aa")) == "2|aaaa")
assert(QXUtils:countString("abab", "b", 2) == 1)
local replaced, text, from, to = QXUtils:replaceString("a-b-c", "-", "--")
assert(replaced == "a--b--c" and text == "a-b-c" and from == "-" and to == "--")
assert(QXUtils:eraseSpace('a b "c d"') == "abc d")
assert(pair(QXUtils:trimPostfix("ui/a.b.png")) == "ui/a.b|ui/a.b.png")
assert(QXUtils:getPostfix("ui/a.png") == ".png" and QXUtils:getPostfix("ui/a") == "")
assert(QXUtils:trimFilename("ui/x/a.png") == "ui/x/" and QXUtils:getFilename("ui/x/a.png") == "a.png")
assert(QXUtils:encodeURI("a\128") == "a%80", QXUtils:encodeURI("a\128"))
assert(QXUtils:decodeURI("a%41%62") == "aAb", QXUtils:decodeURI("a%41%62"))
assert(QXUtils:calcDirection(0, 1) == 180 and QXUtils:calcDirection(0, -1) == 0 and QXUtils:calcDirection(1, 0) == 90)
assert(QXUtils:debugText("say 'hi'") == "say 'hi'")
-- Texts are byte strings both ways: a zero byte inside one stays.
for _, c in ipairs({
    {"decodeURI", QXUtils:decodeURI("a%00b"), "a\0b"},
    {"encodeURI", QXUtils:encodeURI("a\0\200"), "a\0%c8"},
    {"toUpperCase", QXUtils:toUpperCase("a\0b"), "A\0B"},
    {"replaceString", QXUtils:replaceString("a\0b", "b", "c\0d"), "a\0c\0d"},
    {"eraseSpace", QXUtils:eraseSpace('a \0"b \0"'), "a\0b \0"},
    {"debugText", QXUtils:debugText("a\0b 'c\0d'"), "a\0b 'c\0d'"},
    {"debugText nil", QXUtils:debugText(nil), ""},
}) do
    assert(c[2] == c[3], c[1] .. ": " .. string.format("%q", tostring(c[2])))
end
assert(QXUtils:checkIdentityMatrix(nil) == false)

-- Length-prefixed texts: 32-bit little-endian count, then the bytes.
local bytes = QXByteArray()
bytes:init(9)
assert(QXUtils:writeString(bytes, "abcde") == "abcde")
assert(bytes:getPosition() == 9)
bytes:setPosition(0)
assert(bytes:readInt() == 5)
bytes:setPosition(0)
assert(QXUtils:readString(bytes) == "abcde" and bytes:getPosition() == 9)
bytes:setPosition(0)
assert(QXUtils:writeString(bytes, "a\0c") == "a\0c", "a zero byte stays in the text")
bytes:setPosition(0)
assert(bytes:readInt() == 3)
bytes:setPosition(0)
assert(QXUtils:readString(bytes) == "a\0c" and bytes:getPosition() == 7)
bytes:setPosition(0)
QXUtils:writeString(bytes, "abcde")

-- A text that would pass the array's end raises an error and writes nothing.
bytes:setPosition(1)
local ok, message = pcall(QXUtils.writeString, QXUtils, bytes, "abcde")
assert(not ok and message:find("^writeString: writing 9 bytes at position 1"), message)
assert(bytes:getPosition() == 1)
bytes:setPosition(0)
assert(QXUtils:readString(bytes) == "abcde", "the bytes stayed as they were")
-- A count that reaches past the end, or a negative one, is refused.
bytes:setPosition(0)
bytes:writeInt(6)
bytes:setPosition(0)
ok, message = pcall(QXUtils.readString, QXUtils, bytes)
assert(not ok and message:find("^readString: reading 10 bytes at position 0"), message)
assert(bytes:getPosition() == 0)
bytes:writeInt(-1)
bytes:setPosition(0)
assert(not pcall(QXUtils.readString, QXUtils, bytes))
bytes:setPosition(7)
ok, message = pcall(QXUtils.readString, QXUtils, bytes)
assert(not ok and message:find("^readString: reading 4 bytes at position 7"), message)
bytes:delete()
assert(QXUtils:readString(nil) == "" and QXUtils:writeString(nil, "x") == "x", "no array, nothing moves")
