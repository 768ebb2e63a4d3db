# Helpers that give every target of ours the same warnings and platform file choice.

function(wisp_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC's flow analysis reports false "maybe uninitialized" inside the standard
  # library once sanitizer instrumentation is in.
  if(WISP_SANITIZE)
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# Sources of a folder for this platform: foo.cpp always, foo_linux/_x11/_pulse.cpp on Linux,
# foo_win.cpp on Windows.
function(wisp_platform_sources out dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(result "")
  foreach(file IN LISTS all)
    get_filename_component(name ${file} NAME_WE)
    if(name MATCHES "_win$")
      if(WIN32)
        list(APPEND result ${file})
      endif()
    elseif(name MATCHES "_(linux|x11|pulse)$")
      if(NOT WIN32)
        list(APPEND result ${file})
      endif()
      # Xlib's macros (Status, None, Bool, True) would leak into the files after it.
      if(name MATCHES "_x11$")
        set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    else()
      list(APPEND result ${file})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# wisp_library(<name> [DEPS targets...]) builds src/<name>/ into the static library wisp_<name>.
function(wisp_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  wisp_platform_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT sources)
    # A header-only subsystem (or one still being written).
    add_library(wisp_${name} INTERFACE)
    target_include_directories(wisp_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(wisp_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(wisp_${name} STATIC ${sources})
  target_include_directories(wisp_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(wisp_${name} PUBLIC ${ARG_DEPS})
  wisp_warnings(wisp_${name})
endfunction()

# wisp_test(<name> [DEPS targets...]) builds every *_test.cpp of the folder into one test program.
function(wisp_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} wisp_test_support GTest::gmock GTest::gtest_main)
  wisp_warnings(${name}_tests)
  add_test(NAME ${name} COMMAND ${name}_tests --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
