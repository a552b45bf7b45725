-- A short cut-scene, played once at start: the arm character appears, walks
-- a little way and says a line under the caption bars while the camera
-- moves in and back out; the skip button ends it early. It is built in
-- script, as an editor would save it as a ".story" document.
if not (QXStory and QXStory.new) then
    return  -- a script state without the cut-scene classes
end
local stage = QXStage:instance()
local width, height = stage:getWidth(), stage:getHeight()

-- The caption UI from a layout of the game's own: black bars of a render
-- texture (the default UI wants a "tex_white" texture the sample does not
-- ship), the line above the lower bar, the skip button at its right.
local black = QXRenderTexture:new()
black:create(16, 16)
black:setColor(0, 0, 0, 1)
black:draw(QXSprite:new_local())
local captions = QXLayout:new()
captions:setRelSize(1, 1)
captions:setRelPosition(0, 0)
captions:initWithEmpty()
local function part(name, x, y, w, h, filled, relY)
    local c = QXComponent:new()
    c:setName(name)
    c:setWidth(w)
    c:setHeight(h)
    c:setRelPosition(0, relY or 0)
    c.mAbsX = x
    c.mAbsY = y
    if filled then
        local plate = QXImage:new()
        plate:setTexture(black)
        plate:setWidth(w)
        plate:setHeight(h)
        c:addChild(plate)
    end
    captions:addChild(c)
    return c
end
part("top", 0, 0, width, 60, true)
-- The bars slide in from above and below the screen.
part("bottom", 0, -60, width, 60, true, 1)
part("left", width / 2 - 300, height, 0, 0)
part("right", width / 2 + 300, height, 0, 0)
local text = part("text", width / 2 - 200, height - 45, 400, 20)
text:setTitleColor(0xFFFFFF, 0x000000)
local skip = part("skip", width - 100, height - 40, 90, 20)
skip:setTitleText("Skip")
skip:setTitleColor(0xFFFF00, 0x000000)
QXStoryManager:instance():init(captions, SAMPLE.uiLayer)

local story = QXStory:new()
SAMPLE.mapLayer:addChild(story)
story:initWithEmpty()
story.mDuration = 4
story.mShowCaption = true
story.mCanSkip = true

-- The camera keyframes: closer at 1.5 s, where it started again by the end.
local camera = QXRenderContext.sCamera
local function key(time, closer)
    local k = QXStoryCamera:new()
    k.time = time
    local eye, center = camera:getEye(), camera:getCenter()
    k.eye = QXVector3:new_local(eye.x + (center.x - eye.x) * closer, eye.y + (center.y - eye.y) * closer,
                                eye.z + (center.z - eye.z) * closer)
    k.center = QXVector3:new_local(center.x, center.y, center.z)
    k.up = QXVector3:new_local(0, 0, 1)
    story:addCamera(k)
end
key(1.5, 0.3)

local hero = QXStoryNode:new()
hero.story = story
hero.type = QXStoryNode.NODE_ROLE
hero.name = "hero"
hero:setBodyResUrl("models/arm.mesh")
hero:setAnimset("models/arm.txt")
story:addNode(hero)

local function event(type, time, duration, x, y)
    local e = QXStoryEvent:new()
    e.node = hero
    e.type = type
    e.time = time
    e.duration = duration
    e.pos = QXVector3:new_local(x, y, 0)
    e.scale = 0.4
    hero:addEvent(e)
    return e
end
event(QXStoryEvent.EVENT_APPEAR, 0, 0.5, -1, 0).playAction = "idle"
local walk = event(QXStoryEvent.EVENT_MOVE, 0.5, 2, 1, 0)
walk.playAction = "wave"
walk.nextAction = "idle"
-- "你好，世界" in UTF-8: the captions show it in the system code page.
local line = event(QXStoryEvent.EVENT_SPEAK, 1, 2.5, 0, 0)
line.text = "\228\189\160\229\165\189\239\188\140\228\184\150\231\149\140"
line.uipos = 1
event(QXStoryEvent.EVENT_DISAPPEAR, 3.5, 0.5, 1, 0)

story:addEventListener(QXObjEvent.OBJ_PLAYOUT, QXFunction(function()
    print("cut-scene: played out")
end))
story:start()
-- The arm's animations name sounds the sample does not ship.
hero.role:setPlaySound(false)
SAMPLE.story = story
