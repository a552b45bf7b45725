-- The embedded server (scripts/server/Server.lua runs in its own thread and
-- Lua state) and the client's link to it. Entering the page connects the
-- socket and sends a greeting frame: the server echoes it, counts the visit
-- in its document database and answers with the count it read back, and
-- puts the player in a field where a monster walks out of sight and back.
-- Every packet is one SOCKET_DATA event with the packet in the socket's
-- receive buffer. Leaving the page closes the socket; the server takes the
-- player out of the field.
-- Also on the client: a player record packed into a byte array, written as
-- an XML document and read back, shown as stars in the colour a settings
-- file (stars.ini) gives.
local FIELD_W, STRIP_X, STRIP_W = 3600, 40, 720
local MONSTER_SPEED = 400

-- The socket is the engine's for the life of the game: made once, then
-- connected and closed as the page comes and goes.
local socket = nil
local folder = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or "scripts/"

local function greet()
    -- A frame: its length (header included), its message id, then the body.
    socket:writeShort(8)
    socket:writeShort(600)
    socket:writeInt(42)
    socket:flush()
end

-- The record's round trip through bytes and XML; answers the star count.
local function recordStars(platform)
    local packed = QXByteArray()
    packed:init(32)
    packed:writeUTF("ada")
    packed:writeInt(255)
    packed:writeByte(3)
    packed:setPosition(0)
    local record = {name = packed:readUTF(), score = packed:readInt(), stars = packed:readByte()}
    packed:delete()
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
    local stars, name = loaded:readInt("stars"), loaded:get("name")
    loaded:delete()
    return stars, name
end

-- The settings, read on the first visit: a configuration the platform loads
-- is kept until the game ends (a script cannot delete it), so a page that
-- loaded it on every visit would hold one more copy each time.
local settings = nil

local function starsPanel(page, platform)
    local stars, name = recordStars(platform)
    settings = settings or platform:loadConfig(folder .. "stars.ini")
    local function channel(key)
        local value = settings:getItemVal("stars", key)
        return value and QXUtils:toNumber(value) or 1
    end
    page:text(page.ui, "On the client: " .. name .. "'s record, through bytes and XML", 40, 470, 14, 0xFFE080, true)
    for i = 1, stars do
        page:box(page.ui, 40 + (i - 1) * 30, 494, 22, 22, channel("red"), channel("green"), channel("blue"))
    end
    page:text(page.ui, stars .. " stars, coloured by stars.ini", 40 + stars * 30 + 8, 497, 13, 0xC8D4E8)
end

return {
    tab = "Server",
    title = "Embedded server",
    summary = "the link's echo, a monster, a database",
    caption = "The embedded server: the link echoes a greeting, a monster walks in and out of view, a database counts visits.",
    classes = {"QXSocket", "QXPlatform", "QXByteArray", "QXXML", "QXConfigFile"},
    enter = function(page)
        local platform = QXPlatform:instance()
        socket = socket or platform:createSocket()

        -- The field as a strip: the zones the player sees are shaded.
        local scale = STRIP_W / FIELD_W
        page:text(page.ui, "The server's field (3600 pixels wide)", STRIP_X, 70, 14, 0xFFE080, true)
        page:box(page.back, STRIP_X, 94, STRIP_W, 40, 0.12, 0.15, 0.22)
        page:box(page.back, STRIP_X, 94, 2400 * scale, 40, 0.16, 0.26, 0.22)
        page:text(page.ui, "in the player's view", STRIP_X + 4, 138, 12, 0x90C8A0)
        local player = page:box(page.front, 0, 104, 12, 20, 0.3, 0.8, 1)
        player:setVisible(false)
        local monster = page:box(page.front, 0, 104, 14, 20, 1, 0.4, 0.3)
        monster:setVisible(false)
        local seen = page:text(page.ui, "", STRIP_X + STRIP_W - 200, 138, 12, 0xFFB0A0)

        local visits = page:text(page.ui, "", 40, 170, 16, 0xA0F0A0, true)
        -- The log, newest first.
        page:text(page.ui, "Packets from the server", 40, 206, 14, 0xFFE080, true)
        local lines, texts = {}, {}
        for i = 1, 12 do
            texts[i] = page:text(page.ui, "", 40, 228 + (i - 1) * 18, 13, i == 1 and 0xFFFFFF or 0xA8B8D0)
        end
        local function log(text)
            table.insert(lines, 1, text)
            lines[13] = nil
            for i = 1, 12 do
                texts[i]:setText(lines[i] or "")
            end
            print(text)
        end

        -- Where the monster walks: from, to and when it set off.
        local walk = nil
        local function place(box, x)
            box:setPositionX(STRIP_X + x * scale - 6)
        end
        page:everyFrame(function(seconds)
            if walk then
                walk.t = walk.t + seconds
                local d = math.abs(walk.tx - walk.x)
                local f = d > 0 and math.min(1, walk.t * MONSTER_SPEED / d) or 1
                place(monster, walk.x + (walk.tx - walk.x) * f)
            end
        end)

        -- The server's notices: what came into view (its look first), what
        -- started moving, what went out of view; the echo and the visits.
        local notices = {
            [107] = function()
                local look, id, x, y = socket:readInt(), socket:readInt(), socket:readInt(), socket:readInt()
                log(string.format("world: object %d (look %d) comes into view at %d, %d", id, look, x, y))
                local box = look == 7 and monster or player
                box:setVisible(true)
                place(box, x)
                if box == monster then
                    seen:setText("")
                    -- Out of sight it turned round: it comes back towards
                    -- the player (the sample's server walks it between 1400
                    -- and 3200).
                    if x > 1400 then
                        walk = {x = x, tx = 1400, t = 0}
                    end
                end
            end,
            [102] = function()
                local id, kind = socket:readInt(), socket:readShort()
                local x, y, tx, ty = socket:readInt(), socket:readInt(), socket:readInt(), socket:readInt()
                log(string.format("world: object %d (type %d) walks from %d, %d to %d, %d", id, kind, x, y, tx, ty))
                if kind == 2 then
                    walk = {x = x, tx = tx, t = 0}
                    monster:setVisible(true)
                end
            end,
            [104] = function()
                log(string.format("world: object %d goes out of view", socket:readInt()))
                walk = nil
                monster:setVisible(false)
                seen:setText("the monster is out of view")
            end,
            [611] = function()
                local count = socket:readInt()
                visits:setText(string.format("Database: visit %d saved in db/tour.db and read back", count))
                log(string.format("database: visit %d", count))
            end,
        }
        page:listen(socket, QXEvent.SOCKET_DATA, function()
            local length = socket:readUnsignedShort()
            local messageId = socket:readUnsignedShort()
            if notices[messageId] then
                notices[messageId]()
            elseif messageId == 600 then
                log(string.format("echo: message %d, %d bytes, value %d", messageId, length, socket:readInt()))
                -- The greeting put the player at x = 1000.
                player:setVisible(true)
                place(player, 1000)
            end
        end)

        socket:connect("localhost", 7000)
        greet()
        page:own(function()
            socket:close()
        end)
        page:button(page.ui, "Greet again", 640, 170, 140, 28, greet)
        starsPanel(page, platform)
    end,
}
