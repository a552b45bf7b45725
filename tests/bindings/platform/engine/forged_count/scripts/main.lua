-- An image shows a texture the queue no longer holds. The script releases
-- it once more than it retained it, which brings its count down to the
-- image's own, and deletes it: the image's count still keeps it (the delete
-- used to free it under the image, which then drew freed memory). It goes
-- once the image lets go.
local stage = QXStage:instance()
local layer = QXLayer:uiLayer()
stage:addChild(layer)
local assets = QXAssets:instance()
local picture = QXImage:new()
layer:addChild(picture)
picture:setTextureFile("two.png")
local texture
local step = 0

stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    if not texture then
        texture = assets:getTexture("two.png")
        if texture then
            assets:removeResource("two.png")
            texture:release()
            texture:release()
            texture:delete()
            assert(tolua.isnull(texture), "the script's value goes with its delete")
        end
        return
    end
    step = step + 1
    if step == 4 then
        picture:dispose()
        print("forged count: drawn until the image let go")
    end
end, "QXEvent"))
