# cmake -P cmake/print-version.cmake: prints the program's version (such as
# 1.0.0) on standard output, without configuring or building anything. The
# version is written once, in the project() line of the top CMakeLists.txt.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt" project_line
     REGEX "^project\\(clipgrant VERSION ")
string(REGEX MATCH "VERSION ([0-9.]+)" _ "${project_line}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "no version in the project() line of CMakeLists.txt")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${CMAKE_MATCH_1}")
