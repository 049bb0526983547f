# mira_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [WIDGETS] [MIRASIM])
# One executable per test; each runs offscreen in a fresh working folder of its own,
# so tests can run in parallel and never share config.ini, log.txt or hosts.ini.
function(mira_add_test name)
  cmake_parse_arguments(T "WIDGETS;MIRASIM" "" "SOURCES;LIBS" ${ARGN})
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
  # A label per kind, so a run can pick a subset (the sanitizer run takes "unit" and "widgets"):
  # "widgets" for a test that links the windows, directly or through one library;
  # "mirasim" for one that starts the Mirasim binary; "unit" for the rest.
  set(label unit)
  if(T_WIDGETS)
    set(label widgets)
  elseif(name MATCHES "_mirasim$" OR "simtestsupport" IN_LIST T_LIBS
         OR "simsitestest" IN_LIST T_LIBS)
    set(label mirasim)
  endif()
  foreach(lib ${T_LIBS})
    set(uses "")
    if(TARGET ${lib})
      get_target_property(uses ${lib} INTERFACE_LINK_LIBRARIES)
    endif()
    if(lib STREQUAL "miraui" OR "miraui" IN_LIST uses)
      set(label widgets)
    endif()
  endforeach()
  # MIRASIM: the test starts the Mirasim binary as well as its windows. It keeps both labels;
  # the sanitizer run leaves it out, since a sanitized Mirasim builds its world too slowly.
  if(T_MIRASIM)
    list(APPEND label mirasim)
    if(TARGET Mirasim)
      add_dependencies(${name} Mirasim)
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${workdir} TIMEOUT 300 LABELS "${label}")
endfunction()
