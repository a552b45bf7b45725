-- A title of Chinese and Latin text without halo at (40, 40), and the
-- stage's statistics overlay at (400, 300), on black.
local stage = QXStage:instance()
stage:setColor(0, 0, 0, 1)
local title = QXTextField:new()
title:setTextFont("SimSun", 24)
title:setTextColor(0xFFFFFF, 0, 0, true)
title:setText("\214\208\206\196 AB")
title:setPositionX(40)
title:setPositionY(40)
stage:addChild(title)
stage:showStatus(true, 400, 300, 12)
