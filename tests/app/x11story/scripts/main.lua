-- Start script of the X11 cut-scene test: a story that may be skipped plays
-- under the caption UI; once the skip button has its place on the screen the
-- script prints it ("READY x y width height"), and the story's end is
-- printed when it comes. Each line is flushed: the driver reads them as
-- they come.
local function print(text)
    io.stdout:write(text, "\n")
    io.stdout:flush()
end
local stage = QXStage:instance()
local layer = QXLayer:uiLayer()
stage:addChild(QXLayer:effectLayer())
stage:addChild(layer)
QXUIManager:init(layer)
-- The caption UI from the script's own layout: a skip button with a plate
-- to click on, at a fixed place.
local captions = QXLayout:new()
captions:setRelSize(1, 1)
captions:setRelPosition(0, 0)
captions:initWithEmpty()
local skip = QXComponent:new()
skip:setName("skip")
skip:setWidth(120)
skip:setHeight(40)
skip:setPositionX(300)
skip:setPositionY(200)
local face = QXRenderTexture:new()
face:create(16, 16)
face:setColor(1, 1, 0, 1)
face:draw(QXSprite:new_local())
local plate = QXImage:new()
plate:setTexture(face)
plate:setWidth(120)
plate:setHeight(40)
skip:addChild(plate)
captions:addChild(skip)
QXStoryManager:instance():init(captions, nil)

local function stageOrigin(object)
    local x, y = 0, 0
    while object:getParent() do
        x = x + object:getPositionX()
        y = y + object:getPositionY()
        object = object:getParent()
    end
    return x, y
end

local story = QXStory:new()
stage:addChild(story)
story:initWithEmpty()
story.mDuration = 600
story.mCanSkip = true
story.mShowCaption = true
story:addEventListener(QXObjEvent.OBJ_PLAYOUT, QXFunction(function()
    print("STORY PLAYOUT " .. tostring(story.mPlaying) .. " " .. string.format("%.1f", story.mElapsed))
end))
story:start()

-- The skip button is placed relative to the screen when it is first drawn.
local frames = 0
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    frames = frames + 1
    if frames == 10 then
        local x, y = stageOrigin(skip)
        print(string.format("READY %d %d %d %d", x, y, skip:getWidth(), skip:getHeight()))
    end
end))

-- Q ends the program.
QXTouchProcessor:instance():addEventListener(QXKeyboardEvent.KEY_DOWN, QXFunction(function(e)
    if e:getKeyCode() == 16 then
        QXPlatform:instance():exitGame(0)
    end
end, "QXKeyboardEvent"))
