# Resource files built from Debian's packages by our own tools: the 8x8 text
# font (compiled in), the kanji fonts and the dictionary (beside the programs).

add_custom_target(miv_resources ALL)
set(MIV_FONT_FILES "")
set(MIV_DICTIONARY_FILES "")

function(miv_require_file PATH PACKAGE)
  if(NOT EXISTS "${PATH}")
    message(FATAL_ERROR "${PATH} is missing: install the Debian package ${PACKAGE}")
  endif()
endfunction()

add_subdirectory(tools/textfont)

# The kanji fonts and the dictionary, each made by its own tool folder.
foreach(tool fontconv dicbuild)
  if(EXISTS ${CMAKE_SOURCE_DIR}/tools/${tool}/CMakeLists.txt)
    add_subdirectory(tools/${tool})
  endif()
endforeach()
