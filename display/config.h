// Build settings of the deliverable: the kanji font's glyph height and
// whether its most used part is held in memory, and what follows from them.
#pragma once

#ifndef MIV_GLYPH_HEIGHT
#error "MIV_GLYPH_HEIGHT (14 or 16) must be defined by the build"
#endif
#ifndef MIV_RESIDENT_FONT
#error "MIV_RESIDENT_FONT (0 or 1) must be defined by the build"
#endif
#if MIV_GLYPH_HEIGHT != 14 && MIV_GLYPH_HEIGHT != 16
#error "MIV_GLYPH_HEIGHT must be 14 or 16"
#endif

constexpr int GLYPH_HEIGHT = MIV_GLYPH_HEIGHT;
constexpr bool RESIDENT_FONT = MIV_RESIDENT_FONT != 0;
constexpr int GLYPH_RECORD_SIZE = 2 * GLYPH_HEIGHT;  // bytes of a glyph in the font file

// The help screen's version tag of each build.
constexpr const char* VERSION_TAG =
    GLYPH_HEIGHT == 14 ? (RESIDENT_FONT ? "v0.3r" : "v.0.3") : (RESIDENT_FONT ? "v0.4r" : "v0.4w");
