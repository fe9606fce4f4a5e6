# One way to build every plugin: output name, output folder, and dependencies of the
# program, the command-line tool and the tests on it.
function(quelto_add_plugin target output_name)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output_name}
    LIBRARY_OUTPUT_DIRECTORY ${QUELTO_PLUGIN_DIR})
  target_link_libraries(${target} PRIVATE quelto_interfaces)
  set_property(GLOBAL APPEND PROPERTY QUELTO_PLUGIN_TARGETS ${target})
endfunction()

# Programs that load plugins export their symbols, so that the plugin interface classes
# (which are QObjects with signals) resolve to one definition across program and plugin;
# pointer-to-member connections to a plugin's signals depend on that.
function(quelto_plugin_host target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  target_link_libraries(${target} PRIVATE quelto_interfaces)
  set_property(GLOBAL APPEND PROPERTY QUELTO_PLUGIN_USERS ${target})
endfunction()

function(quelto_uses_plugins target)
  set_property(GLOBAL APPEND PROPERTY QUELTO_PLUGIN_USERS ${target})
endfunction()

function(quelto_finish_plugins)
  get_property(plugins GLOBAL PROPERTY QUELTO_PLUGIN_TARGETS)
  get_property(users GLOBAL PROPERTY QUELTO_PLUGIN_USERS)
  foreach(user IN LISTS users)
    add_dependencies(${user} ${plugins})
  endforeach()
endfunction()
