-- A scene made again with the largest export size (chunks a side of a
-- terrain block), then saved: the block counts were rounded up by adding
-- the size less one, past an int's range, and a block's chunk walk went
-- over the size squared.
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/numbers_terrain_export_size",
  part = "scene",
  steps = {
    "W.scene:initWithEmpty(2, 2, 8, 32, 32, 2147483647)",
    "QXPlatform:instance():saveSceneFile('out/export.xml', W.scene)",
    "W.scene:setSceneFile('out/export.xml')",
    {wait = "W.scene:getScenePercent() >= 1", max = 200},
    {frames = 2},
    "QXPlatform:instance():saveSceneFile('out/export2.xml', W.scene)",
  },
}
