-- A lamp's marker the script made and handed to the collector, left held
-- by the script when the engine ends. Closing the script state runs the
-- collectors newest value first, so a scene made after the marker goes
-- first and its lamp frees the marker; the marker's own value, collected
-- after, must then find nothing to free. QX_LAMP_CASE picks how the scene,
-- the lamp and the marker are made.
local case = os.getenv("QX_LAMP_CASE") or ""

local function ownedMarker()
    local marker = QXObj3D:new()
    assert(tolua.takeownership(marker), "a marker made by new is the script's to hand over")
    return marker
end

local cases = {
    -- The scene in the call form (collected), its lamp made by the scene.
    collected = function()
        marker = ownedMarker()
        scene = QXScene()
        scene:initWithEmpty(2, 2, 8, 32, 32, 1)
        lamp = scene:addLamp(marker)
        assert(lamp and lamp:getType() and scene:getLampAt(0), "the scene made the lamp")
    end,
    -- The scene made by new, handed to the collector by the script.
    taken = function()
        marker = ownedMarker()
        scene = QXScene:new()
        assert(tolua.takeownership(scene), "the scene is the script's to hand over")
        lamp = scene:addLamp(marker)
        assert(lamp, "the scene made the lamp")
    end,
    -- The marker moves to a second scene's lamp: the newer scene frees it,
    -- the first one's lamp no longer holds it.
    moved = function()
        marker = ownedMarker()
        first = QXScene()
        second = QXScene()
        assert(first:addLamp(marker) and second:addLamp(marker), "both scenes made a lamp")
    end,
    -- The scene deleted while the state is open: it goes at the flush after
    -- this script call, the marker with it, whose value then reads as
    -- deleted; the close finds nothing of either.
    deleted = function()
        marker = ownedMarker()
        scene = QXScene()
        assert(scene:addLamp(marker), "the scene made the lamp")
        scene:delete()
        return function()
            assert(tolua.isnull(scene) and tolua.isnull(marker), "the lamp's marker went with the scene")
        end
    end,
}

assert(cases[case], "QX_LAMP_CASE names no case: " .. case)
local check = cases[case]()
-- Ready once a frame has run: the frees a script call asked for are done.
QXScheduler:instance():delayCall(QXFunction(function()
    if check then check() end
    print("LAMP EXIT READY")
end), 0)
