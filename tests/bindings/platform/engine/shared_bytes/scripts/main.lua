-- The bytes of a file that a texture also holds, read by a script after the
-- queue removed the file and the texture went. The queue's share goes with
-- the removal; the texture's share goes with the texture, which the removal
-- left to the script: it deletes it once the image has let go. Whoever drops
-- the last share must clear the script value, which then raises "invalid
-- 'self'" instead of reading freed memory.
local stage = QXStage:instance()
local assets = QXAssets:instance()
local bytes, texture, picture
local length = 0
local step = 0

assets:loadTexture("two.png", "", QXFunction(function(loaded)
    texture = loaded
    bytes = assets:getByteArray("two.png")
    assert(bytes ~= nil and bytes:getLength() > 0, "the queue keeps the file's bytes")
    length = bytes:getLength()
    picture = QXImage:new()
    picture:setTexture(texture)
    assets:removeResource("two.png")
    assert(assets:getByteArray("two.png") == nil and assets:getTexture("two.png") == nil)
end, "QXTexture"))

stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    if bytes == nil then
        return
    end
    step = step + 1
    if step == 1 then
        -- The image still holds the texture, and the texture its bytes.
        assert(texture:getWidth() == 8, "the texture lives while the image holds it")
        assert(bytes:getLength() == length, "the texture still shares the bytes")
        picture:dispose()
        texture:delete()
    elseif step == 3 then
        local alive = pcall(texture.getWidth, texture)
        assert(not alive, "the texture went once the image let go")
        local ok, message = pcall(bytes.getLength, bytes)
        assert(not ok and message == "invalid 'self' in function 'getLength'", tostring(message))
        print("shared bytes: read as gone")
    end
end, "QXEvent"))
