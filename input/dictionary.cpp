// Dictionary files and search. (Being written.)
#include "input/input.h"

IndexRecord index_records[INDEX_CAPACITY] = {};
uint16_t index_count = 0;
PlatformFile* dictionary_file = nullptr;
uint8_t* window = nullptr;
uint32_t window_start = 0;
uint32_t window_end = 0;
uint32_t read_pos = 0;
uint32_t dict_line_pos = 0;
uint32_t dictionary_bytes_read = 0;

void open_dictionary() {}
void load_window(uint32_t, uint32_t) {}
int16_t next_dict_byte() { return -1; }
bool read_dict_line(char*) { return false; }
int32_t read_dict_line_at(char*, uint32_t) { return -1; }
int32_t find_entry(const char*) { return -1; }
