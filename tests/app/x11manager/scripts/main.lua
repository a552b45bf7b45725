-- Start script of the window manager tests (tests/app/x11_manager.py): two
-- pictures drawn once into render textures, a focused text input with a
-- long text, and every window, mouse and key event, one flushed line each.
local function print(text)
    io.stdout:write(text, "\n")
    io.stdout:flush()
end
local stage = QXStage:instance()
local input = QXTouchProcessor:instance()
local layer = QXLayer:uiLayer()
stage:addChild(layer)
QXUIManager:init(layer)

-- Drawn once, never again: a red square, and a blue one with the red one in
-- its middle. The driver reads them back at (10, 10) and (60, 10). A draw
-- into a texture maps the whole 800 x 600 stage onto it: the middle 16 x 16
-- of a 32 x 32 texture is the stage's middle 400 x 300.
local red = QXRenderTexture:new()
red:create(32, 32)
red:setColor(1, 0, 0, 1)
red:draw(QXSprite:new_local())
local inner = QXSprite:new()
local middle = QXImage:new()
middle:setTexture(red)
middle:setWidth(400)
middle:setHeight(300)
middle:setPositionX(200)
middle:setPositionY(150)
inner:addChild(middle)
local blue = QXRenderTexture:new()
blue:create(32, 32)
blue:setColor(0, 0, 1, 1)
blue:draw(inner)
for i, texture in ipairs({red, blue}) do
    local image = QXImage:new()
    image:setTexture(texture)
    image:setPositionX(10 + (i - 1) * 50)
    image:setPositionY(10)
    stage:addChild(image)
end

-- A focused input with a long text, the caret at its end; each move of the
-- caret is printed.
local field = QXTextInput:new()
field:setWidth(300)
field:setHeight(24)
field:setPositionX(100)
field:setPositionY(100)
field:initWithEmpty()
layer:addChild(field)
field:setTextInput(0)
field:setTitleText(string.rep("a", 200))
field:setSelectIndex(200, 200)
local caret = nil
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    if QXTextField.sSelectIndex ~= caret then
        caret = QXTextField.sSelectIndex
        print("CARET " .. caret)
    end
end))

for name, code in pairs({ MOUSE_DOWN = QXMouseEvent.MOUSE_DOWN, MOUSE_UP = QXMouseEvent.MOUSE_UP,
                          CLICK = QXMouseEvent.CLICK, DOUBLE_CLICK = QXMouseEvent.DOUBLE_CLICK }) do
    input:addEventListener(code, QXFunction(function(e)
        print(name .. " " .. e:getStageX() .. " " .. e:getStageY())
    end, "QXMouseEvent"))
end
for name, code in pairs({ KEY_DOWN = QXKeyboardEvent.KEY_DOWN, KEY_UP = QXKeyboardEvent.KEY_UP }) do
    input:addEventListener(code, QXFunction(function(e)
        print(name .. " " .. e:getKeyCode())
    end, "QXKeyboardEvent"))
end
for name, code in pairs({ ACTIVATE = QXEvent.ACTIVATE, DEACTIVATE = QXEvent.DEACTIVATE, RESIZE = QXEvent.RESIZE,
                          FULLSCREEN = QXEvent.FULLSCREEN }) do
    stage:addEventListener(code, QXFunction(function()
        print(name .. " " .. stage:getWidth() .. "x" .. stage:getHeight())
    end))
end

-- Keys (scan codes): 1 asks for 640x480, Escape ends the program.
input:addEventListener(QXKeyboardEvent.KEY_DOWN, QXFunction(function(e)
    local code = e:getKeyCode()
    if code == 2 then
        stage:setSize(640, 480)
    elseif code == 1 then
        QXPlatform:instance():exitGame(0)
    end
end, "QXKeyboardEvent"))

print("READY")
