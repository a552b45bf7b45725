-- QXEngine's sample game: a tour of the engine, one page per area. A row of
-- tabs across the top and the number keys (1 to 9, 0 and -, Page Up and
-- Page Down) move between the pages; Escape returns to the title; F9 prints
-- the live object and asset counts. Each page is a script of its own in
-- this folder (display.lua, widgets.lua, ...) that builds its objects when
-- it is entered and lets them all go when it is left (kit.lua). Start at a
-- page with the start path "scripts/main.lua?scripts/main.lua&page=3".
local stage = QXStage:instance()

-- The engine presents without waiting for the display and does not sleep
-- between frames unless asked: at frame sleep 0 a frame starts as soon as
-- the last one is presented, and a simple page would spin a core at
-- hundreds of frames a second. The tour asks for a frame sleep that holds
-- it near 60 frames a second, as a game should: the sleep is what is left
-- of a 60th of a second once the frame's own work is done, measured each
-- frame (the frame's time includes the last sleep) and followed halfway so
-- that one slow frame does not make it jump.
local FRAME_MS = 1000 / 60
local frameSleep = 10
stage:setFrameSleep(frameSleep)
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    local elapsed = QXScheduler:instance():getElapsedTime()
    frameSleep = math.max(0, math.min(FRAME_MS, frameSleep + (FRAME_MS - elapsed) / 2))
    stage:setFrameSleep(math.floor(frameSleep + 0.5))
end))
stage:setColor(0.08, 0.1, 0.16, 1)
stage:setTitle("QXEngine tour")

local folder = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or "scripts/"
local Page = dofile(folder .. "kit.lua")

-- The display list's fixed layers, drawn in the order they are added: the
-- map layer (scenes, backdrops), the effect layer, the UI layer on top.
local layers = {map = QXLayer:mapLayer(), effect = QXLayer:effectLayer(), ui = QXLayer:uiLayer()}
stage:addChild(layers.map)
stage:addChild(layers.effect)
stage:addChild(layers.ui)
-- The mouse reaches widgets under the UI layer.
QXUIManager:init(layers.ui)

-- The pages in key order: the title is page 0 (Escape), then 1 to 9, 0 and -.
local PAGES = {"title", "display", "widgets", "textinput", "input", "sound", "models", "particles", "world", "maps",
               "story", "server"}
local KEYS = {[QXKeyboardCode.ESCAPE] = 1, [QXKeyboardCode.NUM1] = 2, [QXKeyboardCode.NUM2] = 3,
              [QXKeyboardCode.NUM3] = 4, [QXKeyboardCode.NUM4] = 5, [QXKeyboardCode.NUM5] = 6,
              [QXKeyboardCode.NUM6] = 7, [QXKeyboardCode.NUM7] = 8, [QXKeyboardCode.NUM8] = 9,
              [QXKeyboardCode.NUM9] = 10, [QXKeyboardCode.NUM0] = 11, [QXKeyboardCode.MINUS] = 12}
local KEY_LABELS = {"Esc", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-"}

local scripts = {}
for i, name in ipairs(PAGES) do
    scripts[i] = dofile(folder .. name .. ".lua")
end

-- The chrome: the tab row and the caption line, made with the page kit and
-- kept for the whole game in the UI layer, above every page's UI root.
local chromePage = Page.new(layers)
chromePage.back:removeFromParent(true)
chromePage.front:removeFromParent(true)
local chrome = chromePage.ui
local caption, classesLine
local tabs = {}
local current, page = nil, nil
local show

local function enter(index)
    -- Everything the page made goes before the next page starts, the focus
    -- of its text inputs too.
    if QXTextInput.sTextInput then
        QXTextInput:releaseTextInput()
    end
    if page then
        page:leave()
        page = nil
        -- Values made with new_local or the call form (points, vectors,
        -- maps, shapes) are the collector's: a page change is a good moment
        -- to let it run.
        collectgarbage("collect")
    end
    current = index
    for i, tab in ipairs(tabs) do
        tab.plate:setColor(i == index and 0.75 or 0.16, i == index and 0.42 or 0.2, i == index and 0.1 or 0.3, 1)
    end
    local script = scripts[index]
    caption:setText(script.caption)
    classesLine:setText("Classes: " .. table.concat(script.classes, ", "))
    page = Page.new(layers)
    -- The chrome stays above the page's widgets (adding a child it already
    -- has would leave it where it is).
    chrome:removeFromParent(false)
    layers.ui:addChild(chrome)
    page.show = show
    page.pages = scripts
    script.enter(page)
    print(string.format("tour: page %d %s", index - 1, PAGES[index]))
end

-- A page is changed at the start of the next frame, never inside the event
-- that asked for it: that event may come from one of the objects the old
-- page is about to let go.
local wanted = nil
function show(index)
    wanted = index
end
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    if wanted and wanted ~= current then
        enter(wanted)
    end
    wanted = nil
end))

local TAB_WIDTH = Page.WIDTH / #PAGES
for i, script in ipairs(scripts) do
    local button, plate = chromePage:button(chrome, KEY_LABELS[i] .. " " .. script.tab, (i - 1) * TAB_WIDTH + 1, 1,
                                            TAB_WIDTH - 2, 24, function() show(i) end)
    tabs[i] = {button = button, plate = plate}
end
chromePage:box(chrome, 0, 26, Page.WIDTH, 30, 0.05, 0.06, 0.1, 0.9)
caption = chromePage:text(chrome, "", 8, 28, 13, 0xFFE8A0)
classesLine = chromePage:text(chrome, "", 8, 42, 12, 0x90A8C8)

-- Keys: the page keys, and Page Up / Page Down to step. Digits typed into a
-- text input are the input's, not the tour's.
chromePage:onKey(function(e)
    local key = e:getKeyCode()
    if QXTextInput.sTextInput and key ~= QXKeyboardCode.ESCAPE then
        return
    end
    if key == QXKeyboardCode.F9 then
        -- For the developer: the live objects by class and the asset
        -- queue's tables, to see that a page lets go of what it made.
        print("tour: counts")
        QXObject:DUMP()
        QXAssets:DUMP()
        print("tour: counts end")
    elseif KEYS[key] then
        show(KEYS[key])
    elseif key == QXKeyboardCode.PGDOWN then
        show(current % #PAGES + 1)
    elseif key == QXKeyboardCode.PGUP then
        show((current - 2) % #PAGES + 1)
    end
end)

local start = tonumber(__ARGS__ and __ARGS__.page) or 0
enter(math.max(0, math.min(#PAGES - 1, start)) + 1)
