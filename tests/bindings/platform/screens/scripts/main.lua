-- A PNG loaded through the asset queue by a script: the completion listener
-- receives the texture, checks that the queue now holds it under its url,
-- and shows it at (40, 50) in its own size. The screenshot test reads the
-- picture's two halves back.
local stage = QXStage:instance()
local assets = QXAssets:instance()

local url, alias = assets:loadTexture("two.png", "", QXFunction(function(texture)
    if texture == nil or not rawequal(texture, assets:getTexture("two.png")) then
        print("the listener did not receive the queue's texture")
        return
    end
    local picture = QXImage:new()
    picture:setTexture(texture)
    picture:setPositionX(40)
    picture:setPositionY(50)
    stage:addChild(picture)
end, "QXTexture"))
assert(url == "two.png" and alias == "", "loadTexture echoes its texts")
