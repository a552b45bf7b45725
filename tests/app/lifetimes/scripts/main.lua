-- No script frees what the engine still holds or is inside: services refuse
-- delete, a texture an image shows outlives the script's let-go (delete or
-- collection), the asset queue's bytes refuse delete, and a listener may
-- delete its own target. The frames after each case are where a freed
-- object used to be touched. red.png is a 4 x 4 opaque red PNG written by a
-- few lines of Python (zlib and struct); notes.bin is eight bytes of text.
local stage = QXStage:instance()
local assets = QXAssets:instance()
local layer = QXLayer:uiLayer()
stage:addChild(layer)

local function refused(object, what)
    local ok, message = pcall(object.delete, object)
    assert(not ok and message == "engine-owned 'self' in function 'delete'", what .. ": " .. tostring(message))
    assert(not tolua.isnull(object), what .. " stays usable")
end

refused(stage, "the stage")
refused(QXLayer:mapLayer(), "the map layer")
refused(QXLayer:effectLayer(), "the effect layer")
refused(layer, "the UI layer")
refused(QXLayer:shapeLayer(), "the shape layer")
refused(QXGrabImage:instance(), "the grab image")
refused(QXTouchProcessor:instance(), "the input processor")
refused(assets, "the asset queue")
if QXSoundManager:instance() then
    refused(QXSoundManager:instance(), "the sound manager")
end
-- dispose does a service's own clean-up; the pool never frees it.
QXTouchProcessor:instance():dispose()

-- The stage is the root of the tree and no container takes it: a
-- container's dispose would reach it and close the window (the frames below
-- would never come).
local holder = QXSprite:new()
local ok, message = pcall(holder.addChild, holder, stage)
assert(not ok and message == "addChild: the stage is the root of the display tree and is never a child",
    tostring(message))
assert(stage:getParent() == nil and holder:numChildren() == 0)
holder:dispose()

-- A render texture the collector owns, shown by an image.
local collectedShown = QXImage:new()
layer:addChild(collectedShown)
do
    local rt = QXRenderTexture()
    rt:create(16, 16)
    collectedShown:setTexture(rt)
end
collectgarbage("collect")
collectgarbage("collect")
-- One the script deletes while an image shows it.
local deletedShown = QXImage:new()
layer:addChild(deletedShown)
local rt = QXRenderTexture:new()
rt:create(8, 8)
deletedShown:setTexture(rt)
rt:delete()
assert(tolua.isnull(rt), "the deleted texture reads as deleted")

-- An image that deletes itself when its texture arrives, and one that shows
-- the queue's texture, which the script then deletes.
local selfDeleting = QXImage:new()
layer:addChild(selfDeleting)
local selfDeleted = false
selfDeleting:addEventListener(QXObjEvent.OBJ_LOADED, QXFunction(function()
    selfDeleting:delete()
    selfDeleted = true
end))
selfDeleting:setTextureFile("red.png")
local queueShown = QXImage:new()
layer:addChild(queueShown)
queueShown:setTextureFile("red.png")
local loadedBytes = nil
assets:loadFile("notes.bin", QXFunction(function(bytes)
    loadedBytes = bytes
end, "QXByteArray"), 0)

local frame = 0
local checked = false
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    frame = frame + 1
    local tex = assets:getTexture("red.png")
    local bytes = loadedBytes
    if checked or not tex or not bytes or not selfDeleted then
        return
    end
    checked = true
    assert(tolua.isnull(selfDeleting), "the image that deleted itself reads as deleted")
    tex:delete()
    assert(tolua.isnull(tex), "the queue's texture reads as deleted to the script")
    assert(assets:getTexture("red.png"), "the queue still holds its texture")
    local ok, message = pcall(bytes.delete, bytes)
    assert(not ok and message == "engine-owned 'self' in function 'delete'", tostring(message))
    assert(bytes:getLength() == 8)
end))
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    if frame == 25 then
        assert(checked, "the textures and the bytes arrived")
        print("LIFETIMES OK")
    end
end))
