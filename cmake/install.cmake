# What `cmake --install` puts where (GNUInstallDirs): the linscale command, the
# engine as a static library (liblinscale_engine.a) and as a shared one
# (liblinscale.so.0.3) with their public headers, a CMake package
# (linscale::engine, linscale::shared), a pkg-config file for each library
# (linscale, linscale-shared), the man page and the library examples; with the
# codecs, linscale-thumb and its man page, and the thumbnail library
# (liblinscale_thumbnail.so.0.3, linscale::thumbnail, linscale-thumbnail.pc)
# with its headers too.
include(CMakePackageConfigHelpers)

set(LINSCALE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/linscale)

install(TARGETS linscale RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(_installed_libraries linscale_engine linscale_shared)
if(TARGET linscale_thumbnail_shared)
  list(APPEND _installed_libraries linscale_thumbnail_shared)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/tool/thumbnail/include/linscale
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  )
endif()
install(TARGETS ${_installed_libraries} EXPORT linscaleTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/engine/include/linscale
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
)

install(EXPORT linscaleTargets NAMESPACE linscale:: DESTINATION ${LINSCALE_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/linscaleConfig.cmake.in
  ${PROJECT_BINARY_DIR}/linscaleConfig.cmake
  INSTALL_DESTINATION ${LINSCALE_CMAKE_DIR}
)
# 0.x releases may break the API between minor versions.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/linscaleConfigVersion.cmake
  COMPATIBILITY SameMinorVersion
)
install(FILES
  ${PROJECT_BINARY_DIR}/linscaleConfig.cmake
  ${PROJECT_BINARY_DIR}/linscaleConfigVersion.cmake
  DESTINATION ${LINSCALE_CMAKE_DIR}
)

# The .pc file finds its prefix from its own location, so the tree still works
# when `cmake --install --prefix` puts it somewhere other than the configured prefix.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(LINSCALE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(LINSCALE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH _pc_to_prefix "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "/$" "" _pc_to_prefix "${_pc_to_prefix}")
  set(LINSCALE_PC_PREFIX "\${pcfiledir}/${_pc_to_prefix}")
  set(LINSCALE_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(LINSCALE_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(LINSCALE_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(_pkgconfig_files linscale linscale-shared)
if(TARGET linscale_thumbnail_shared)
  list(APPEND _pkgconfig_files linscale-thumbnail)
endif()
foreach(pc ${_pkgconfig_files})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/doc/linscale.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# linscale-thumb and its manual, where the codecs are built.
if(TARGET linscale-thumb)
  install(TARGETS linscale-thumb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/doc/linscale-thumb.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt
  ${PROJECT_SOURCE_DIR}/examples/resize_in_memory.cpp
  ${PROJECT_SOURCE_DIR}/examples/resize_c.c
  ${PROJECT_SOURCE_DIR}/examples/thumbnail_c.c
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
)
