-- A role deleted from its own OBJ_DISPOSE listener: the dispatcher's
-- pending apply call is read after the scheduler freed it.
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/role_deleted_in_own_dispose",
  part = "story",
  steps = {
    "V.role = tolua.cast(W.story:getChild('hero'), 'QXRole')",
    "V.role:addEventListener(QXObjEvent.OBJ_DISPOSE, QXFunction(function() V.role:delete() end))",
    "W.story:setStory('stories/sweep.story')",
    {frames = 3},
  },
}
