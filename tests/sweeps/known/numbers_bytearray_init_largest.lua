-- A byte array a script sizes by name with the largest numbers: init took
-- any length up to 2^31 - 1 and allocated it in one block (2 GB) before the
-- script could be told no.
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/numbers_bytearray_init_largest",
  part = "services",
  steps = {
    "V.x = QXByteArray:new()",
    "qxsweep.measureStart()",
    "V.x:init(2147483647)",
    "qxsweep.measureEnd('QXByteArray.init 2147483647')",
    "qxsweep.measureStart()",
    "V.x:init(268435457)",
    "qxsweep.measureEnd('QXByteArray.init 268435457')",
    "V.x:init(16); V.x:writeInt(1)",
    "V.x:delete()",
  },
}
