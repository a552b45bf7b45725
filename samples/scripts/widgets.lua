-- Text and widgets, in three columns. The widgets are skinned with flat
-- plates (kit.lua); everything reports what it does in the status line at
-- the bottom.
--  * Text fields in GBK and Latin faces; a button that counts its clicks;
--    check boxes and a radio group.
--  * A progress bar that fills with an animation; a scroll bar that sets it;
--    a scroll view over a long text.
--  * A list, a combo box, a tree, tabs, and rich text whose links open
--    other pages of the tour.
local COL1, COL2, COL3 = 16, 280, 544

local function place(parent, widget, x, y, w, h)
    widget:setPositionX(x)
    widget:setPositionY(y)
    widget:setWidth(w)
    widget:setHeight(h)
    parent:addChild(widget)
    return widget
end

local function titled(widget, text, align)
    widget:setTitleText(text)
    widget:setTitleColor(0xFFFFFF, 0x000000)
    widget:setTitleAlign(align or QXAlignType.LEFT_CENTER)
end

local function heading(page, text, x, y)
    page:text(page.ui, text, x, y, 14, 0xFFE080, true)
end

-- A check box with a small square that shows its state; in a group it is a
-- radio button (selecting one clears the others of the group).
local function check(page, parent, text, x, y, group, onChange)
    local box = place(parent, QXCheckBox:new(), x, y, 150, 22)
    titled(box, "     " .. text)
    page:plate(box, 150, 22, 0.16, 0.2, 0.3)
    local sign = page:box(box, 4, 4, 14, 14, 0.5, 0.5, 0.55)
    if group then
        box:setGroupID(group)
    end
    page:listen(box, QXUIEvent.CHANGE, function()
        local on = box:isSelected()
        sign:setColor(on and 0.3 or 0.5, on and 0.9 or 0.5, on and 0.4 or 0.55, 1)
        onChange(box, on)
    end)
    return box
end

local function firstColumn(page, status)
    local ui = page.ui
    heading(page, "Text fields", COL1, 64)
    -- "我的游戏" (my game) in GBK, then Latin faces: plain, bold, italic,
    -- underlined.
    page:text(ui, "\206\210\181\196\211\206\207\183 QXEngine", COL1, 86, 24, 0xFFE080, true)
    local faces = {{"Regular", false, false, false}, {"Bold", true, false, false}, {"Italic", false, true, false},
                   {"Underline", false, false, true}}
    for i, face in ipairs(faces) do
        local field = QXTextField:new()
        field:setTextFont("Arial", 16, face[2], face[3], face[4])
        field:setTextColor(0xC8E0FF, 0x000000)
        field:setText(face[1])
        field:setPositionX(COL1 + (i - 1) % 2 * 120)
        field:setPositionY(120 + math.floor((i - 1) / 2) * 24)
        ui:addChild(field)
    end

    heading(page, "Button", COL1, 180)
    local clicks = 0
    page:button(ui, "Click me", COL1, 202, 160, 36, function(button)
        clicks = clicks + 1
        button:setTitleText("Clicked " .. clicks)
        status("button: clicked " .. clicks .. (clicks == 1 and " time" or " times"))
    end)

    heading(page, "Check boxes", COL1, 252)
    for i, text in ipairs({"Sound", "Music"}) do
        check(page, ui, text, COL1, 274 + (i - 1) * 26, nil, function(box, on)
            status("check box: " .. text .. (on and " on" or " off"))
        end)
    end
    heading(page, "Radio group", COL1, 332)
    local first
    for i, text in ipairs({"Easy", "Normal", "Hard"}) do
        local radio = check(page, ui, text, COL1, 354 + (i - 1) * 26, 1, function(box, on)
            if on then
                status("radio group: " .. text)
            end
        end)
        first = first or radio
    end
    first:setGroupSelected(true)
end

