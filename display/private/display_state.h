// State of the display subsystem that only its own files reach.
#pragma once

// Closes the font file and forgets the glyphs fetched (for reset_display).
void reset_font_state();
