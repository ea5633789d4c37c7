// The document file. (Being written.)
#include "text/text.h"

char document_path[DOCUMENT_PATH_SIZE] = {};

int resolve_document_path() { return -1; }
int can_open(const char*) { return 0; }
void new_document() {}
void load_document() {}
bool save_document() { return false; }