local function secondColumn(page, status)
    local ui = page.ui
    heading(page, "Progress bar", COL2, 64)
    local progress = place(ui, QXProgress:new(), COL2, 88, 240, 20)
    progress:initWithEmpty()
    page:plate(progress, 240, 20, 0.15, 0.15, 0.2)
    page:plate(progress:getTrack(), 240, 20, 0.2, 0.75, 0.35)
    local percent = page:text(ui, "", COL2 + 100, 89, 13, 0xFFFFFF)
    -- Fill to full over three seconds, then start again from empty.
    local function fill()
        progress:setCurrVal(0)
        progress:doAnim(100, 3)
    end
    fill()
    page:every(3500, fill)
    page:everyFrame(function()
        percent:setText(string.format("%d %%", progress:getCurrVal()))
    end)

    heading(page, "Scroll bar", COL2, 124)
    local scroll = place(ui, QXScroll:new(), COL2, 148, 240, 20)
    scroll:initWithEmpty()
    page:plate(scroll, 240, 20, 0.25, 0.25, 0.3)
    for _, part in ipairs({scroll:getDecrease(), scroll:getIncrease()}) do
        part:setWidth(20)
        part:setHeight(20)
        page:plate(part, 20, 20, 0.5, 0.55, 0.7)
    end
    scroll:getTrack():setWidth(40)
    scroll:getTrack():setHeight(20)
    page:plate(scroll:getTrack(), 40, 20, 0.85, 0.6, 0.2)
    scroll:setStepVal(10)
    scroll:setCurrVal(50)
    page:listen(scroll, QXUIEvent.CHANGE, function()
        status(string.format("scroll bar: %d", scroll:getCurrVal()))
    end)

    heading(page, "Scroll view", COL2, 184)
    local view = place(ui, QXView:new(), COL2, 208, 240, 180)
    view:initWithEmpty()
    page:plate(view, 240, 180, 0.1, 0.12, 0.2)
    local content = QXComponent:new()
    content:setWidth(224)
    content:setHeight(24 * 20)
    for i = 1, 20 do
        page:text(content, string.format("Line %2d of a text longer than its view", i), 6, (i - 1) * 24 + 4, 12,
                  0xC8D4E8)
    end
    view:addContent(content)
    local bar = view:getVScroll()
    bar:setWidth(12)
    page:plate(bar, 12, 180, 0.2, 0.22, 0.3)
    bar:getTrack():setWidth(12)
    bar:getTrack():setHeight(40)
    page:plate(bar:getTrack(), 12, 40, 0.6, 0.65, 0.8)
    view:getHScroll():setVisible(false)
    view:updateContentArea()
    bar:setCurrVal(0)
    page:text(ui, "(drag the thumb or use the wheel)", COL2, 392, 12, 0x8090A8)
end

