# `cmake --build build --target format` formats every C++ file of the project.
find_program(CLANG_FORMAT_EXE NAMES clang-format clang-format-14)
if(CLANG_FORMAT_EXE)
  file(GLOB_RECURSE MIRA_FORMAT_FILES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/shell/*.cpp ${CMAKE_SOURCE_DIR}/shell/*.h
    ${CMAKE_SOURCE_DIR}/signin/*.cpp ${CMAKE_SOURCE_DIR}/signin/*.h
    ${CMAKE_SOURCE_DIR}/desk/*.cpp ${CMAKE_SOURCE_DIR}/desk/*.h
    ${CMAKE_SOURCE_DIR}/accounts/*.cpp ${CMAKE_SOURCE_DIR}/accounts/*.h
    ${CMAKE_SOURCE_DIR}/trend/*.cpp ${CMAKE_SOURCE_DIR}/trend/*.h
    ${CMAKE_SOURCE_DIR}/records/*.cpp ${CMAKE_SOURCE_DIR}/records/*.h
    ${CMAKE_SOURCE_DIR}/launcher/*.cpp ${CMAKE_SOURCE_DIR}/launcher/*.h
    ${CMAKE_SOURCE_DIR}/resources/*.cpp ${CMAKE_SOURCE_DIR}/resources/*.h
    ${CMAKE_SOURCE_DIR}/sim/*.cpp ${CMAKE_SOURCE_DIR}/sim/*.h
    ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.h
    ${CMAKE_SOURCE_DIR}/tools/*.cpp ${CMAKE_SOURCE_DIR}/tools/*.h
    ${CMAKE_SOURCE_DIR}/bench/*.cpp ${CMAKE_SOURCE_DIR}/bench/*.h)
  add_custom_target(format COMMAND ${CLANG_FORMAT_EXE} -i ${MIRA_FORMAT_FILES}
    COMMENT "clang-format on every source file")
endif()
