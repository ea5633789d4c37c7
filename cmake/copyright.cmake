# cmake -DOUT=FILE -DPACKAGES="a;b" -P copyright.cmake: the package's
# copyright file, with the notices of the Debian packages whose data the
# font, the dictionary and the code tables were made from.
file(WRITE ${OUT} "MIV, a small full-screen Japanese text editor\n\n"
  "The programs are built from MIV's sources. The resources installed with them\n"
  "were made during the build from the data of these Debian packages; their\n"
  "copyright notices follow, as Debian installed them:\n\n"
  "  xfonts-shinonome    share/miv/font/font.16 and font.14 (the kanji glyphs)\n"
  "  console-data        the 8x8 text font in the programs (ASCII)\n"
  "  fonts-misaki        the 8x8 text font in the programs (half-width katakana)\n"
  "  skkdic              share/miv/dic/jisyo.dic and jisyo.idx (the entries)\n"
  "  mecab-ipadic        the choice of the dictionary's entries (word costs)\n"
  "  mecab-ipadic-utf8   the same, as mecab reads it\n"
  "  manpages-ja, manpages-ja-dev, maint-guide-ja\n"
  "                      the choice of the dictionary's entries (word counts)\n"
  "  libc6               the tables between Shift-JIS and Unicode in the programs\n")
foreach(package ${PACKAGES})
  set(notice /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${notice})
    message(FATAL_ERROR "${notice} is missing: install the Debian package ${package}")
  endif()
  file(READ ${notice} text)
  file(APPEND ${OUT} "\n==== ${package} (/usr/share/doc/${package}/copyright) ====\n\n${text}")
endforeach()
