// State of the display subsystem that only its own files reach.
#pragma once

// Forgets the font file and the glyphs fetched (for reset_display).
void reset_font_state();
