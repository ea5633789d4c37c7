# One core library per deliverable, its build's files compiled with the two
# build settings beside the rest, compiled once for all four; each links
# into the program, the scripted runner and the tests.

include(${CMAKE_SOURCE_DIR}/cmake/sources.cmake)

add_library(miv_core_common OBJECT ${MIV_CORE_COMMON_SOURCES})
target_include_directories(miv_core_common PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(miv_core_common PUBLIC miv_code_table)

# The platform code every front end shares, compiled once.
add_library(miv_platform_common OBJECT ${MIV_PLATFORM_COMMON_SOURCES} ${MIV_TEXT_FONT_SOURCE})
target_include_directories(miv_platform_common PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(miv_platform_common PRIVATE MIV_DATA_DIR="${MIV_DATA_DIR}"
  MIV_DATA_DIR_FROM_PROGRAM="${MIV_DATA_DIR_FROM_PROGRAM}" MIV_BUILD_DIR="${CMAKE_BINARY_DIR}")
target_link_libraries(miv_platform_common PUBLIC miv_code_table)
add_dependencies(miv_platform_common miv_text_font)

# The shared platform code with the headless front end (runner and tests).
add_library(miv_platform_headless STATIC $<TARGET_OBJECTS:miv_platform_common>
  platform/headless/headless.cpp
  platform/headless/key_script.cpp
  platform/headless/snapshot.cpp)
target_include_directories(miv_platform_headless PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(miv_platform_headless PRIVATE MIV_DATA_DIR="${MIV_DATA_DIR}"
  MIV_DATA_DIR_FROM_PROGRAM="${MIV_DATA_DIR_FROM_PROGRAM}" MIV_BUILD_DIR="${CMAKE_BINARY_DIR}")
target_link_libraries(miv_platform_headless PUBLIC PNG::PNG miv_code_table)

# The shared platform code with the terminal and window front ends.
add_library(miv_platform_host STATIC $<TARGET_OBJECTS:miv_platform_common>
  platform/host/choose.cpp
  platform/host/endings.cpp
  platform/term/terminal.cpp
  platform/term/term_caps.cpp
  platform/term/term_keys.cpp
  platform/term/term_screen.cpp)
target_include_directories(miv_platform_host PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(miv_platform_host PRIVATE MIV_DATA_DIR="${MIV_DATA_DIR}"
  MIV_DATA_DIR_FROM_PROGRAM="${MIV_DATA_DIR_FROM_PROGRAM}" MIV_BUILD_DIR="${CMAKE_BINARY_DIR}"
  MIV_MODULE_DIR="${MIV_MODULE_DIR}"
  MIV_MODULE_DIR_FROM_PROGRAM="${MIV_MODULE_DIR_FROM_PROGRAM}")
target_link_libraries(miv_platform_host PUBLIC ${CMAKE_DL_LIBS} PkgConfig::TINFO miv_code_table)

# The window front end, a module the programs load only when a display is
# reachable, so that the terminal program loads no SDL, X11, Wayland or
# sound library. It calls back into the program, which exports to it the
# functions platform/sdl/program_exports.list names.
set(MIV_WINDOW_SOURCES platform/sdl/window.cpp platform/sdl/sdl_keys.cpp)
add_library(miv-window MODULE ${MIV_WINDOW_SOURCES} platform/sdl/window_module.cpp)
target_include_directories(miv-window PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(miv-window PRIVATE SDL2::SDL2 ${CMAKE_DL_LIBS})
set_target_properties(miv-window PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

function(miv_add_variant NAME GLYPH_HEIGHT RESIDENT)
  set(core miv_core_${NAME})
  add_library(${core} STATIC ${MIV_CORE_BUILD_SOURCES} $<TARGET_OBJECTS:miv_core_common>)
  target_include_directories(${core} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${core} PUBLIC
    MIV_GLYPH_HEIGHT=${GLYPH_HEIGHT} MIV_RESIDENT_FONT=${RESIDENT})
  target_link_libraries(${core} PUBLIC miv_code_table)

  add_executable(miv-${NAME} shell/main.cpp)
  target_link_libraries(miv-${NAME} PRIVATE ${core} miv_platform_host)
  set_target_properties(miv-${NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # The window module calls back into the program: only for what it takes.
  target_link_options(miv-${NAME} PRIVATE -Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/platform/sdl/program_exports.list)
  set_property(TARGET miv-${NAME} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/platform/sdl/program_exports.list)
  # The C++ runtime linked in: most of a start was the loader binding the
  # shared one. The window module, which exchanges no C++ object with the
  # program, loads its own.
  if(NOT MIV_SANITIZE)
    target_link_options(miv-${NAME} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  # Of that runtime only what the program calls: the rest (some 35 KB of
  # code) would still be mapped, and read in with the pages around it.
  target_link_options(miv-${NAME} PRIVATE -Wl,--gc-sections)
  add_dependencies(miv-${NAME} miv_resources miv-window)

  add_executable(miv-${NAME}-script tools/runner/runner_main.cpp)
  target_link_libraries(miv-${NAME}-script PRIVATE ${core} miv_platform_headless)
  set_target_properties(miv-${NAME}-script PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(miv-${NAME}-script miv_resources)
endfunction()

add_dependencies(miv_platform_headless miv_text_font)
add_dependencies(miv_platform_host miv_text_font)
