// The world's script functions when memory runs out, driven through the real
// server threads. This binary replaces the global operator new (see
// AllocationLimit.h), so it holds only these cases.
#include "AllocationLimit.h"
#include "WorldScriptTest.h"

using namespace world_script;

TEST_F(ServerWorldScriptTest, GridsThatCannotBeAllocatedAreRefusedAndOtherFailuresReachTheScript)
{
    startServer(R"lua(
local field = _NewMap("field", 2048, 2048)   -- the most cells a map may have
for i = 1, 30000 do _CreateObj(2, -1) end  -- the pool is full: the next one grows it
note("ready", field)
function MsgDispatch(id, msgId)
  if msgId == 600 then
    note("scene", _AddScene(field, 0, 0))
    note("map", _NewMap("other", 2048, 2048), _NewMap("field", 1024, 1024))
    note("object", pcall(_CreateObj, 2, -1))
  elseif msgId == 601 then
    note("later", _AddScene(field, 0, 0), _CreateObj(2, -1) >= 0)
  end
end
)lua");
    ASSERT_TRUE(waitForEvents("ready 0\n")) << events() << err.text() << out.text();
    {
        // Every block of 256 KB or more fails: the cell, zone and occupancy
        // grids, and the pool's list of objects.
        AllocationLimit limit(256 * 1024);
        ASSERT_EQ(push(frame(600)), 4);
        ASSERT_TRUE(
            waitForEvents("ready 0\n"
                          "scene -1\n"
                          "map -1 -1\n"
                          "object false not enough memory\n"))
            << events() << err.text() << out.text();
    }
    EXPECT_NE(err.text().find("new fail, size:4194304\n"), std::string::npos) << err.text();
    // With memory back, the same calls succeed: nothing was left half made.
    ASSERT_EQ(push(frame(601)), 4);
    ASSERT_TRUE(waitForEvents("ready 0\nscene -1\nmap -1 -1\nobject false not enough memory\nlater 0 true\n"))
        << events() << err.text() << out.text();
}
