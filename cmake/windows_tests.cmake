# Test programs of the Win32 backends: the backends, the platform-free code they need and
# GoogleTest, cross-built with mingw-w64 into static executables that
# scripts/run_wine_tests.sh runs under Wine. Platform-free parts that need a library
# Debian has no mingw build of (ICU, curl, libzip, FLAC) stay out; header-only ones
# (nlohmann-json, fmt) come from the Linux headers through the check's include shim.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(src ${PROJECT_SOURCE_DIR}/src)
add_library(wisp_win_backends STATIC
  ${src}/base/clock.cpp
  ${src}/base/ids.cpp
  ${src}/base/path_text.cpp
  ${src}/base/process_id_win.cpp
  ${src}/base/thread_name_win.cpp
  ${src}/base/unicode_text.cpp
  ${src}/base/win32_text_win.cpp
  ${src}/keystore/api_key.cpp
  ${src}/keystore/credential_store_win.cpp
  ${src}/keystore/key_store_texts_win.cpp
  ${src}/base/redact_keys.cpp
  ${src}/keystore/secret.cpp
  ${src}/log/log.cpp
  ${src}/log/private_files_win.cpp
  ${src}/settings/app_data_folder_win.cpp
  ${src}/settings/atomic_file.cpp
  ${src}/settings/config_folder.cpp
  ${src}/settings/durable_file_win.cpp
  ${src}/settings/json_file.cpp
  ${src}/offline/child_path_win.cpp
  ${src}/offline/process_runner_win.cpp
  ${src}/context/app_class.cpp
  ${src}/context/classify_app.cpp
  ${src}/context/focused_app.cpp
  ${src}/context/focused_app_win.cpp
  ${src}/insert/clipboard_owner_thread.cpp
  ${src}/insert/insert_text.cpp
  ${src}/insert/insertion_desktop_win.cpp
  ${src}/hotkey/chord_matcher.cpp
  ${src}/hotkey/hotkey.cpp
  ${src}/hotkey/key_token.cpp
  ${src}/hotkey/key_vocabulary.cpp
  ${src}/hotkey/keyboard_listener.cpp
  ${src}/hotkey/keyboard_listener_win.cpp
  ${src}/hotkey/listener_controls.cpp
  ${src}/hotkey/listener_status.cpp
  ${src}/audio/audio_backend_win.cpp
  ${src}/audio/device_notifications_win.cpp
  ${src}/audio/mm_device_names_win.cpp
  ${src}/audio/wasapi_com_win.cpp
  ${src}/audio/wasapi_format_win.cpp
  ${src}/audio/wasapi_stream_win.cpp
)
target_include_directories(wisp_win_backends PUBLIC ${src})
# unicode_text.cpp asks ICU for the White_Space property only; the stand-in answers it.
target_include_directories(wisp_win_backends SYSTEM PUBLIC ${shim}
                           PRIVATE ${PROJECT_SOURCE_DIR}/tests/win/icu_stand_in)
target_compile_definitions(wisp_win_backends PUBLIC FMT_HEADER_ONLY UNICODE _UNICODE
                           WIN32_LEAN_AND_MEAN NOMINMAX)
target_compile_options(wisp_win_backends PRIVATE -Wall -Wextra -Werror)
target_link_libraries(wisp_win_backends PUBLIC advapi32 user32 gdi32 shell32 ole32 uuid)

# One program per group, so the runner can give the ones that need the desktop to
# themselves; each is linked statically and needs no DLL of the toolchain under Wine.
set(tests ${PROJECT_SOURCE_DIR}/tests)
function(wisp_win_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE wisp_win_backends)
  target_include_directories(${name} PRIVATE ${tests} ${tests}/win)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Werror)
  target_link_options(${name} PRIVATE -static)
endfunction()

# The helper the tests start: the whisper.cpp stand-in and the other programs' windows.
wisp_win_program(wisp_win_child ${tests}/win/child_main.cpp)

# Tests that need no desktop.
wisp_win_program(win_system_tests ${tests}/win/key_store_test.cpp ${tests}/win/files_test.cpp
                 ${tests}/win/process_runner_test.cpp ${tests}/base/path_text_test.cpp)
# Tests that use the desktop's foreground window, keyboard and clipboard: run one at a time.
wisp_win_program(win_desktop_tests ${tests}/win/app_context_test.cpp ${tests}/win/insertion_test.cpp
                 ${tests}/win/keyboard_listener_test.cpp)

# Capture: run once without a microphone and once with the private PulseAudio server's.
wisp_win_program(win_audio_tests ${tests}/win/audio_test.cpp)

foreach(program win_system_tests win_desktop_tests win_audio_tests)
  target_link_libraries(${program} PRIVATE gmock gtest_main)
  add_dependencies(${program} wisp_win_child)
endforeach()
