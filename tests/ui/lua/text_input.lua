-- The text inputs' script API on the widget fixture: defaults, placeholder,
-- selection, the focus variable and the text area's line blocks.
local root = test.root

local input = QXTextInput:new()
root:addChild(input)
input:setWidth(200)
input:setHeight(20)
input:initWithEmpty()
assert(input:isDefault())
assert(input:getTitleText() == "")
assert(input:getDefaultColor() == 0x808080)
assert(not input:isAlphabet() and not input:isPassword() and input:isEditable())

-- Only a text: the script's default colour, not a new input's.
input:setDefaultText("name")
assert(input:getDefaultText() == "name")
assert(input:getDefaultColor() == 0x809090)
assert(input:getTitle():getText() == "name")

-- Releasing with nothing focused is harmless.
QXTextInput:releaseTextInput()
assert(QXTextInput.sTextInput == nil)

input:setTitleText("hello")
input:setDefault(false)
input:setTextInput()
assert(QXTextInput.sTextInput == input)
assert(QXTextField.sSelectIndex == 0)
input:setSelectIndex()
assert(QXTextField.sSelectIndex == 0 and QXTextField.sSelectIndexEnd == 5)
input:setSelectIndex(2)
assert(QXTextField.sSelectIndex == 2 and QXTextField.sSelectIndexEnd == 5)
-- Huge numbers saturate instead of wrapping.
input:setTextInput(1e30)
assert(QXTextField.sSelectIndex == 5)

-- The focus variable goes through the focus itself.
local other = QXTextInput:new()
root:addChild(other)
other:initWithEmpty()
QXTextInput.sTextInput = other
assert(QXTextInput.sTextInput == other)
assert(not other:isDefault(), "the focus clears the placeholder")
QXTextInput.sTextInput = nil
assert(QXTextInput.sTextInput == nil)
assert(other:isDefault())

-- Turning editing off releases the focus.
input:setTextInput(0)
input:setEditable(false)
assert(QXTextInput.sTextInput == nil)
input:setTextInput(0)
assert(QXTextInput.sTextInput == nil)

-- An input keeps the colour and shadow it is given; the background and the
-- halo switch go to its field only.
input:setTitleColor(0x102030, 0x405060, 0x708090, true)
assert(input:getTitleColor() == 0x102030 and input:getTitleShadow() == 0x405060)
assert(input:getTitleBKColor() == 0 and not input:isTitleUnshadow())

input:setUseRecords(true)
assert(input:isUseRecords())
input:setTextChanged(true)
assert(input:isTextChanged())
assert(input:getTitleOffsetX() == 0)

-- The area: a rebuild hands back the normalised text, an update the text.
local area = QXTextArea:new()
root:addChild(area)
area:initWithEmpty()
area:setUseSliceTitles(true)
local shown = area:setSliceTitles("a\tb\r\nc")
assert(shown == "a    b\nc", shown)
assert(area:getTitleText() == "a    b\nc")
local same = area:setSliceTitles("x\ny\nz", 1, 0, 1)
assert(same == "x\ny\nz")
-- Counts that do not fit the text show it whole all the same.
area:setSliceTitles("x\ny\nz", 1e30, 1e30, 1e30)
area:setSliceTitles("x\ny\nz", 1, -1e30, 1e30)
assert(area:getTitle():getText() == "x\ny\nz")
area:setUseLuaCode(true)
assert(area:isUseLuaCode())
-- The flag alone recolours nothing.
assert(area:getTitle():getText() == "x\ny\nz")
area:setSliceTitles("local a")
assert(area:getTitle():getText() == "#c0x007fdf,local#C a")
area:setUseHalfWidth(true)
area:setShieldUpDown(true)
area:setSkipReturn(true)
assert(area:isUseHalfWidth() and area:isShieldUpDown() and area:isSkipReturn())

-- A disposed focused area leaves no focus behind.
area:setTextInput(0)
assert(QXTextInput.sTextInput == area)
area:dispose()
assert(QXTextInput.sTextInput == nil)
