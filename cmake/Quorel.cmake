# Conventions of the build, shared by every module.
#
#   src/<mod>/CMakeLists.txt      quorel_module(<mod> [DEPS targets...] [PKGS pkg-config names...]
#                                               [INCLUDES modules or headers...])
#   tools/fixtures/<mod>/...      quorel_fixtures(<mod> [DEPS ...])   -> quorel_fixtures_<mod>
#   tests/<mod>/CMakeLists.txt    quorel_test(<mod> [DEPS ...])       -> test_<mod>
#   fuzz/<mod>/CMakeLists.txt     quorel_fuzz(<mod> [DEPS ...])       -> fuzz_<file stem> per .cpp
#   bench/<mod>/CMakeLists.txt    quorel_bench(<mod> [DEPS ...])      -> bench_<mod>
#
# Sources are globbed from the module's own folder (not recursively), so a
# sub-folder with its own CMakeLists.txt is a separate module. INCLUDES is read
# by tools/check_module_deps.py alone: a module that lists it may include only
# its own headers and those listed (whole modules or single headers).

function(quorel_add_subdirs root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt")
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(dir "${l}" DIRECTORY)
    add_subdirectory("${dir}")
  endforeach()
endfunction()

function(_quorel_link target)
  cmake_parse_arguments(Q "" "" "DEPS;PKGS;INCLUDES" ${ARGN})
  foreach(p IN LISTS Q_PKGS)
    string(MAKE_C_IDENTIFIER "${p}" id)
    if(NOT TARGET PkgConfig::${id})
      pkg_check_modules(${id} REQUIRED IMPORTED_TARGET GLOBAL ${p})
    endif()
    target_link_libraries(${target} PUBLIC PkgConfig::${id})
  endforeach()
  if(Q_DEPS)
    target_link_libraries(${target} PUBLIC ${Q_DEPS})
  endif()
endfunction()

function(quorel_module name)
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(srcs)
    add_library(quorel_${name} STATIC ${srcs})
    target_include_directories(quorel_${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  else()
    add_library(quorel_${name} INTERFACE)
    target_include_directories(quorel_${name} INTERFACE "${CMAKE_SOURCE_DIR}/src")
  endif()
  if(srcs)
    _quorel_link(quorel_${name} ${ARGN})
  else()
    cmake_parse_arguments(Q "" "" "DEPS;PKGS;INCLUDES" ${ARGN})
    if(Q_DEPS)
      target_link_libraries(quorel_${name} INTERFACE ${Q_DEPS})
    endif()
  endif()
endfunction()

function(quorel_fixtures name)
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_library(quorel_fixtures_${name} STATIC ${srcs})
  target_include_directories(quorel_fixtures_${name} PUBLIC "${CMAKE_SOURCE_DIR}/tools" "${CMAKE_SOURCE_DIR}/src")
  _quorel_link(quorel_fixtures_${name} ${ARGN})
endfunction()

function(quorel_test name)
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/tools")
  _quorel_link(test_${name} ${ARGN})
  target_link_libraries(test_${name} PUBLIC GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${name} PRIVATE
    QUOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUOREL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  if(QUOREL_TEST_PER_PROGRAM)
    add_test(NAME test_${name} COMMAND test_${name}
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(test_${name} PROPERTIES LABELS ${name})
  else()
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" PROPERTIES LABELS ${name})
  endif()
endfunction()

function(quorel_fuzz name)
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(src IN LISTS srcs)
    get_filename_component(stem "${src}" NAME_WE)
    add_executable(fuzz_${stem} ${src})
    _quorel_link(fuzz_${stem} ${ARGN})
    target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY QUOREL_FUZZ_TARGETS fuzz_${stem})
  endforeach()
endfunction()

function(quorel_bench name)
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(bench_${name} ${srcs})
  target_include_directories(bench_${name} PRIVATE "${CMAKE_SOURCE_DIR}/tools")
  _quorel_link(bench_${name} ${ARGN})
  target_link_libraries(bench_${name} PUBLIC benchmark::benchmark_main)
endfunction()
