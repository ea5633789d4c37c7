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
