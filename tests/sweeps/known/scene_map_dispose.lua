-- A scene's map disposed by a script stays in the asset queue; the next
-- load of the scene reads it freed. Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/scene_map_dispose",
  part = "scene",
  steps = {"W.scene:getMap():dispose()", {frames = 2}},
}, {
  id = "known/scene_map_dispose, the next load",
  part = "scene",
  steps = {},
}
