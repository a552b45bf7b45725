-- A terrain chunk a script deletes stays in the terrain's lists; the
-- terrain's work then reads it freed. Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/terrain_chunk_delete",
  part = "scene",
  steps = {
    "V.terrain = W.scene:getTerrain()",
    "V.terrain:getTerrainChunk(0, 0):delete()",
    "V.terrain:genHeightVal()",
  },
}
