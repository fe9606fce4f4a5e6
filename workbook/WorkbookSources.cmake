# The workbook module's sources, in one list for the main build and the fuzz build:
# quelto_workbook_sources(OUT DIR) sets OUT to every file of the module in DIR.
function(quelto_workbook_sources out dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
