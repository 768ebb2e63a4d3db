# Compiles every Win32 source of the tree, with the headers it includes, against
# the real Windows headers. Nothing is linked: the check proves the code builds.
file(GLOB_RECURSE win_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*_win.cpp)

# Header-only views of the Debian libraries the core headers use; the rest of
# /usr/include must stay out of a Windows compile.
set(shim ${CMAKE_BINARY_DIR}/win_include)
file(MAKE_DIRECTORY ${shim})
foreach(dir nlohmann fmt)
  if(NOT EXISTS ${shim}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${shim}/${dir} SYMBOLIC)
  endif()
endforeach()

if(win_sources)
  add_library(wisp_windows_check OBJECT ${win_sources})
  target_include_directories(wisp_windows_check PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_include_directories(wisp_windows_check SYSTEM PRIVATE ${shim})
  target_compile_definitions(wisp_windows_check PRIVATE FMT_HEADER_ONLY UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_compile_options(wisp_windows_check PRIVATE -Wall -Wextra -Werror)
  list(LENGTH win_sources count)
  message(STATUS "Windows compile check: ${count} file(s)")
else()
  add_custom_target(wisp_windows_check ALL COMMAND ${CMAKE_COMMAND} -E echo "Windows compile check: no Win32 files yet")
endif()
