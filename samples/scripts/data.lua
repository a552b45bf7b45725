-- Data: a player record packed into a byte array, written out as an XML
-- document, read back from the document's bytes, and shown as a row of
-- markers (one per star the record holds) in the top-right corner, in the
-- colour a settings file gives.
local platform = QXPlatform and QXPlatform.instance and QXPlatform:instance()
local uiLayer = SAMPLE and SAMPLE.uiLayer
if not platform or not uiLayer then
    return
end
local stage = QXStage:instance()

-- The record as bytes: a 16-bit name, the score and the star count.
local packed = QXByteArray()
packed:init(32)
packed:writeUTF("ada")
packed:writeInt(255)
packed:writeByte(3)
packed:setPosition(0)
local record = {name = packed:readUTF(), score = packed:readInt(), stars = packed:readByte()}
packed:delete()

-- The record as an XML document, saved into bytes and loaded again.
local document = platform:createXML()
document:init("player")
document:set("name", record.name)
document:setInt("score", record.score)
document:writeInt("stars", record.stars)
local text = QXByteArray()
text:init(128)
document:save(text)
document:delete()
text:setLength(text:getPosition())
text:setPosition(0)
local loaded = platform:createXML()
loaded:load(text)
text:delete()
local stars = loaded:readInt("stars")
local score = loaded:getInt("score")
loaded:delete()
print("DATA: " .. record.name .. " scored " .. QXUtils:toString(score, 16, 4) .. " with " .. stars .. " stars")

-- The marker colour from the settings file beside this script.
local folder = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or "scripts/"
local settings = platform:loadConfig(folder .. "stars.ini")
local function channel(key)
    local value = settings:getItemVal("stars", key)
    return value and QXUtils:toNumber(value) or 1
end
local colour = {red = channel("red"), green = channel("green"), blue = channel("blue")}

local texture = QXRenderTexture:new()
texture:create(8, 8)
texture:setColor(colour.red, colour.green, colour.blue, 1)
texture:draw(QXSprite:new_local())
local size = stage:getWidth() / 40
for i = 1, stars do
    local marker = QXImage:new()
    marker:setTexture(texture)
    marker:setWidth(size)
    marker:setHeight(size)
    marker:setPositionX(stage:getWidth() - (size * 1.5) * i)
    marker:setPositionY(size / 2)
    uiLayer:addChild(marker)
end
SAMPLE.stars = stars
