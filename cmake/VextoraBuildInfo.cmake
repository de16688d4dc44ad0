# Writes a header of build constants for a target from CMake variables, so that each
# version text is written once, in the CMakeLists.txt that calls this.
#
#   vextora_build_info_header(<target> <header path relative to the generated include root>
#       VERSION <application version>
#       [SHOWN_VERSION <version shown to the user>] [EDITION <edition>] [BUILD_TIME <text>])
#
# The header declares, in namespace BuildInfo, kApplicationVersion, kShownVersion, kEdition
# and kBuildTime (UTF-8 C strings; empty when not given). The target and everything that
# links it find the header by its path, e.g. #include "core/BuildInfo.h".
set(VEXTORA_BUILD_INFO_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/BuildInfo.h.in)

function(vextora_build_info_header target header)
  cmake_parse_arguments(ARG "" "VERSION;SHOWN_VERSION;EDITION;BUILD_TIME" "" ${ARGN})
  if(NOT ARG_VERSION)
    message(FATAL_ERROR "vextora_build_info_header(${target}): VERSION is required")
  endif()
  set(BUILD_INFO_APPLICATION_VERSION "${ARG_VERSION}")
  set(BUILD_INFO_SHOWN_VERSION "${ARG_SHOWN_VERSION}")
  set(BUILD_INFO_EDITION "${ARG_EDITION}")
  set(BUILD_INFO_BUILD_TIME "${ARG_BUILD_TIME}")
  set(root ${CMAKE_CURRENT_BINARY_DIR}/generated/${target})
  configure_file(${VEXTORA_BUILD_INFO_TEMPLATE} ${root}/${header} @ONLY)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
