# Object model, events, tweens, data, function handles and the scheduler.
list(APPEND QX_BINDING_PACKAGES
  core_objects CoreObjects.pkg
  core_events CoreEvents.pkg
  core_tween CoreTween.pkg
  core_scheduler CoreScheduler.pkg)
list(APPEND QX_BINDING_HANDWRITTEN
  core_function FunctionBinding.cpp)
list(APPEND QX_BINDING_PACKAGES
  core_vectors ScriptVectors.pkg)
list(APPEND QX_BINDING_PACKAGES
  core_bytearray ByteArray.pkg)
list(APPEND QX_BINDING_HANDWRITTEN
  core_bytearray_extra ByteArrayBinding.cpp)
