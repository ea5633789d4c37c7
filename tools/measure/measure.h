// How well the editor's own conversion serves a list of units: each unit is
// typed as romaji into the running editor, converted with Space, and walked
// to its word by the cheapest keys the conversion offers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/measure/units.h"

// Most Spaces pressed in one walk before a word counts as out of reach.
constexpr int MAX_WALK = 300;

struct UnitResult {
    bool reached = false;
    int keys = 0;           // conversion keys to reach the word: Space, Left (the opening Space included)
    int lefts = 0;          // of them Left
    bool mistyped = false;  // the composer did not show the reading (a fault of the romaji table)
};

struct Figures {
    long units = 0;
    long reached = 0;
    long first = 0;            // the opening Space showed the word
    long within3 = 0;          // reached with at most three conversion keys
    long conversion_keys = 0;  // over the units reached
    long typed_keys = 0;       // romaji, conversion keys and the accepting Enter, over the units reached
    long output_chars = 0;     // characters of the units reached
    long mistyped = 0;
    long left_used = 0;  // units whose cheapest way begins with Left
};

struct MeasureOptions {
    bool learning = false;  // accept each word with Enter, so that the dictionary learns
    bool verbose = false;   // one line per unit on standard error
    std::string misses;     // when set, units out of reach are listed in this file
};

// Runs the editor on the dictionary in dic_dir (jisyo.dic and jisyo.idx,
// copied first, so that learning changes only the copy) and measures the
// units in their order. False with a message when the editor cannot start.
bool measure_units(const std::string& dic_dir, const std::vector<Unit>& units, const MeasureOptions& options,
                   Figures& figures, std::string& error);

// The figures as one row of a Markdown table (see figures_header).
std::string figures_row(const std::string& name, const Figures& f);
std::string figures_header();