local function thirdColumn(page, status)
    local ui = page.ui
    heading(page, "List", COL3, 64)
    local list = place(ui, QXList:new(), COL3, 86, 240, 96)
    list:initWithEmpty()
    page:plate(list, 240, 96, 0.1, 0.12, 0.25)
    for i = 1, 6 do
        local row = QXCheckBox:new()
        row:setHeight(24)
        titled(row, "  Row " .. i)
        list:addItem(row)
    end
    local bar = list:getVScroll()
    bar:setWidth(12)
    bar:getTrack():setHeight(24)
    page:plate(bar:getTrack(), 12, 24, 0.6, 0.6, 0.8)
    bar:setCurrVal(0)
    -- The list passes on its rows' selections and its bar's moves, both
    -- as CHANGE: only a chosen row is reported.
    page:listen(list, QXUIEvent.CHANGE, function()
        local chosen = list:getSelectItem()
        if chosen then
            status("list: " .. chosen:getTitleText():gsub("^%s+", ""))
        end
    end)

    heading(page, "Combo box", COL3, 192)
    local swatch = page:box(ui, COL3 + 200, 214, 40, 24, 0.2, 0.3, 0.6)
    local colours = {{"Blue", 0.2, 0.3, 0.6}, {"Green", 0.2, 0.6, 0.3}, {"Purple", 0.5, 0.2, 0.6}}
    local combo = place(ui, QXCombo:new(), COL3, 214, 190, 24)
    combo:initWithEmpty()
    titled(combo, "Colour", QXAlignType.CENTER)
    page:plate(combo, 190, 24, 0.3, 0.3, 0.35)
    local choices = combo:getList()
    choices:setHeight(72)
    page:plate(choices, 190, 72, 0.15, 0.15, 0.2)
    for _, colour in ipairs(colours) do
        local entry = QXCheckBox:new()
        entry:setHeight(24)
        titled(entry, colour[1], QXAlignType.CENTER)
        choices:addItem(entry)
    end
    page:listen(combo, QXUIEvent.CHANGE_TXT, function()
        for _, colour in ipairs(colours) do
            if colour[1] == combo:getTitleText() then
                swatch:setColor(colour[2], colour[3], colour[4], 1)
                status("combo box: " .. colour[1])
            end
        end
    end)

    heading(page, "Tree", COL3, 248)
    local tree = place(ui, QXListItem:new(), COL3, 270, 240, 22)
    tree:initWithEmpty()
    titled(tree, "     Assets")
    page:plate(tree, 240, 22, 0.22, 0.22, 0.3)
    local sign = tree:getSign()
    sign:setWidth(12)
    sign:setHeight(12)
    page:plate(sign, 12, 12, 0.95, 0.8, 0.2)
    for _, text in ipairs({"models", "images", "sounds"}) do
        local leaf = QXCheckBox:new()
        leaf:setHeight(20)
        titled(leaf, "        " .. text)
        tree:addItem(leaf)
    end
    tree:setExpanded(true)
    page:listen(tree, QXUIEvent.EXPAND, function()
        status("tree: " .. (tree:isExpanded() and "expanded" or "folded"))
    end)

    -- The tab buttons sit above the tab's own rectangle.
    heading(page, "Tabs", COL3, 356)
    local tab = place(ui, QXTab:new(), COL3, 402, 240, 64)
    tab:initWithEmpty()
    page:plate(tab, 240, 64, 0.16, 0.16, 0.22)
    local second = QXCheckBox:new()
    second:setName("btn_2")
    tab:addTabBtn(second)
    for i = 0, 1 do
        local button = tab:getTabBtn(i)
        button:setWidth(70)
        button:setHeight(22)
        titled(button, "Page " .. (i + 1), QXAlignType.CENTER)
        page:plate(button, 70, 22, 0.4, 0.2, 0.45)
    end
    local content = QXComponent:new()
    content:setName("cont_2")
    tab:addTabCont(content)
    for i = 0, 1 do
        local cont = tab:getTabCont(i)
        cont:setWidth(240)
        cont:setHeight(64)
        titled(cont, i == 0 and "  The first page's content" or "  And the second page's")
    end
    page:listen(tab, QXUIEvent.CHANGE, function()
        status("tabs: page " .. (tab:getSelectIndex() + 1))
    end)

    heading(page, "Rich text", COL3, 478)
    local rich = place(ui, QXRichTextField:new(), COL3, 500, 240, 60)
    -- Mark-up: #c colours, #b bold, #n new line, #lc a link with its hover
    -- colour and its source; the links name pages of the tour.
    local function link(target, text)
        return "#c60D0FF,#u#lcFFFFFF:" .. target .. "," .. text .. "#L#U#C"
    end
    rich:setTitleText("#cFFE080,Rich#C text, #c80FF80,in colours#C and #bbold#B#n" .. "with links: open " ..
                          link(7, "particles") .. " or " .. link(11, "the server") .. ".")
    page:listen(rich, QXUIEvent.LINK_DOWN, function()
        local target = tonumber(rich:getCurrLinkSrc())
        status("rich text: link " .. rich:getCurrLinkSrc())
        if target then
            page.show(target + 1)
        end
    end)
end

return {
    tab = "Widgets",
    title = "Text and widgets",
    summary = "text fields, buttons, bars, lists, tabs, rich text",
    caption = "Widgets made in script: text, button, check boxes, bars, a scroll view, list, combo, tree, tabs, rich text.",
    classes = {"QXTextField", "QXComponent", "QXCheckBox", "QXProgress", "QXScroll", "QXView", "QXList", "QXCombo",
               "QXListItem", "QXTab", "QXRichTextField"},
    enter = function(page)
        page:box(page.back, 0, 572, page.WIDTH, 28, 0.05, 0.06, 0.1)
        local line = page:text(page.ui, "Try the widgets: what they report shows here.", 16, 578, 14, 0xA0F0A0)
        local function status(text)
            line:setText(text)
        end
        firstColumn(page, status)
        secondColumn(page, status)
        thirdColumn(page, status)
    end,
}
