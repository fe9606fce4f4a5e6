# SQLite3 Multiple Ciphers from the amalgamation that scripts/setup unpacks into its cache.
set(QUELTO_SQLITE3MC_DIR "$ENV{HOME}/.cache/quelto/sqlite3mc-11.10.0" CACHE PATH
    "Folder holding sqlite3.c and sqlite3.h of SQLite3 Multiple Ciphers")
if(NOT EXISTS ${QUELTO_SQLITE3MC_DIR}/sqlite3.c)
  message(FATAL_ERROR "SQLite3 Multiple Ciphers not found in ${QUELTO_SQLITE3MC_DIR}: run scripts/setup")
endif()
add_library(sqlite3mc STATIC ${QUELTO_SQLITE3MC_DIR}/sqlite3.c)
target_include_directories(sqlite3mc SYSTEM PUBLIC ${QUELTO_SQLITE3MC_DIR})
target_compile_definitions(sqlite3mc PRIVATE
  SQLITE_THREADSAFE=1
  SQLITE_OMIT_LOAD_EXTENSION=1
  SQLITE_DQS=0)
target_compile_options(sqlite3mc PRIVATE -w)
# Under the sanitizers the amalgamation is compiled without instrumentation: it is not our
# code, and instrumented it is by far the slowest unit of the sanitizer build. Its memory
# still comes from the sanitizer's allocator, so our misuse of what it returns is caught.
if(QUELTO_SANITIZE)
  target_compile_options(sqlite3mc PRIVATE -fno-sanitize=all)
endif()
target_link_libraries(sqlite3mc PUBLIC Threads::Threads m)
