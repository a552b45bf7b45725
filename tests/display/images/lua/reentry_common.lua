-- Helpers of the reentry scripts: solid images and widgets whose RESIZE,
-- raised when a draw first lays them out, runs a listener inside that draw.
local common = {}

function common.solid(rgb, x, y)
    local image = QXImage:new()
    image:setTexture(test.texture(8, 8, rgb))
    image:setPositionX(x or 0)
    image:setPositionY(y or 0)
    return image
end

-- A widget that runs action the first time a draw lays it out.
function common.widget(action)
    local widget = QXComponent:new()
    widget:setWidth(4)
    widget:setHeight(4)
    widget:setPositionY(56)
    widget:addEventListener(QXEvent.RESIZE, QXFunction(function()
        action()
    end))
    return widget
end

-- A sprite holding the given children in order.
function common.tree(...)
    local sprite = QXSprite:new()
    for _, child in ipairs({...}) do
        sprite:addChild(child)
    end
    return sprite
end

function common.isGrayOf(rgb, weight)
    local r = math.floor(rgb / 65536) % 256
    local g = math.floor(rgb / 256) % 256
    local b = rgb % 256
    local expected = math.floor(weight * 255 + 0.5)
    return r == g and g == b and math.abs(r - expected) <= 2
end

return common
