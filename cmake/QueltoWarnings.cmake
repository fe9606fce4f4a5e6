# Warnings and hardening for the project's own C++ code (not for the bundled SQLite C source).
option(QUELTO_WERROR "Treat warnings as errors (the CI build)" OFF)

add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wold-style-cast;-Wnon-virtual-dtor>"
  "$<$<COMPILE_LANGUAGE:CXX>:-fstack-protector-strong>"
)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions("$<$<COMPILE_LANGUAGE:CXX>:_FORTIFY_SOURCE=2>")
endif()
if(QUELTO_WERROR)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Werror>")
endif()
add_compile_definitions(QT_NO_CAST_FROM_BYTEARRAY QT_USE_QSTRINGBUILDER)
