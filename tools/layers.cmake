# Layers of the system: kv_layer() makes a folder's library, linking the layers it uses, and
# kv_check_layers() makes every library wait for a check of its files' includes, which fails the
# build when a file includes a header of a layer that its own does not use.

# kv_layer(NAME FOLDER dir [EXCEPT file...] [USES layer...]) or kv_layer(NAME FILES file...
# [USES layer...]): the files are globbed, so that a file added to the folder lands in its layer;
# the programs' main functions (*_main.cpp) are checked with their folder but left to the programs.
function(kv_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "EXCEPT;FILES;USES")
  set(files "")
  if(arg_FOLDER)
    file(GLOB files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
      ${CMAKE_SOURCE_DIR}/${arg_FOLDER}/*.cpp ${CMAKE_SOURCE_DIR}/${arg_FOLDER}/*.h)
    if(arg_EXCEPT)
      list(REMOVE_ITEM files ${arg_EXCEPT})
    endif()
    set_property(GLOBAL APPEND PROPERTY KV_LAYER_FOLDERS "${arg_FOLDER}=${name}")
  endif()
  foreach(file ${arg_FILES})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${file})
      list(APPEND files ${file})
    endif()
    set_property(GLOBAL APPEND PROPERTY KV_LAYER_FILES "${file}=${name}")
  endforeach()
  set(sources ${files})
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_USES})

  set(allowed ${name})
  foreach(used ${arg_USES})
    get_property(below GLOBAL PROPERTY KV_LAYER_ALLOWED_${used})
    list(APPEND allowed ${below})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY KV_LAYER_ALLOWED_${name} ${allowed})
  set_property(GLOBAL PROPERTY KV_LAYER_CHECKED_${name} ${files})
  set_property(GLOBAL APPEND PROPERTY KV_LAYERS ${name})
endfunction()

function(kv_check_layers)
  get_property(layers GLOBAL PROPERTY KV_LAYERS)
  get_property(folders GLOBAL PROPERTY KV_LAYER_FOLDERS)
  get_property(owned GLOBAL PROPERTY KV_LAYER_FILES)
  set(table "set(KV_LAYER_FOLDERS \"${folders}\")\nset(KV_LAYER_FILES \"${owned}\")\n")
  foreach(name ${layers})
    get_property(allowed GLOBAL PROPERTY KV_LAYER_ALLOWED_${name})
    get_property(files GLOBAL PROPERTY KV_LAYER_CHECKED_${name})
    string(APPEND table "set(KV_ALLOWED_${name} \"${allowed}\")\n")
    string(APPEND table "set(KV_CHECKED_${name} \"${files}\")\n")
  endforeach()
  set(tableFile ${CMAKE_BINARY_DIR}/layers/table.cmake)
  file(CONFIGURE OUTPUT ${tableFile} CONTENT "${table}")
  set(script ${CMAKE_SOURCE_DIR}/tools/check_layers.cmake)
  foreach(name ${layers})
    get_property(files GLOBAL PROPERTY KV_LAYER_CHECKED_${name})
    list(TRANSFORM files PREPEND ${CMAKE_SOURCE_DIR}/)
    set(stamp ${CMAKE_BINARY_DIR}/layers/${name}.checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DLAYER=${name} -DTABLE=${tableFile} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
              -DSTAMP=${stamp} -P ${script}
      DEPENDS ${files} ${script} ${tableFile}
      COMMENT "Checking the includes of ${name}" VERBATIM)
    add_custom_target(${name}_includes DEPENDS ${stamp})
    add_dependencies(${name} ${name}_includes)
  endforeach()
endfunction()
