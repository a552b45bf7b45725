-- The tour's page kit: what every page script gets as `page` when it is
-- entered. A page builds everything through it, so that leaving the page can
-- let it all go: its three roots (one in each layer) are disposed with every
-- child, its listeners and timed calls are removed, and the textures it made
-- are deleted. A game can use the same pattern for its own screens.
local Page = {}
Page.__index = Page

-- Layout shared by the pages: the tab row and the caption line above, the
-- content below.
Page.WIDTH, Page.HEIGHT = 800, 600
Page.TOP = 56

function Page.new(layers)
    local page = setmetatable({cleanups = {}}, Page)
    -- One root per layer: the map layer for scenes and backdrops, the effect
    -- layer for what moves over them, the UI layer for widgets and labels.
    -- The mouse reaches widgets only through components (a sprite between
    -- the UI layer and a button hides the button from it), so the UI root
    -- is one; without a size or a skin it takes no press itself.
    page.back, page.front, page.ui = QXSprite:new(), QXSprite:new(), QXComponent:new()
    layers.map:addChild(page.back)
    layers.effect:addChild(page.front)
    layers.ui:addChild(page.ui)
    return page
end

-- Points the scene camera straight down at the page, orthographic, so that
-- a 3D object at (x, y, 0) shows at the window's pixel (x, y): for shapes,
-- particles and maps laid out like the 2D display list.
function Page:pixelCamera()
    local camera = QXRenderContext.sCamera
    camera:ortho(self.WIDTH, self.HEIGHT, 1, 4000)
    camera:lookAt(self.WIDTH / 2, self.HEIGHT / 2, -1000, self.WIDTH / 2, self.HEIGHT / 2, 0, QXVector3(0, -1, 0))
end

