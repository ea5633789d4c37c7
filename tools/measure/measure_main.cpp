// miv-measure: how many keys the editor's conversion takes for the words of
// real Japanese text, typed one at a time into the running editor.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/measure/measure.h"

namespace {

// Goes to stderr, so that stdout carries table rows alone. The 2 lets a caller write return
// usage(), and keeps a wrong command line apart from the 1 of a failed read or measurement.
int usage() {
    std::fprintf(stderr,
                 "usage: miv-measure --dic DIR (--corpus LIST [--part PART] | --text FILE | --units FILE)\n"
                 "                   [--learning off|on|both] [--limit N] [--name NAME] [--header]\n"
                 "                   [--unit word|phrase|inflected] [--misses FILE] [--verbose]\n"
                 "Types each word of the text as romaji into the editor (on DIR/jisyo.dic and\n"
                 "jisyo.idx, copied first), converts it with Space and reaches the word by the\n"
                 "fewest Space and Left keys; prints one Markdown table row per learning mode.\n"
                 "  --corpus LIST  the files of PART (default heldout) of a dictionary builder's list\n"
                 "  --text FILE    Japanese text (UTF-8, may be gzipped), cut into words by mecab\n"
                 "  --units FILE   lines of WORD<TAB>READING, taken as they are\n"
                 "  --learning     off: nothing accepted, the dictionary stays as shipped;\n"
                 "                 on: each word accepted with Enter, so the dictionary learns\n"
                 "  --unit         word: each word alone (default); phrase: each word with the\n"
                 "                 particles and auxiliaries after it, typed as one;\n"
                 "                 inflected: each verb and adjective with its okurigana\n"
                 "                 and endings, typed whole (nonde, kakanakatta)\n"
                 "  --limit N      only the first N words\n"
                 "  --name NAME    the dictionary's name in the table (default DIR)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dic, unit_file, learning = "both", misses;
    SharedOptions shared;
    bool header = false;
    for (int i = 1; i < argc; ++i) {
        // The shared options get the first look at each argument: a negative result ends in usage,
        // a positive one means it was handled, and 0 leaves it to the tests below.
        int taken = take_shared_option(argc, argv, i, shared);
        if (taken < 0) return usage();
        if (taken > 0) continue;
        std::string a = argv[i];
        if (a == "--dic") {
            if (!option_value(argc, argv, i, dic)) return usage();
        } else if (a == "--units") {
            if (!option_value(argc, argv, i, unit_file)) return usage();
        } else if (a == "--learning") {
            // The value is fetched into learning before the comparisons look at it, so a wrong
            // word is refused here and the loop over the modes can rely on one of the three.
            if (!option_value(argc, argv, i, learning) ||
                (learning != "on" && learning != "off" && learning != "both"))
                return usage();
        } else if (a == "--misses") {
            if (!option_value(argc, argv, i, misses)) return usage();
        } else if (a == "--header") {
            header = true;
        } else {
            return usage();
        }
    }
    // Names for what the loop gathered; name alone is a copy that may change, as it still takes
    // its default below.
    const std::string &corpus = shared.corpus, &part = shared.part, &text = shared.text;
    const UnitKind unit_kind = shared.unit_kind;
    const long limit = shared.limit;
    const bool verbose = shared.verbose;
    std::string name = shared.name;
    // Each source given adds 1, and just one is accepted: --corpus with --text makes 2, none makes
    // 0. An empty value counts as not given.
    int sources = !corpus.empty() + !text.empty() + !unit_file.empty();
    if (dic.empty() || sources != 1) return usage();
    if (name.empty()) name = dic;

    std::string error;
    std::vector<Unit> units;
    UnitCounts counts;
    bool ok;
    // A unit list brings its own words and readings, so it skips the sentences and mecab;
    // unit_kind then only chooses the wording of the summary.
    if (!unit_file.empty()) {
        ok = read_unit_list(unit_file, units, counts, error);
    } else {
        std::vector<std::string> sentences;
        // With the unit list ruled out and one source certain, an empty corpus means that text is
        // set.
        ok = corpus.empty() ? read_text_sentences(text, sentences, error)
                            : read_corpus_sentences(corpus, part, sentences, error);
        if (ok) {
            std::fprintf(stderr, "miv-measure: %zu sentences\n", sentences.size());
            ok = mecab_units(sentences, unit_kind, units, counts, error);
        }
    }
    if (!ok) {
        std::fprintf(stderr, "miv-measure: %s\n", error.c_str());
        return 1;
    }
    // Cut before the modes run, so both measure the same words. A negative limit keeps them all, 0
    // keeps none. The counts printed next are not cut: with 500 units and --limit 100, counts
    // still describes the whole text.
    if (limit >= 0 && static_cast<long>(units.size()) > limit) units.resize(static_cast<size_t>(limit));
    std::fprintf(stderr,
                 "miv-measure: %ld %s: %ld %s measured, %ld with a reading the composer "
                 "cannot make, %ld outside JIS X 0208%s\n",
                 counts.tokens, unit_kind_tokens(unit_kind), counts.units, unit_kind_plural(unit_kind),
                 counts.untypable, counts.not_jis, limit >= 0 ? " (limited)" : "");

    if (header) std::fputs(figures_header().c_str(), stdout);
    for (bool learn : {false, true}) {
        // Off runs before on. With --learning on, the pass for false is skipped (false is not
        // true) and the one for true runs; both skips neither.
        if (learning != "both" && learn != (learning == "on")) continue;
        MeasureOptions options;
        options.learning = learn;
        options.verbose = verbose;
        // The suffix keeps the second mode from using the file of the first; it is added even when
        // one mode is asked for.
        if (!misses.empty()) options.misses = misses + (learn ? ".on" : ".off");
        // New for each mode, so the sums of one row never run into the next.
        Figures figures;
        auto started = std::chrono::steady_clock::now();
        // A failure in the second mode still leaves the first row printed, but the exit status is
        // 1.
        if (!measure_units(dic, units, options, figures, error)) {
            std::fprintf(stderr, "miv-measure: %s\n", error.c_str());
            return 1;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Only a warning: the row is printed all the same.
        if (figures.mistyped > 0)
            std::fprintf(stderr, "miv-measure: %ld words did not compose to their reading\n",
                         figures.mistyped);
        std::fprintf(stderr, "miv-measure: %s, learning %s: %.1f s, %ld words reached by Left first\n",
                     name.c_str(), learn ? "on" : "off", seconds, figures.left_used);
        // The first argument fills two cells, the dictionary's name and the mode, as in "fixture |
        // off".
        std::fputs(figures_row(name + " | " + (learn ? "on" : "off"), figures).c_str(), stdout);
        // Sends the finished row out before the next mode, which may run long or fail.
        std::fflush(stdout);
    }
    return 0;
}
