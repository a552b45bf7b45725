-- A cut-scene with captions, built in script as an editor would save it in
-- a ".story" document: the arm character appears, walks across and says a
-- line under the caption bars while the camera moves in and back out; the
-- skip button ends it early, and "Play again" starts it over.
local W, H = 800, 600

-- The caption UI from a layout of the game's own: black bars that slide in
-- from above and below the window, the speaker's line over the lower bar,
-- the skip button at its right. (The engine's default caption UI wants a
-- "tex_white" picture; the tour draws its own bars.)
local function captionLayout(page)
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
            page:box(c, 0, 0, w, h, 0, 0, 0)
        end
        captions:addChild(c)
        return c
    end
    local top = part("top", 0, 0, W, 70, true)
    local bottom = part("bottom", 0, -70, W, 70, true, 1)
    part("left", W / 2 - 300, H, 0, 0)
    part("right", W / 2 + 300, H, 0, 0)
    local text = part("text", W / 2 - 200, H - 50, 400, 20)
    text:setTitleColor(0xFFFFFF, 0x000000)
    local skip = part("skip", W - 110, H - 45, 90, 24, true)
    skip:setTitleText("Skip")
    skip:setTitleColor(0xFFFF00, 0x000000)
    skip:setTitleAlign(QXAlignType.CENTER)
    return captions, {top, bottom}
end

local function makeStory(page, camera)
    local story = QXStory:new()
    page.back:addChild(story)
    story:initWithEmpty()
    story.mDuration = 5
    story.mShowCaption = true
    story.mCanSkip = true

    -- The camera keyframes: closer at 2 s; the story takes it back to where
    -- it started by the end.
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
    key(2, 0.35)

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
        e.scale = 0.8
        hero:addEvent(e)
        return e
    end
    event(QXStoryEvent.EVENT_APPEAR, 0, 0.5, -3, 0).playAction = "idle"
    local walk = event(QXStoryEvent.EVENT_MOVE, 0.5, 2.5, 1, 0)
    walk.playAction = "wave"
    walk.nextAction = "idle"
    -- "你好，世界" (hello, world) in UTF-8: the captions show it in the
    -- system code page.
    local line = event(QXStoryEvent.EVENT_SPEAK, 1, 3, 0, 0)
    line.text = "\228\189\160\229\165\189\239\188\140\228\184\150\231\149\140"
    line.uipos = 1
    event(QXStoryEvent.EVENT_DISAPPEAR, 4.3, 0.5, 1, 0)
    return story, hero
end

return {
    tab = "Story",
    title = "Cut-scene",
    summary = "captions, a walking character, the camera",
    caption = "A cut-scene built in script: camera keyframes, a character that appears, walks and speaks, captions, skip.",
    classes = {"QXStory", "QXStoryManager", "QXStoryNode", "QXStoryEvent", "QXStoryCamera", "QXLayout"},
    enter = function(page)
        local camera = QXRenderContext.sCamera
        camera:lookAt(0, -9, 3.5, 0, 0, 1)
        camera:perspective(45, page.WIDTH, page.HEIGHT, 0.5, 100)
        QXRenderContext:setLightDirection(0.5, 0.6, -0.6)
        local floor = QXShape3D:new()
        floor:setPenColor(0.2, 0.28, 0.4, 1)
        floor:drawAxisBox(QXVector3(-8, -3, -0.05), QXVector3(8, 5, 0))
        page.back:addChild(floor)

        -- The manager shows the captions in the page's UI root while a
        -- cut-scene plays and takes them out when it ends; the layout stays
        -- the page's, so a page left after the end puts it back to go with
        -- the root (else each visit would leave one behind).
        local captions, bars = captionLayout(page)
        QXStoryManager:instance():init(captions, page.ui)
        -- Stopping the story on the way out (below, run before this) slides
        -- the bars away, but they go with the root: their slides stop here,
        -- before the bars are disposed, and the tweens are back in the pool
        -- for the next page rather than running on a page that is gone.
        page:own(function()
            page.ui:addChild(captions)
            for _, bar in ipairs(bars) do
                QXTween:disposeTween(bar)
            end
        end)
        local story, hero = makeStory(page, camera)
        local status = page:text(page.ui, "", 16, 100, 15, 0xFFE080, true)
        page:listen(story, QXObjEvent.OBJ_PLAYOUT, function()
            status:setText("The cut-scene has played out.")
            print("cut-scene: played out")
        end)
        local function play()
            status:setText("Playing: the skip button at the bottom right ends it.")
            story:start()
            -- The arm's animations name sounds the tour does not ship.
            if hero.role then
                hero.role:setPlaySound(false)
            end
        end
        page:button(page.ui, "Play again", page.WIDTH - 136, 100, 120, 30, play)
        play()
        page:own(function() story:stop() end)
    end,
}
