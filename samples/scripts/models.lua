-- Models and characters, in the 3D scene under a camera that looks across
-- a ground grid:
--  * an entity: the skinned arm (models/arm.mesh, written by tools/run.sh)
--    playing its animations in turn, with a bar that follows the frame;
--  * a role made of the same arm, which walks (playing "wave") to where the
--    mouse clicks on the ground, turning on its way, and plays "idle" when
--    it arrives;
--  * an avatar with the arm as its body part, playing "attack" over and
--    over with a weapon trail: an effect (effects/swing.effect) binds to
--    the body's "elbow" bone and hangs a ribbon model there, and the trail
--    is sampled from that bone as it swings. A mesh's own ribbon records
--    (the arm's "ribb.8") draw no trail by themselves: trails are sampled
--    only for the ribbon models an effect puts on a part.
local ANIMATIONS = {"wave", "attack", "idle"}

-- Points on the ground (z = 0) from window points: the scene camera's
-- inverse carries the point at the near and the far plane back into the
-- world, and the line between them meets the ground.
local function groundAt(camera, sx, sy, width, height)
    local forward = QXMatrix3D:new_local()
    forward:copyFrom(camera:viewProjectionMatrix())
    local inverse = QXMatrix3D:new_local()
    inverse:copyFrom(forward)
    if not inverse:invert() then
        return nil
    end
    -- The matrix ends in clip space without a viewport, else in pixels.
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

return {
    tab = "Models",
    title = "Models and characters",
    summary = "an animated arm, a walking role, an avatar with a trail",
    caption = "Models: the arm plays its animations; click the ground and the role walks there; an avatar attacks "
                  .. "with a weapon trail.",
    classes = {"QXEntity", "QXRole", "QXAvatar", "QXEffectSystem", "QXCamera", "QXRenderContext", "QXShape3D",
               "QXMatrix3D"},
    enter = function(page)
        local W, H = page.WIDTH, page.HEIGHT
        -- The camera looks along +y from in front of the ground, a little
        -- above it; the light comes from the upper left in front.
        local camera = QXRenderContext.sCamera
        camera:lookAt(0, -9, 4.5, 0, 0, 0.8)
        camera:perspective(45, W, H, 0.5, 100)
        QXRenderContext:setLightDirection(0.5, 0.6, -0.6)

        -- The ground: a floor with a grid of thin strips on it.
        local ground = QXShape3D:new()
        ground:setPenColor(0.16, 0.22, 0.32, 1)
        ground:drawAxisBox(QXVector3(-6, -4, -0.05), QXVector3(6, 6, 0))
        ground:setPenColor(0.3, 0.4, 0.55, 1)
        for i = -6, 6 do
            ground:drawAxisBox(QXVector3(i - 0.02, -4, 0), QXVector3(i + 0.02, 6, 0.01))
        end
        for j = -4, 6 do
            ground:drawAxisBox(QXVector3(-6, j - 0.02, 0), QXVector3(6, j + 0.02, 0.01))
        end
        page.back:addChild(ground)

        -- The entity: its animations in turn, two and a half seconds each,
        -- with a bar that follows the frame.
        local arm = page:keep(QXEntity:new())
        arm:setMesh("models/arm.mesh")
        arm:setPosition(-4.5, 1, 0)
        arm:setScale(0.8, 0.8, 0.8)
        arm:setLighting(true)
        page.back:addChild(arm)
        local playing = 0
        local label = page:text(page.ui, "QXEntity", 40, 120, 14, 0xFFE080, true)
        local bar = page:box(page.ui, 40, 142, 1, 6, 1, 0.8, 0.2)
        local function nextAnimation()
            -- Animations can be chosen once the model's animation set is in.
            if arm:getAnimSet() then
                playing = playing % #ANIMATIONS + 1
                arm:setAnimName(ANIMATIONS[playing], ANIMATIONS[playing])
                label:setText("QXEntity: " .. ANIMATIONS[playing])
            end
        end
        page:every(2500, nextAnimation)
        page:everyFrame(function()
            if playing == 0 then
                nextAnimation()
            end
            local total = arm:getTotalFrame()
            if total > 0 then
                bar:setWidth(math.max(1, 160 * math.abs(arm:getFrameID() - arm:getStartFrame()) / total))
            end
        end)

        -- The role walks where the mouse clicks on the ground.
        local role = page:keep(QXRole:new())
        role:setBodyResUrl("models/arm.mesh")
        role:setAnimSet("models/arm.txt")
        role:setScale(0.6, 0.6, 0.6)
        role:setPosition(0, 0, 0)
        role:setMoveSpeed(2.5)
        role:setAnimRotateSpeed(360)
        role:setShowShadow(true)
        role:setLighting(true)
        role:setPlaySound(false)
        page.back:addChild(role)
        page:text(page.ui, "QXRole: click the ground", 320, 120, 14, 0xFFE080, true)
        page:onClick(function(e)
            if e:getStageY() > page.TOP then
                local x, y = groundAt(camera, e:getStageX(), e:getStageY(), W, H)
                if x then
                    role:startMove(math.max(-6, math.min(6, x)), math.max(-4, math.min(6, y)), "wave")
                end
            end
        end)
        page:everyFrame(function(seconds)
            role:updateMove(seconds)
            if role:needStopMove() then
                role:stopMove("idle", 0)
            end
        end)

        -- The avatar: the arm as its body, attacking over and over, stood up
        -- so that the forearm chops across the window. Its effect file names
        -- the part and bone to bind to ("body", "elbow": a bone's name never
        -- carries the skeleton file's "link." prefix) and the ribbon to hang
        -- there: its model (models/swing.mesh, a ribbon across the arm's
        -- tip), texture, colour (red) and space. The trail takes a point for
        -- every space units the ribbon moves, and at least one each time the
        -- arm shows a new animation frame: at this scale a swing moves well
        -- under a unit a frame, so with space 1 the trail holds the ribbon's
        -- last sixteen places. The effect is the avatar's and goes when the
        -- avatar is deleted.
        local avatar = page:keep(QXAvatar:new())
        avatar:setAnimSet("models/arm.txt")
        avatar:setEntity(QXAvatar.PART_BODY, "models/arm.mesh", false)
        avatar:setPosition(2.4, 0.5, 1)
        avatar:setRotationX(90)
        avatar:setScale(0.9, 0.9, 0.9)
        avatar:setPlaySound(false)
        avatar:setLighting(true)
        page.back:addChild(avatar)
        page:text(page.ui, "QXAvatar: attack, with a trail", 540, 120, 14, 0xFFE080, true)
        local swinging = false
        page:everyFrame(function()
            if not swinging and avatar:getAnimSet() then
                swinging = true
                avatar:setAnimName("attack", "attack")
                avatar:setEffectSystem("effects/swing.effect", true)
            end
        end)
    end,
}
