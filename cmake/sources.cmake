# The sources of the editor's core and of the platform code that every front
# end shares (the native builds and the web page use the same lists).

# The core's files that read the two build settings (display/config.h): the
# font, the rows, the romaji table's V entries, the version tag and the
# font's path. Every other file is the same in all four builds.
set(MIV_CORE_BUILD_SOURCES
  shell/startup.cpp
  shell/command_line.cpp
  shell/main_loop.cpp
  display/rows.cpp
  display/font.cpp
  input/romaji.cpp
)
set(MIV_CORE_COMMON_SOURCES
  shell/search.cpp
  text/layout.cpp
  text/change.cpp
  text/cursor.cpp
  text/editing.cpp
  text/search.cpp
  text/undo.cpp
  text/document.cpp
  text/document_form.cpp
  input/codes.cpp
  input/composer.cpp
  input/dictionary.cpp
  input/conversion.cpp
)
set(MIV_CORE_SOURCES ${MIV_CORE_BUILD_SOURCES} ${MIV_CORE_COMMON_SOURCES})

set(MIV_PLATFORM_COMMON_SOURCES
  platform/video.cpp
  platform/files.cpp
  platform/emergency_copy.cpp
  platform/document_file.cpp
  platform/descriptors.cpp
  platform/user_dictionary.cpp
  platform/process.cpp
  platform/screen_text.cpp
  platform/keyboard.cpp
)
