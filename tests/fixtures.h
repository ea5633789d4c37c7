// Fixture files for the tests and the measuring tool: a font whose glyphs
// tell themselves apart on the screen, small dictionaries written from
// readable lines, and the Shift-JIS conversions they need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string read_file(const std::string& path);
// Writes the bytes (replacing the file); false when the file cannot be written.
bool write_file(const std::string& path, const std::string& bytes);

// Shift-JIS bytes of a UTF-8 string (CP932), for writing fixtures readably;
// throws when a character has no Shift-JIS form.
std::string sjis(const std::string& utf8);
// UTF-8 of Shift-JIS bytes.
std::string utf8(const std::string& sjis_bytes);

// A font file in which every record has its own shape: record k has the
// 16-bit number k in its top rows and a frame below, so that a screen reader
// tells every glyph apart. records defaults to the full 6,879.
bool write_fixture_font(const std::string& path, int glyph_height, int records = 6879);

// One index record: the character's code little-endian, then the offset.
std::string index_record(uint16_t first_char, uint32_t offset);
// A dictionary line from UTF-8 text, in Shift-JIS with CR LF.
std::string dic_line(const std::string& utf8_text);

// Writes jisyo.dic and jisyo.idx into dic_dir (made if missing) from
// dictionary lines given as UTF-8 text ("かんじ /漢字/感じ/"): converted to
// Shift-JIS, ended with CR LF, grouped by first character, sorted by bytes,
// with a closing index record.
void write_fixture_dictionary(const std::string& dic_dir, const std::vector<std::string>& utf8_lines);

// The small dictionary the tests use unless they bring their own.
const std::vector<std::string>& fixture_dictionary_lines();

// A UTF-8 file with one character more without a Shift-JIS code than the
// editor has codes for (the 1,880 of the user-defined area): the open refuses
// it with this message, after taking the screen.
std::string utf8_file_past_the_user_area();
constexpr char PAST_THE_USER_AREA_MESSAGE[] = "\nCannot hold U+D7A3 [\xED\x9E\xA3] in line 50 !\n";
