# The sealing engine's sources, in one list for the main build and the fuzz build:
# quelto_pack_engine_sources(OUT PACK_DIR) sets OUT to every engine file below PACK_DIR.
function(quelto_pack_engine_sources out pack_dir)
  set(sources ${pack_dir}/PackLogging.cpp ${pack_dir}/PackLogging.h ${pack_dir}/PackResult.cpp ${pack_dir}/PackResult.h)
  foreach(part ciphers format bzip2 pipeline keys api)
    file(GLOB part_sources CONFIGURE_DEPENDS ${pack_dir}/${part}/*.cpp ${pack_dir}/${part}/*.h)
    list(APPEND sources ${part_sources})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
