-- A render texture reached from its own draw. A draw into it from a
-- listener of that draw is refused: it would clear the texture the outer
-- draw is filling, reset the stack it walks with and send the rest of it to
-- the back buffer. Made again or disposed there, it keeps the target the
-- draw is filling until the draw ends. Trees are drawn through the stage's
-- 64-pixel view, so the textures are 64 wide where pixels are read.
local common = dofile(test.dir .. "reentry_common.lua")
local solid = common.solid

-- Drawn into itself.
local rt = QXRenderTexture:new()
rt:create(64, 64)
rt:setColor(0, 0, 1)
local other = common.tree(solid(0xFF0000, 0, 8))
local tried = 0
local holder = common.tree(solid(0x00FF00), common.widget(function()
    tried = tried + 1
    rt:draw(other)
end), solid(0xFFFF00, 16, 0))
rt:draw(holder)
assert(tried == 1)
assert(test.texturePixel(rt, 2, 2) == 0x00FF00, string.format("%06x", test.texturePixel(rt, 2, 2)))
assert(test.texturePixel(rt, 18, 2) == 0xFFFF00, "the rest of the outer draw")
assert(test.texturePixel(rt, 2, 10) == 0x0000FF, "no inner draw")

-- Made again while drawing.
local remade = QXRenderTexture:new()
remade:create(64, 64)
remade:setColor(0, 0, 1)
local again = common.tree(solid(0x00FF00), common.widget(function()
    remade:create(32, 32)
end), solid(0xFFFF00, 16, 0))
remade:draw(again)
assert(remade:getWidth() == 32)
-- Half the view in 32 pixels: green at 0..3, yellow at 8..11.
remade:draw(again)
assert(test.texturePixel(remade, 1, 1) == 0x00FF00)
assert(test.texturePixel(remade, 9, 1) == 0xFFFF00)
assert(test.texturePixel(remade, 1, 10) == 0x0000FF)

-- Disposed while drawing: the target goes when the draw ends, and the next
-- draw makes it again.
local disposed = QXRenderTexture:new()
disposed:create(64, 64)
disposed:setColor(0, 0, 1)
local gone = common.tree(solid(0x00FF00), common.widget(function()
    disposed:dispose()
end), solid(0xFFFF00, 16, 0))
disposed:draw(gone)
disposed:draw(gone)
assert(test.texturePixel(disposed, 2, 2) == 0x00FF00)
assert(test.texturePixel(disposed, 18, 2) == 0xFFFF00)

-- Draws started from listeners of draws, each into a texture of its own,
-- go at most eight deep.
local laidOut = 0
local textures = {}
local trees = {}
for i = 1, 12 do
    textures[i] = QXRenderTexture:new()
    textures[i]:create(8, 8)
end
for i = 1, 12 do
    trees[i] = common.tree(common.widget(function()
        laidOut = laidOut + 1
        if textures[i + 1] then
            textures[i + 1]:draw(trees[i + 1])
        end
    end))
end
textures[1]:draw(trees[1])
assert(laidOut == 8, "draws nested " .. laidOut .. " deep")

-- A draw into another texture started from a listener of a draw hands the
-- outer draw its target back: the rest of the outer tree lands in the outer
-- texture, and nothing of it on the back buffer. Drawn once on its own and
-- once from a listener of a frame's tree.
local inner = QXRenderTexture:new()
inner:create(64, 64)
inner:setColor(0, 0, 0)
local innerTree = common.tree(solid(0xFF0000))
local outers = {}
local nestedTrees = {}
for i = 1, 2 do
    outers[i] = QXRenderTexture:new()
    outers[i]:create(64, 64)
    outers[i]:setColor(0, 0, 1)
    nestedTrees[i] = common.tree(solid(0x00FF00), common.widget(function()
        inner:draw(innerTree)
    end), solid(0xFFFF00, 16, 0))
end
outers[1]:draw(nestedTrees[1])
local screen = common.tree(common.widget(function()
    outers[2]:draw(nestedTrees[2])
end))
test.frame(screen)
assert(test.pixel(18, 2) == 0x000000, string.format("the back buffer got %06x", test.pixel(18, 2)))
for i = 1, 2 do
    assert(test.texturePixel(outers[i], 2, 2) == 0x00FF00, "the outer draw before the inner one")
    assert(test.texturePixel(outers[i], 18, 2) == 0xFFFF00,
        string.format("the outer draw after the inner one: %06x", test.texturePixel(outers[i], 18, 2)))
end
assert(test.texturePixel(inner, 2, 2) == 0xFF0000, "the inner draw")

for _, object in ipairs({holder, other, again, gone, innerTree, screen, nestedTrees[1], nestedTrees[2]}) do
    object:removeFromParent(true)
end
for _, object in ipairs(trees) do
    object:removeFromParent(true)
end
for _, texture in ipairs(textures) do
    texture:delete()
end
rt:delete()
remade:delete()
disposed:delete()
inner:delete()
outers[1]:delete()
outers[2]:delete()
