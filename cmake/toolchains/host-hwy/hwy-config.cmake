# Highway for a cross build (found through hwy_DIR, see linux-cross.cmake):
# the build machine's headers, which serve every architecture; nothing links
# libhwy. Only hwy/ is put on the include path, never the build machine's
# whole /usr/include, whose C library headers are for its own architecture.
if(NOT TARGET hwy::hwy)
  set(_linscale_hwy_dir ${CMAKE_BINARY_DIR}/host-hwy-include)
  file(MAKE_DIRECTORY ${_linscale_hwy_dir})
  file(CREATE_LINK /usr/include/hwy ${_linscale_hwy_dir}/hwy SYMBOLIC)
  add_library(hwy::hwy INTERFACE IMPORTED)
  set_target_properties(hwy::hwy PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_linscale_hwy_dir})
endif()
