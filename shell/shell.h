// Application shell: start-up and shutdown, the command line, the key loop,
// the mode switches, prompts, help screen and size display.
#pragma once

#include <cstdint>


// editor_flags: see text/text.h. The resource paths: font_path in
// display/display.h, dictionary_path and index_path in input/input.h; the
// document's names (argument_path, document_name) in text/text.h.

// ---- Start-up and shutdown -------------------------------------------------

// The editor's entry, called by each program's main with DOS-form arguments
// (see dos_arguments): argv[0] is "A:\<program name>". Returns the exit status.
int miv_main(int argc, char** argv);

void form_resource_paths(const char* own_path);
void allocate_text_buffer();
// Prints the usage for --help or -h, the version for --version; false for
// any other first argument (or none), which parse_command_line then takes.
bool answer_information_option(int argc, char** argv);
int parse_command_line(int argc, char** argv);
int validate_file_name(const char* path);
const char* base_name(const char* path);
// restore_video, read_key and flush_keyboard: see platform/platform.h.

// ---- Key loop --------------------------------------------------------------

void main_loop();
void handle_char_key(uint8_t code);

// ---- Search ------------------------------------------------------------------

// Ctrl+F: asks for a text in the status row and moves the cursor to the next
// place at or after it that holds the text, going round the end of the text.
void search_text();
// Ctrl+G: the same text again, from the character after the cursor on (asks
// for one when nothing was searched for yet).
void search_again();
void reset_search();

// Puts every subsystem of the editor back to its state before start-up, so
// that tests and tools can run the editor again in the same process (the
// front end resets its own state: headless_reset).
void reset_editor();
