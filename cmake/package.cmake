# The Debian package: `cpack -G DEB` in the build directory makes
# miv_VERSION_ARCH.deb with the programs, the fonts, the dictionary, the
# manual page and the copyright notices of the data they were made from.
set(MIV_COPYRIGHT_PACKAGES xfonts-shinonome console-data fonts-misaki skkdic mecab-ipadic
  mecab-ipadic-utf8 manpages-ja manpages-ja-dev maint-guide-ja libc6)
set(MIV_COPYRIGHT ${CMAKE_BINARY_DIR}/package/copyright)
add_custom_command(OUTPUT ${MIV_COPYRIGHT}
  COMMAND ${CMAKE_COMMAND} -DOUT=${MIV_COPYRIGHT} "-DPACKAGES=${MIV_COPYRIGHT_PACKAGES}"
    -P ${CMAKE_SOURCE_DIR}/cmake/copyright.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/copyright.cmake
  COMMENT "Gathering the copyright notices of the Debian packages the resources come from"
  VERBATIM)
add_custom_target(miv_copyright ALL DEPENDS ${MIV_COPYRIGHT})
install(FILES ${MIV_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME miv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "MIV developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small full-screen Japanese text editor")
set(CPACK_PACKAGE_DESCRIPTION "MIV edits Shift-JIS (and UTF-8) text files of up to 16000 bytes in a
window or a terminal. Romaji typed become hiragana; Space converts them to
kanji from a dictionary that learns the words chosen. Four builds differ in
the font: miv-m16 (also miv), miv-m14, miv-d16, miv-d14.")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
