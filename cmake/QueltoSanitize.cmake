# The whole build under AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test
# --sanitize builds it into a folder of its own). Every finding stops the process: undefined
# behaviour is not recovered from, and the run-time options set by scripts/test make an
# address finding fail the test. ThreadSanitizer cannot be combined with these, so the
# concurrency test's ThreadSanitizer twin is left out, and so is the fuzz smoke run, which
# builds its own sanitized project.
option(QUELTO_SANITIZE "Build everything with -fsanitize=address,undefined" OFF)
if(QUELTO_SANITIZE)
  set(QUELTO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${QUELTO_SANITIZER_FLAGS})
  add_link_options(${QUELTO_SANITIZER_FLAGS})
  set(QUELTO_TSAN_TESTS OFF CACHE BOOL "Build and run core_threads_tsan" FORCE)
endif()
