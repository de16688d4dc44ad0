# One static library per source folder: every .cpp/.h of the folder (not its subfolders).
function(vextora_folder_library target)
  cmake_parse_arguments(ARG "" "" "LIBS;EXTRA_DIRS" ${ARGN})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_EXTRA_DIRS})
  set(sources)
  foreach(dir IN LISTS dirs)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
    list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    # A folder that has no code yet still gives a target to link against.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# A Qt Test executable run by CTest in an isolated environment:
# offscreen platform, its own temporary HOME and XDG folders. LAUNCHER names a script that
# runs the isolated test in turn (tests/run_in_own_pid_space.sh).
function(vextora_add_qtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT;LAUNCHER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test vextora_testsupport ${ARG_LIBS})
  add_test(NAME ${name}
           COMMAND ${ARG_LAUNCHER} ${PROJECT_SOURCE_DIR}/tests/run_isolated.sh $<TARGET_FILE:${name}>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VEXTORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};VEXTORA_PYTHON=/usr/bin/python3")
endfunction()
