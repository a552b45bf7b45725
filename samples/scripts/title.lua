-- The title page: the engine's name, a slowly turning emblem and the list of
-- the tour's pages with their keys. Each line is a button that opens its page.
return {
    tab = "Tour",
    title = "Title",
    caption = "QXEngine: a game engine for Lua 5.1 games. Pick a page with its tab, its key, or Page Up / Page Down.",
    classes = {"QXTextField", "QXImage", "QXTween", "QXComponent"},
    enter = function(page)
        local W = page.WIDTH
        -- "游戏引擎" (game engine) in GBK, the code page of the game's texts.
        page:text(page.ui, "QXEngine", 60, 84, 48, 0xFFE080, true)
        page:text(page.ui, "\211\206\207\183\210\253\199\230", 330, 98, 32, 0xFFC060, true)
        page:text(page.ui, "2D and 3D, widgets, sound, particles, a world and a server, all driven from Lua.", 62, 150, 15,
                  0xC8D4E8)

        -- An emblem of four squares that turns for ever: a tween restarted
        -- from its completion callback.
        local emblem = QXSprite:new()
        emblem:setPositionX(W - 130)
        emblem:setPositionY(120)
        page.ui:addChild(emblem)
        local colours = {{0.9, 0.5, 0.1}, {0.2, 0.6, 0.9}, {0.3, 0.8, 0.4}, {0.9, 0.3, 0.5}}
        for i, c in ipairs(colours) do
            local square = page:box(emblem, (i - 1) % 2 * 34 - 32, math.floor((i - 1) / 2) * 34 - 32, 30, 30, c[1],
                                    c[2], c[3])
            square:setAlpha(0.9)
        end
        local turn
        turn = function()
            local props = QXTweenProp:new_local()
            props:push("rotationZ", emblem:getRotationZ() + 90, QXTween.TYPE_SPEEDDOWN, nil)
            QXTween:fromPool():start(emblem, props, 1.5, QXFunction(turn))
        end
        turn()
        page:own(function() QXTween:disposeTween(emblem) end)

        -- The pages, two columns of buttons.
        local keys = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-"}
        for i = 2, #page.pages do
            local script = page.pages[i]
            local column, row = (i - 2) % 2, math.floor((i - 2) / 2)
            local x, y = 60 + column * 350, 200 + row * 62
            page:button(page.ui, keys[i - 1], x, y, 36, 48, function() page.show(i) end)
            page:text(page.ui, script.title, x + 46, y + 2, 16, 0xFFFFFF, true)
            page:text(page.ui, script.summary or "", x + 46, y + 26, 12, 0xA8B8D0)
        end
    end,
}
