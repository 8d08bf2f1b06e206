# One static library per folder of src/, tarnwick_<folder>, that sees only its own headers and
# those of the subsystems it declares it depends on. Sources include headers as
# "<folder>/<name>.h", so each library's include folder holds a link named <folder> to its own
# sources and nothing else: an include of a subsystem it does not depend on, directly or
# through its dependencies, is "No such file or directory" at build time.
function(tarnwick_subsystem folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS")
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  set(target tarnwick_${folder})
  add_library(${target} STATIC ${sources})
  set(include_view ${CMAKE_BINARY_DIR}/subsystem_includes/${folder})
  file(MAKE_DIRECTORY ${include_view})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${include_view}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${include_view})
  list(TRANSFORM arg_DEPENDS PREPEND tarnwick_)
  target_link_libraries(${target} PUBLIC ${arg_DEPENDS})
endfunction()
