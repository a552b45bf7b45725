# Asset queue, loader (local files and HTTP), resource cache, step loader and packs.
list(APPEND QX_PLATFORM_SOURCES
  HttpDownload.cpp
  PackEntryName.cpp
  PackRecordReader.cpp
  PackWriter.cpp
  QXAssets.cpp
  QXLoader.cpp
  QXPackFile.cpp
  QXPackStepLoad.cpp
  QXResourceCache.cpp
  QXStepLoader.cpp
  ScriptPackWrap.cpp
  Win32Loader.cpp
  Win32ResourceCache.cpp
  ZlibInflate.cpp)
list(APPEND QX_PLATFORM_LIBS CURL::libcurl ZLIB::ZLIB Threads::Threads)
