-- The default game: it shows the layer order and a little motion.
-- A small scene in the four fixed layers: a backdrop in the map layer, a
-- square bouncing in the effect layer, a panel and a bar in the UI layer
-- over it, and a marker moved by a tween. It makes its pictures from render
-- textures filled with their clear colour, so it needs no files; the sample
-- game can start from it as it stands.
local root = SAMPLE_ROOT or QXStage:instance()
local stage = QXStage:instance()
local width, height = stage:getWidth(), stage:getHeight()

local function solid(w, h, r, g, b)
    local texture = QXRenderTexture:new()
    texture:create(w, h)
    texture:setColor(r, g, b, 1)
    texture:draw(QXSprite:new_local())
    return texture
end

local function image(texture, x, y, w, h)
    local picture = QXImage:new()
    picture:setTexture(texture)
    picture:setWidth(w)
    picture:setHeight(h)
    picture:setPositionX(x)
    picture:setPositionY(y)
    return picture
end

-- Layers draw in the order they are added: map, effects, UI.
local mapLayer, effectLayer, uiLayer = QXLayer:mapLayer(), QXLayer:effectLayer(), QXLayer:uiLayer()
root:addChild(mapLayer)
root:addChild(effectLayer)
root:addChild(uiLayer)

local blue = solid(16, 16, 0.1, 0.2, 0.6)
local red = solid(16, 16, 1, 0, 0)
local green = solid(16, 16, 0, 1, 0)
local white = solid(16, 16, 1, 1, 1)

mapLayer:addChild(image(blue, 0, 0, width, height))
local ball = image(red, 0, height / 4, width / 4, height / 4)
effectLayer:addChild(ball)
uiLayer:addChild(image(green, 0, height / 2, width / 2, height / 8))
local marker = image(white, 0, height - height / 8, width / 8, height / 8)
uiLayer:addChild(marker)

-- The ball bounces between the edges, a few pixels per frame.
local vx = width / 32
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    local x = ball:getPositionX() + vx
    if x < 0 or x + ball:getWidth() > width then
        vx = -vx
        x = ball:getPositionX() + vx
    end
    ball:setPositionX(x)
end))

-- The marker glides to the right edge over two seconds.
local props = QXTweenProp:new_local()
props:push("x", width - marker:getWidth(), 0, nil)
QXTween:fromPool():start(marker, props, 2)

SAMPLE = {mapLayer = mapLayer, effectLayer = effectLayer, uiLayer = uiLayer, ball = ball, marker = marker}

-- Side scripts live in the folder this file is in (the engine runs its start
-- file as text, from the game's folder).
local folder = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or "scripts/"
-- The ball's chimes.
dofile(folder .. "sound.lua")
-- Input, where the program has an input processor (not in scene-only tests).
if QXTouchProcessor and QXTouchProcessor.instance and QXTouchProcessor:instance() then dofile(folder .. "input.lua") end
-- The arm model.
dofile(folder .. "model.lua")
-- The math and geometry values: a circling satellite and a frame test.
dofile(folder .. "geometry.lua")
-- A fountain of sparks, where the build has the particle classes.
if QXParticleSystemRender then dofile(folder .. "particles.lua") end
-- A burst effect flying across the screen, where the build has the effect classes.
if QXEffectSystem then dofile(folder .. "effects.lua") end
-- The client-server link: an echo through the embedded server (where the
-- script API has the socket: not in the display-only tests of this scene).
if QXPlatform and QXPlatform.instance then dofile(folder .. "socket.lua") end
-- A character that walks where the mouse clicks, where the build has the
-- character classes.
if QXRole and QXRole.new then dofile(folder .. "character.lua") end
-- A short cut-scene with captions, where the build has the cut-scene classes.
if QXStory and QXStory.new then dofile(folder .. "story.lua") end
-- Byte arrays, XML and settings: a record shown as star markers.
dofile(folder .. "data.lua")
-- Shapes and a small map with a path, where the build has the world classes.
dofile(folder .. "world.lua")
-- A small scene: terrain, water, a few objects and a baked lamp, where the
-- build has the scene classes.
dofile(folder .. "scene.lua")
-- The widgets, where the build has their script API.
if QXUIManager and QXUIManager.init then dofile(folder .. "ui.lua") end
-- The text inputs, where the build has their script API.
if QXTextInput and QXTextInput.new then dofile(folder .. "textinput.lua") end
