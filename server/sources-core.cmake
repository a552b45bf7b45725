# The server's thread, start-up, logic loop, console reader, script utilities
# and log writer.
list(APPEND QX_SERVER_SOURCES
  CodePage.cpp
  HotUpdateThread.cpp
  IntervalTimer.cpp
  LogFileSlot.cpp
  LogThread.cpp
  LogicThread.cpp
  Server.cpp
  ServerScriptUtils.cpp
  ServerSignals.cpp
  ServerThread.cpp
  SteadyServerClock.cpp
  Thread.cpp
  ValueFormatter.cpp)
# Nothing here needs the core library; until its sources exist there is no
# qx_core target, and a bare name would reach the linker as -lqx_core.
if(NOT TARGET qx_core)
  list(REMOVE_ITEM QX_SERVER_LIBS qx_core)
endif()
