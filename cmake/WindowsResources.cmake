# The parts a Windows executable carries besides its code: a version
# resource (product, file version from the project's version, description,
# copyright) and an application manifest (run as the invoking user, the
# Windows versions it supports, DPI awareness per monitor).
#
#   mk_windows_resources(TARGET "description")
function(mk_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(MK_RES_NAME ${target})
  set(MK_RES_DESCRIPTION "${description}")
  set(MK_RES_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows.manifest.in ${MK_RES_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
endfunction()
