-- A character: the arm model from models/ dressed as a role's body walks on
-- the ground plane (z = 0) to where the mouse clicks, turning on its way,
-- playing "wave" while it walks and "idle" when it has arrived.
if not (QXRole and QXRole.new) then
    return  -- a script state without the character classes
end
local stage = QXStage:instance()
local width, height = stage:getWidth(), stage:getHeight()

local role = QXRole:new()
role:setBodyResUrl("models/arm.mesh")
role:setAnimSet("models/arm.txt")
role:setScale(0.4, 0.4, 0.4)
role:setPosition(0, 0, 0)
role:setMoveSpeed(1.5)
role:setAnimRotateSpeed(360)
role:setShowShadow(true)
SAMPLE.mapLayer:addChild(role)

-- The ground point under a window point: the scene camera's inverse carries
-- the point at the near and the far plane back into the world, and the line
-- between them meets z = 0.
local camera = QXRenderContext.sCamera
local function groundAt(sx, sy)
    local forward = QXMatrix3D:new_local()
    forward:copyFrom(camera:viewProjectionMatrix())
    local inverse = QXMatrix3D:new_local()
    inverse:copyFrom(forward)
    if not inverse:invert() then
        return nil
    end
    -- Without a viewport the matrix ends in clip space, else in pixels.
    local probe = forward:transformVector(QXVector3:new_local(1, 0, 1), QXVector3:new_local(), true)
    local px, py = sx, sy
    if math.abs(probe.x) <= 1.5 and math.abs(probe.y) <= 1.5 then
        px, py = sx / width * 2 - 1, 1 - sy / height * 2
    end
    local near = inverse:transformVector(QXVector3:new_local(px, py, 0), QXVector3:new_local(), true)
    local far = inverse:transformVector(QXVector3:new_local(px, py, 1), QXVector3:new_local(), true)
    local dz = far.z - near.z
    if math.abs(dz) < 1e-6 then
        return nil
    end
    local t = -near.z / dz
    return near.x + (far.x - near.x) * t, near.y + (far.y - near.y) * t
end

local input = QXTouchProcessor and QXTouchProcessor.instance and QXTouchProcessor:instance()
if input then
    input:addEventListener(QXMouseEvent.CLICK, QXFunction(function(e)
        local x, y = groundAt(e:getStageX(), e:getStageY())
        if x then
            role:startMove(x, y, "wave")
        end
    end, "QXMouseEvent"))
end

stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    role:updateMove(QXScheduler:instance():getElapsedTime() / 1000)
    if role:needStopMove() then
        role:stopMove("idle", 0)
    end
end))

SAMPLE.role = role
SAMPLE.groundAt = groundAt
