-- A terrain block's reader reads the asset queue's byte array, which a
-- script may clear from a load callback of the block's file: every read
-- checks the array's present length, and the block ends as a damaged one.
-- Here the clear comes as the file arrives, before the block is read; a
-- clear from a chunk's OBJ_INITED, between two chunks of one block, is
-- TerrainLifetimeTest.BlockBytesChangedFromAChunksOwnInitedEndTheRead
-- (tests/world).
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/terrain_block_bytes_cleared",
  part = "scene",
  steps = {
    [[local A = QXAssets:instance()
A:removeResource("world/0_0.terrain")
V.cleared = false
A:loadFile("world/0_0.terrain", QXFunction(function()
  local bytes = A:getByteArray("world/0_0.terrain")
  if bytes then bytes:clear(); V.cleared = true end
end))
W.scene:setSceneFile("world/town.xml")]],
    {wait = "W.scene:getScenePercent() >= 1", max = 200},
    {frames = 4},
    "if not V.cleared then qxsweep.fail('the block arrived with no bytes to clear') end",
    "W.scene:getTerrain():genHeightVal()",
    {frames = 2},
  },
}
