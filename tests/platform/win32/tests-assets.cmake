# Asset queue, loader, resource cache, step loader and packs.
if(NOT TARGET qxpack)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tools/qxpack ${CMAKE_BINARY_DIR}/tools/qxpack)
endif()
qx_add_test(test_platform_assets
  SOURCES
    assets/test_asset_queue.cpp
    assets/test_http_loader.cpp
    assets/test_pack_format.cpp
    assets/test_pack_loading.cpp
    assets/test_qxpack_tool.cpp
    assets/test_resource_cache.cpp
    assets/test_step_loader.cpp
  LIBS qx_platform_win32)
target_compile_definitions(test_platform_assets PRIVATE QXPACK_PATH="$<TARGET_FILE:qxpack>")
add_dependencies(test_platform_assets qxpack)
