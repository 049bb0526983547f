# mira_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [WIDGETS])
# One executable per test; each runs offscreen in a fresh working folder of its own,
# so tests can run in parallel and never share config.ini, log.txt or hosts.ini.
function(mira_add_test name)
  cmake_parse_arguments(T "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE miratestsupport Qt5::Test ${T_LIBS})
  if("miraui" IN_LIST T_LIBS)
    target_link_libraries(${name} PRIVATE miratestwidgets)
  endif()
  target_compile_definitions(${name} PRIVATE QT_FORCE_ASSERTS)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(workdir ${CMAKE_BINARY_DIR}/testrun/${name})
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E env
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/testrun/xdg
    XDG_DATA_HOME=${workdir}/data XDG_CONFIG_HOME=${workdir}/config
    MIRA_BIN_DIR=${CMAKE_BINARY_DIR}/bin
    $<TARGET_FILE:${name}>)
  file(MAKE_DIRECTORY ${workdir} ${CMAKE_BINARY_DIR}/testrun/xdg)
  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${workdir} TIMEOUT 300)
endfunction()