-- Runs fn when the page is left (the last registered runs first).
function Page:own(fn)
    self.cleanups[#self.cleanups + 1] = fn
end

-- A listener for as long as the page is shown. eventClass names the record
-- the handler receives ("QXMouseEvent", "QXKeyboardEvent"); without it the
-- handler gets a plain QXEvent.
function Page:listen(dispatcher, eventType, handler, eventClass)
    -- A listener taken away while its event is being dispatched may still
    -- be called once in that dispatch: it must not touch what the page let
    -- go.
    local listener = QXFunction(function(e)
        if not self.gone then
            handler(e)
        end
    end, eventClass)
    dispatcher:addEventListener(eventType, listener)
    self:own(function() dispatcher:removeEventListener(eventType, listener) end)
    return listener
end

-- handler(seconds) once a frame, with the frame's time in seconds.
function Page:everyFrame(handler)
    local scheduler = QXScheduler:instance()
    return self:listen(QXStage:instance(), QXEvent.ENTER_FRAME, function()
        handler(scheduler:getElapsedTime() / 1000)
    end)
end

-- Keyboard and mouse events of the whole window.
function Page:onKey(handler)
    return self:listen(QXTouchProcessor:instance(), QXKeyboardEvent.KEY_DOWN, handler, "QXKeyboardEvent")
end

function Page:onClick(handler)
    return self:listen(QXTouchProcessor:instance(), QXMouseEvent.CLICK, handler, "QXMouseEvent")
end

-- A call every ms milliseconds (count times, 0 for ever), and one after ms.
-- A call that has run its count is deleted by the scheduler; one still
-- waiting when the page is left is deleted here (taking it out of the
-- scheduler alone would leave it behind).
function Page:every(ms, handler, count)
    local left = count or 0
    local call = QXScheduler:instance():repeatCall(QXFunction(function()
        left = left - 1
        if not self.gone then
            handler()
        end
    end), ms, left)
    self:own(function()
        if left > 0 or not count or count == 0 then
            call:delete()
        end
    end)
    return call
end

function Page:after(ms, handler)
    return self:every(ms, handler, 1)
end

-- Models and effects are not freed by a dispose: whoever made them keeps
-- or deletes them. The page deletes those it made when it is left (the
-- last made first, so that an object bound to another goes before it).
function Page:keep(object)
    self:own(function()
        object:removeFromParent(true)
        object:delete()
    end)
    return object
end

-- Calls use(texture) with the picture at url once the asset queue has it
-- (at once when it is already loaded). A load still running when the page
-- is left is called off.
function Page:withTexture(url, use)
    local assets = QXAssets:instance()
    local texture = assets:getTexture(url)
    if texture then
        use(texture)
        return
    end
    local listener = QXFunction(function()
        local loaded = assets:getTexture(url)
        if loaded and not self.gone then
            use(loaded)
        end
    end)
    assets:loadTexture(url, "", listener)
    self:own(function() assets:removeLoad(url, listener) end)
end

-- A small texture filled with one colour, deleted when the page is left
-- (after the images that show it are gone).
function Page:solid(r, g, b, a)
    local texture = QXRenderTexture:new()
    texture:create(8, 8)
    texture:setColor(r, g, b, a or 1)
    texture:draw(QXSprite:new_local())
    self.textures = self.textures or {}
    self.textures[#self.textures + 1] = texture
    return texture
end

-- A white texture to tint: the pages draw their flat shapes with it.
function Page:white()
    self.whiteTexture = self.whiteTexture or self:solid(1, 1, 1, 1)
    return self.whiteTexture
end

-- A rectangle of colour in parent (or in nothing yet, with parent nil).
function Page:box(parent, x, y, w, h, r, g, b, a)
    local image = QXImage:new()
    image:setTexture(self:white())
    -- The tint's alpha is not drawn: translucency is the object's alpha.
    image:setColor(r, g, b)
    image:setAlpha(a or 1)
    image:setWidth(w)
    image:setHeight(h)
    image:setPositionX(x)
    image:setPositionY(y)
    if parent then
        parent:addChild(image)
    end
    return image
end

-- A flat plate behind a widget: its first child, so that its title and its
-- parts draw over it. (A game would give widgets pictures, through their
-- state skins or a layout file.)
function Page:plate(widget, w, h, r, g, b)
    local image = self:box(nil, 0, 0, w, h, r, g, b)
    widget:addChild(image, 0)
    return image
end

-- A line of text in parent: size in pixels, colour as 0xRRGGBB. Texts are in
-- the game's code page (GBK by default; ASCII is the same in both).
function Page:text(parent, text, x, y, size, colour, bold)
    local field = QXTextField:new()
    field:setTextFont("SimSun", size or 14, bold or false)
    colour = colour or 0xFFFFFF
    -- Light text gets a dark halo to stand out; dark text none.
    local r, g, b = math.floor(colour / 65536) % 256, math.floor(colour / 256) % 256, colour % 256
    field:setTextColor(colour, 0x000000, 0, r + g + b < 300)
    field:setText(text)
    field:setPositionX(x)
    field:setPositionY(y)
    parent:addChild(field)
    return field
end

-- A flat button with a centred title; onClick() runs on each click.
function Page:button(parent, title, x, y, w, h, onClick)
    local button = QXComponent:new()
    button:setWidth(w)
    button:setHeight(h)
    button:setPositionX(x)
    button:setPositionY(y)
    local plate = self:box(button, 0, 0, w, h, 0.2, 0.3, 0.6)
    button:setTitleText(title)
    button:setTitleColor(0xFFFFFF, 0x000000)
    button:setTitleAlign(QXAlignType.CENTER)
    parent:addChild(button)
    -- Lighter under the pointer, darker while pressed.
    local function shade(r, g, b) plate:setColor(r, g, b, 1) end
    self:listen(button, QXUIEvent.MOUSE_OVER, function() shade(0.3, 0.45, 0.85) end)
    self:listen(button, QXUIEvent.MOUSE_OUT, function() shade(0.2, 0.3, 0.6) end)
    self:listen(button, QXMouseEvent.MOUSE_DOWN, function() shade(0.1, 0.15, 0.35) end)
    self:listen(button, QXMouseEvent.MOUSE_UP, function() shade(0.3, 0.45, 0.85) end)
    if onClick then
        self:listen(button, QXMouseEvent.CLICK, function() onClick(button) end)
    end
    return button, plate
end

-- Lets everything go: listeners and calls first (so nothing runs on a
-- half-gone page), then the display trees, then the textures they showed.
function Page:leave()
    self.gone = true
    for i = #self.cleanups, 1, -1 do
        self.cleanups[i]()
    end
    self.cleanups = {}
    for _, root in ipairs({self.back, self.front, self.ui}) do
        root:removeFromParent(true)
    end
    for _, texture in ipairs(self.textures or {}) do
        texture:delete()
    end
    self.textures = nil
end

return Page
