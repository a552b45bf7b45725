# Object model, scheduler, function handles, events, tweens, byte array.
list(APPEND QX_CORE_SOURCES
  QXObject.cpp
  QXAnimatable.cpp
  QXData.cpp
  QXObjectVector.cpp
  QXDisposePool.cpp
  QXFunction.cpp
  QXFunctionCall.cpp
  QXScheduler.cpp
  QXEventDispatcher.cpp
  QXTweenProp.cpp
  QXTween.cpp
  QXByteArray.cpp)
