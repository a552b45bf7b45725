-- An image's mask is a shape: setMask takes a QXShape (or a class derived
-- from it) or nil, and refuses every other value with the argument error
-- naming QXShape.

local image = QXImage()
for _, case in ipairs({
  {"a sprite", QXSprite(), "QXSprite"},
  {"an image", QXImage(), "QXImage"},
  {"a container", QXDisplayContainer(), "QXDisplayContainer"},
  {"a number", 5, "number"},
  {"a table", {}, "table"},
}) do
  local ok, message = pcall(image.setMask, image, case[2])
  local expected = "error in function 'setMask'.\n     argument #2 is '" .. case[3] .. "'; 'QXShape' expected.\n"
  assert(not ok and message == expected, case[1] .. " as a mask: " .. tostring(message))
  assert(test.imageMask(image) == nil, case[1] .. " was stored as the mask")
end

for _, shape in ipairs({QXShape(), QXShape3D(), QXShapeImage(), QXShapeFixed()}) do
  image:setMask(shape)
  assert(test.imageMask(image) == shape, "a " .. tolua.type(shape) .. " is the image's mask")
end
image:setMask(nil)
assert(test.imageMask(image) == nil, "nil clears the mask")
local ok, message = pcall(image.setMask, image)
assert(not ok and message:find("argument #2 is '[no object]'; 'QXShape' expected", 1, true), tostring(message))
