-- Sound: a ball flies round the arena and chimes at every wall it hits, the
-- chime panned to where it hit (hard left at the left wall, hard right at
-- the right, in between along the top and the bottom). Sounds that have
-- finished are handed out again, so chimes never pile up. The meter shows
-- the last chime's pan; the buttons set the master volume.
-- The arena also shows the math values at work: the frame in the middle
-- lights up while the ball's rectangle meets it (colours packed as
-- 0xAARRGGBB), and a satellite circles it, turned by a 2D matrix.
local ARENA = {x = 16, y = 64, w = 560, h = 440}

return {
    tab = "Sound",
    title = "Sound",
    summary = "a chime panned to where the ball hits",
    caption = "Sound: the chime panned to where the ball hits the wall; master volume. And rectangles, matrices, colours.",
    classes = {"QXSoundManager", "QXSound", "QXRectangle", "QXMatrix2D", "QXPoint", "QXColor"},
    enter = function(page)
        local manager = QXSoundManager:instance()
        page:box(page.back, ARENA.x, ARENA.y, ARENA.w, ARENA.h, 0.1, 0.16, 0.26)

        -- The frame: a rectangle in the middle of the arena.
        -- A new rectangle is empty until its values are set.
        local frame = QXRectangle()
        frame:setVal(ARENA.x + ARENA.w / 2 - 80, ARENA.y + ARENA.h / 2 - 60, 160, 120)
        local frameImage = page:box(page.back, frame.x, frame.y, frame.width, frame.height, 1, 1, 0.2, 0.25)
        local colour = QXColor()
        local satellite = page:box(page.front, 0, 0, 14, 14, 1, 0.5, 0)
        local turn = QXMatrix2D()
        local angle = 0

        local size = 40
        local ball = QXImage:new()
        ball:setTextureFile("images/ball.png")
        ball:setWidth(size)
        ball:setHeight(size)
        page.front:addChild(ball)
        local x, y = ARENA.x + 30, ARENA.y + 50
        local vx, vy = 260, 190
        local ballRect = QXRectangle()

        -- The meter: where the last chime sounded, from -1 (left) to 1.
        local meterX, meterW = 600, 184
        page:text(page.ui, "Pan of the last chime", meterX, 64, 14, 0xFFE080, true)
        page:box(page.back, meterX, 90, meterW, 16, 0.2, 0.22, 0.3)
        page:box(page.back, meterX + meterW / 2 - 1, 86, 2, 24, 0.6, 0.6, 0.7)
        local needle = page:box(page.front, meterX + meterW / 2 - 4, 86, 8, 24, 1, 0.8, 0.2)
        page:text(page.ui, "L", meterX, 112, 13, 0xA8B8D0)
        page:text(page.ui, "R", meterX + meterW - 8, 112, 13, 0xA8B8D0)
        local last = page:text(page.ui, "", meterX, 136, 13, 0xC8D4E8)
        local count, hits = 0, page:text(page.ui, "Chimes: 0", meterX, 156, 13, 0xC8D4E8)

        local function chime(pan)
            local sound = manager:playSound("sounds/chime.mp3")
            if sound then
                sound:setPan(pan)
                -- A little softer towards the sides.
                sound:setVolume(1 - 0.2 * math.abs(pan))
                count = count + 1
                hits:setText("Chimes: " .. count)
                last:setText(string.format("pan %.2f, volume %.2f", pan, sound:getVolume()))
                needle:setPositionX(meterX + (pan + 1) / 2 * (meterW - 8))
            end
        end

        page:text(page.ui, "Master volume", meterX, 196, 14, 0xFFE080, true)
        local volume = page:text(page.ui, "", meterX + 66, 226, 14, 0xFFFFFF)
        local function showVolume()
            volume:setText(string.format("%d %%", manager:getVolume() * 100 + 0.5))
        end
        local function change(by)
            manager:setVolume(math.max(0, math.min(1, manager:getVolume() + by)))
            showVolume()
        end
        page:button(page.ui, "-", meterX, 220, 50, 28, function() change(-0.1) end)
        page:button(page.ui, "+", meterX + 134, 220, 50, 28, function() change(0.1) end)
        showVolume()

        page:everyFrame(function(seconds)
            -- Cap a long frame so the ball cannot jump through a wall.
            local dt = math.min(seconds, 0.05)
            x, y = x + vx * dt, y + vy * dt
            local minX, maxX = ARENA.x, ARENA.x + ARENA.w - size
            local minY, maxY = ARENA.y, ARENA.y + ARENA.h - size
            if x < minX or x > maxX then
                vx = -vx
                x = math.max(minX, math.min(maxX, x))
                chime(x <= minX and -1 or 1)
            end
            if y < minY or y > maxY then
                vy = -vy
                y = math.max(minY, math.min(maxY, y))
                chime((x - minX) / (maxX - minX) * 2 - 1)
            end
            ball:setPositionX(x)
            ball:setPositionY(y)

            ballRect:setVal(x, y, size, size)
            colour:setARGB(frame:intersects(ballRect) and 0x80FF4040 or 0x40FFFF30)
            frameImage:setColor(colour.r, colour.g, colour.b)
            frameImage:setAlpha(colour.a)

            angle = angle + 90 * seconds
            turn:identity()
            turn:rotate(angle)
            local p = QXPoint(frame.width * 0.7, 0)
            turn:transformPoint(p)
            satellite:setPositionX(frame.x + frame.width / 2 + p.x - 7)
            satellite:setPositionY(frame.y + frame.height / 2 + p.y - 7)
        end)
    end,
}
