-- An image shows the queue's texture; the script releases that texture once
-- more than it retained it, which brings its count down to the queue's own
-- share, and removes the file from the queue. The queue used to read that
-- count as "nobody holds it" and free the texture under the image, which
-- then drew freed memory. The texture stays while the image draws it; once
-- the image lets go, it is the script's to delete.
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
            texture:release()
            assets:removeResource("two.png")
            assert(assets:getTexture("two.png") == nil and assets:getByteArray("two.png") == nil)
        end
        return
    end
    step = step + 1
    assert(texture:getWidth() == 8, "the texture the image draws stays")
    if step == 4 then
        picture:dispose()
        texture:delete()
        assert(tolua.isnull(texture), "deleted by the script once the image let go")
        print("released texture: drawn until the image let go")
        texture = false
    end
end, "QXEvent"))
