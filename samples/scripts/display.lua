-- The 2D display list. Four panels:
--  * Layers: a backdrop in the map layer, a ball bouncing in the effect
--    layer, and a bar in the UI layer that the ball passes under.
--  * Images: pictures loaded from files, tinted, lit with an added colour,
--    flipped, turned round their pivot, and a coin played frame by frame.
--  * Tweens: a marker per curve, moved across by a tween and sent back.
--  * Blend kinds and the grab image: a blue square over an orange one in each
--    blend kind, and glowing dots. The grab image captures the map layer
--    and draws it again with bloom, so the bright dots glow (the button
--    turns bloom on and off).
local LEFT, RIGHT = 16, 408
local TOP, MIDDLE = 64, 332
local PANEL_W, PANEL_H = 376, 256

local function panel(page, x, y, title)
    page:box(page.back, x, y, PANEL_W, PANEL_H, 0.13, 0.16, 0.24)
    page:text(page.ui, title, x + 8, y + 6, 14, 0xFFE080, true)
end

local function layersPanel(page)
    local x, y = LEFT, TOP
    panel(page, x, y, "Layers: map, effect, UI")
    -- The backdrop: a sky in the map layer.
    page:box(page.back, x + 8, y + 28, PANEL_W - 16, PANEL_H - 36, 0.16, 0.3, 0.55)
    -- The bar in the UI layer, drawn over whatever the effect layer holds.
    page:box(page.ui, x + 140, y + 28, 96, PANEL_H - 36, 0.15, 0.7, 0.35, 0.85)
    page:text(page.ui, "UI layer", x + 156, y + PANEL_H - 28, 12, 0x102010)
    -- The ball in the effect layer bounces from side to side.
    local ball = QXImage:new()
    ball:setTextureFile("images/ball.png")
    ball:setWidth(56)
    ball:setHeight(56)
    ball:setPositionX(x + 12)
    ball:setPositionY(y + 100)
    page.front:addChild(ball)
    local speed = 160
    page:everyFrame(function(seconds)
        local bx = ball:getPositionX() + speed * seconds
        if bx < x + 12 or bx > x + PANEL_W - 68 then
            speed = -speed
            bx = math.max(x + 12, math.min(x + PANEL_W - 68, bx))
        end
        ball:setPositionX(bx)
    end)
    page.ball = ball
end

local function imagesPanel(page)
    local x, y = RIGHT, TOP
    panel(page, x, y, "Images")
    local function picture(url, px, py, size, label)
        local image = QXImage:new()
        image:setTextureFile(url)
        image:setWidth(size)
        image:setHeight(size)
        image:setPositionX(px)
        image:setPositionY(py)
        page.front:addChild(image)
        page:text(page.ui, label, px - 4, py + size + 4, 12, 0xC8D4E8)
        return image
    end
    picture("images/ball.png", x + 16, y + 40, 64, "from a file")
    picture("images/ball.png", x + 106, y + 40, 64, "tinted"):setColor(0.4, 1, 0.5, 1)
    picture("images/ball.png", x + 196, y + 40, 64, "added"):setAddColor(0.1, 0.2, 0.6)
    local faded = picture("images/ball.png", x + 286, y + 40, 64, "alpha 0.4")
    faded:setAlpha(0.4)
    local flipped = picture("images/flower.png", x + 16, y + 150, 64, "flipped")
    flipped:setFlipY(true)
    -- Turning round its centre: the pivot is a fraction of the size.
    local turning = picture("images/flower.png", x + 138, y + 182, 64, "")
    turning:setPivot(0.5, 0.5)
    page:text(page.ui, "pivot + turn", x + 102, y + 224, 12, 0xC8D4E8)
    page:everyFrame(function(seconds)
        turning:setRotationZ(turning:getRotationZ() + 90 * seconds)
    end)
    -- Four numbered files played as frames, loaded beforehand so that the
    -- animation never waits for one.
    for i = 0, 3 do
        page:withTexture("images/coin_" .. i .. ".png", function() end)
    end
    local coin = QXImageAnim:new()
    coin:setFrameUrls("images/coin_", 0, 4, false)
    coin:setFrameRate(8)
    coin:setWidth(64)
    coin:setHeight(64)
    coin:setPositionX(x + 286)
    coin:setPositionY(y + 150)
    page.front:addChild(coin)
    page:text(page.ui, "image anim", x + 280, y + 218, 12, 0xC8D4E8)
