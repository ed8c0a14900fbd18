# Fails when a source of one client folder includes a header of a folder it must
# not reach: the layers run grids -> windows -> main window -> app, with the
# session and linking beside. The include paths already keep most such includes
# from compiling; this names the rule when one is tried.
#
#   cmake -DCLIENT_DIR=<client folder> -P CheckLayers.cmake
# or include() it with CLIENT_DIR set.

cmake_policy(VERSION 3.25)

# <layer> <folders it must not include from>; "." is the main window's folder.
set(ravelle_layer_rules
  "grids|windows;linking;session;.;app"
  "session|grids;windows;linking;.;app"
  "linking|grids;windows;session;.;app"
  "windows|linking;.;app"
  ".|linking;app"
  "layouts|linking;app"
  "journal|grids;windows;linking;session;.;app"
  "awareness|grids;windows;linking;session;.;app")

set(ravelle_layer_faults "")
foreach(rule IN LISTS ravelle_layer_rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 layer)
  list(REMOVE_AT parts 0)
  set(forbidden_headers "")
  foreach(other IN LISTS parts)
    file(GLOB headers RELATIVE "${CLIENT_DIR}/${other}" "${CLIENT_DIR}/${other}/*.h")
    list(APPEND forbidden_headers ${headers})
  endforeach()
  file(GLOB sources "${CLIENT_DIR}/${layer}/*.h" "${CLIENT_DIR}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
      get_filename_component(name "${header}" NAME)
      if(name IN_LIST forbidden_headers)
        file(RELATIVE_PATH shown "${CLIENT_DIR}" "${source}")
        string(APPEND ravelle_layer_faults "\n  ${shown} includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(ravelle_layer_faults)
  message(FATAL_ERROR "A client layer reaches a layer it must not:${ravelle_layer_faults}")
endif()
