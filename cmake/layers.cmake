# The layers of the program are libraries linked one way (CONTRIBUTING.md, Layout), and a
# layer's headers reach only the code that links it: each library is given folders of its
# own in the build tree that hold links to its headers, at the paths they are included by,
# and those folders, never the source tree, are on the include path. A file that includes
# a header of a layer its library does not link, directly or through the layers below,
# does not build. (The tests, the fuzz targets and the benchmarks see the whole tree.)
#
#   layer_headers(TARGET [PUBLIC HEADER...] [PRIVATE HEADER...])
#
# PUBLIC: what the layer offers the layers above; PRIVATE: its own parts, for its own
# sources only. Headers are named from the top of the source tree.
function(layer_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE")
  set(stage ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${stage}) # a header taken off a list is gone from it
  get_target_property(type ${target} TYPE)
  foreach(kind PUBLIC PRIVATE)
    string(TOLOWER ${kind} folder)
    foreach(header IN LISTS arg_${kind})
      if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
        message(FATAL_ERROR "layer_headers(${target}): no header ${header}")
      endif()
      get_filename_component(dir ${stage}/${folder}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${dir})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${stage}/${folder}/${header} SYMBOLIC)
    endforeach()
    if(NOT arg_${kind})
      continue()
    endif()
    if(type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} INTERFACE ${stage}/${folder})
    else()
      target_include_directories(${target} ${kind} ${stage}/${folder})
    endif()
  endforeach()
endfunction()