end

local function tweensPanel(page)
    local x, y = LEFT, MIDDLE
    panel(page, x, y, "Tweens")
    local curves = {{"LINEAR", QXTween.TYPE_LINEAR}, {"SPEEDUP", QXTween.TYPE_SPEEDUP},
                    {"SPEEDDOWN", QXTween.TYPE_SPEEDDOWN}, {"SINE", QXTween.TYPE_SINE}}
    for i, curve in ipairs(curves) do
        local row = y + 36 + (i - 1) * 52
        page:text(page.ui, curve[1], x + 10, row + 8, 12, 0xC8D4E8)
        page:box(page.back, x + 100, row + 15, PANEL_W - 120, 2, 0.3, 0.35, 0.5)
        local marker = page:box(page.front, x + 100, row, 32, 32, 0.95, 0.75, 0.2)
        -- There and back again, for ever: each tween starts the next from
        -- its completion callback. A SINE tween swings out and returns by
        -- itself.
        local far = true
        local function go()
            local props = QXTweenProp:new_local()
            props:push("x", far and x + PANEL_W - 52 or x + 100, curve[2], nil)
            far = not far
            QXTween:fromPool():start(marker, props, 1.6, QXFunction(go))
        end
        go()
        page:own(function() QXTween:disposeTween(marker) end)
    end
end

local function blendPanel(page)
    local x, y = RIGHT, MIDDLE
    panel(page, x, y, "Blend kinds and a grab image with bloom")
    local kinds = {{"NORMAL", QXRenderContext.BLEND_NORMAL}, {"ADD", QXRenderContext.BLEND_ADD},
                   {"MUL", QXRenderContext.BLEND_MUL}, {"REPLACE", QXRenderContext.BLEND_REPLACE}}
    for i, kind in ipairs(kinds) do
        local bx = x + 16 + (i - 1) * 90
        page:box(page.back, bx, y + 36, 48, 48, 0.95, 0.55, 0.15)
        local over = page:box(page.back, bx + 22, y + 58, 48, 48, 0.2, 0.45, 0.9, 0.7)
        over:setBlendType(kind[2])
        page:text(page.ui, kind[1], bx, y + 110, 12, 0xC8D4E8)
    end

    -- Bright dots in the map layer, bobbing.
    local dots = {}
    for i = 1, 5 do
        local dot = QXImage:new()
        dot:setTextureFile("images/spark.png")
        dot:setWidth(40)
        dot:setHeight(40)
        dot:setPositionX(x + 20 + (i - 1) * 50)
        dot:setPositionY(y + 160)
        dot:setColor(1, 0.4 + i * 0.1, 0.3, 1)
        page.back:addChild(dot)
        dots[i] = dot
    end
    local t = 0
    page:everyFrame(function(seconds)
        t = t + seconds
        for i, dot in ipairs(dots) do
            dot:setPositionY(y + 160 + 14 * math.sin(t * 3 + i))
        end
    end)

    -- The grab image captures the map layer into a texture and draws it,
    -- here with bloom, in place of the layer: it sits first in the effect
    -- layer, so what the effect and UI layers hold still draws over it. It
    -- is one object for the whole game: the page borrows it and gives it
    -- back as it found it.
    local grab = QXGrabImage:instance()
    grab:createTexture(page.WIDTH, page.HEIGHT)
    grab:setTargetLayer(QXLayer:mapLayer())
    grab:setPostBloom(true)
    page.front:addChild(grab, 0)
    page:own(function()
        grab:setPostBloom(false)
        grab:setTargetLayer(nil)
        grab:removeFromParent(false)
    end)
    local toggle
    toggle = page:button(page.ui, "Bloom: on", x + PANEL_W - 116, y + 214, 104, 28, function()
        grab:setPostBloom(not grab:isPostBloom())
        toggle:setTitleText(grab:isPostBloom() and "Bloom: on" or "Bloom: off")
    end)
end

return {
    tab = "2D",
    title = "2D display list",
    summary = "layers, images, tweens, blend kinds, bloom",
    caption = "The display list: layers drawn in order, images from files, tweens, blend kinds, a grab image with bloom.",
    classes = {"QXLayer", "QXImage", "QXImageAnim", "QXTween", "QXTweenProp", "QXGrabImage", "QXRenderContext"},
    enter = function(page)
        layersPanel(page)
        imagesPanel(page)
        tweensPanel(page)
        blendPanel(page)
    end,
}
