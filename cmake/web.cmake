# The web page: the editor's core and the web front end compiled to
# WebAssembly with Debian's emscripten, and a static site in site/ that any
# web server can serve. The fonts, the dictionary and the generated sources
# come from a native build of the resource tools in native/, made first.

include(ExternalProject)
include(${CMAKE_SOURCE_DIR}/cmake/sources.cmake)

set(site ${CMAKE_BINARY_DIR}/site)
# MIV_NATIVE_BUILD names a native build tree whose resources and generated
# sources are used as they are (the tests pass theirs); otherwise the
# resource tools are built here first, in native/.
set(MIV_NATIVE_BUILD "" CACHE PATH "A native build tree to take the resources from")
if(MIV_NATIVE_BUILD)
  set(native ${MIV_NATIVE_BUILD})
else()
  set(native ${CMAKE_BINARY_DIR}/native)
endif()
set(native_generated ${native}/generated/code_table.cpp ${native}/generated/text_font.cpp)
set(native_resources ${native}/font/font.16 ${native}/dic/jisyo.dic ${native}/dic/jisyo.idx)

if(MIV_NATIVE_BUILD)
  add_custom_target(miv_native)
else()
  # The native tools run on this machine, so they are built with its own
  # compiler: none of the cross-compiling settings reaches that build.
  ExternalProject_Add(miv_native
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${native}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DMIV_TESTS=OFF -DMIV_BENCH=OFF
      -DMIV_FIXTURE_DICTIONARY=${MIV_FIXTURE_DICTIONARY}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${native} --target miv_resources miv_code_table miv_text_font
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${native_generated} ${native_resources}
    USES_TERMINAL_CONFIGURE ON
    USES_TERMINAL_BUILD ON)
endif()

# Each build setting as for the memory build with the 16-dot font.
add_executable(miv-web-module ${MIV_CORE_SOURCES} ${MIV_PLATFORM_COMMON_SOURCES} ${native_generated}
  platform/web/web.cpp platform/web/web_keys.cpp platform/web/web_files.cpp)
add_dependencies(miv-web-module miv_native)
target_include_directories(miv-web-module PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/web/compat)
target_compile_definitions(miv-web-module PRIVATE MIV_GLYPH_HEIGHT=16 MIV_RESIDENT_FONT=1
  MIV_DATA_DIR="/miv" MIV_DATA_DIR_FROM_PROGRAM=".")
target_compile_options(miv-web-module PRIVATE -O2 -g0)
# The editor waits for keys in nested loops of its own; ASYNCIFY lets each
# wait hand the page back to the browser and resume where it stopped.
target_link_options(miv-web-module PRIVATE -O2 -g0 -sASYNCIFY -sMODULARIZE=1 -sEXPORT_NAME=createMiv
  -sENVIRONMENT=web -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0
  -sEXPORTED_RUNTIME_METHODS=callMain,FS,IDBFS,stringToUTF8,lengthBytesUTF8
  -sINVOKE_RUN=0 -lidbfs.js)
set_target_properties(miv-web-module PROPERTIES OUTPUT_NAME miv SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${site})
# emscripten's last step runs node with Debian's JavaScript modules, which a
# node from elsewhere finds only through NODE_PATH.
set_property(TARGET miv-web-module PROPERTY RULE_LAUNCH_LINK
  "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")

set(page_files ${CMAKE_SOURCE_DIR}/platform/web/site/index.html ${CMAKE_SOURCE_DIR}/platform/web/site/page.js)
add_custom_command(OUTPUT ${site}/index.html ${site}/page.js ${site}/font/font.16 ${site}/dic/jisyo.dic
    ${site}/dic/jisyo.idx
  COMMAND ${CMAKE_COMMAND} -E make_directory ${site}/font ${site}/dic
  COMMAND ${CMAKE_COMMAND} -E copy ${page_files} ${site}/
  COMMAND ${CMAKE_COMMAND} -E copy ${native}/font/font.16 ${site}/font/
  COMMAND ${CMAKE_COMMAND} -E copy ${native}/dic/jisyo.dic ${native}/dic/jisyo.idx ${site}/dic/
  DEPENDS ${page_files} ${native_resources} miv_native
  COMMENT "Putting the page, the 16-dot font and the dictionary into ${site}"
  VERBATIM)
add_custom_target(miv-web ALL DEPENDS miv-web-module ${site}/index.html)
