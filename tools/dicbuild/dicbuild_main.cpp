// miv-dicbuild: makes the editor's jisyo.dic and jisyo.idx from an SKK
// dictionary, keeping per first character what fits the editor's window,
// chosen by the word costs of mecab-ipadic and word counts in Japanese text.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>

#include "tools/dicbuild/dicbuild.h"

namespace {

// Gives back the exit status 2, so main can write return usage() and a script can tell a wrong
// command line from a build that failed, which exits with 1.
int usage() {
    std::fprintf(stderr,
                 "usage: miv-dicbuild [--skk SKK-JISYO] [--ipadic DIR] [--corpus LIST [--measure]]\n"
                 "                    [--withhold FILE] [--naive | --unlimited] [--verbose] OUTDIR\n"
                 "Writes OUTDIR/jisyo.dic and OUTDIR/jisyo.idx.\n"
                 "  --skk FILE     SKK dictionary, EUC-JP (/usr/share/skk/SKK-JISYO.L)\n"
                 "  --ipadic DIR   mecab-ipadic word lists, EUC-JP (/usr/share/mecab/dic/ipadic)\n"
                 "  --corpus LIST  count words with mecab in the \"train\" files of LIST\n"
                 "  --measure      report how the result serves the \"heldout\" files of LIST,\n"
                 "                 text the selection never sees\n"
                 "  --withhold FILE  words never shown first (lines of READING WORD, UTF-8)\n"
                 "  --naive        fill every range in byte order instead (for comparison)\n"
                 "  --unlimited    keep the whole source; ranges exceed the editor's window,\n"
                 "                 so the pair is for measurement only, not for the editor\n"
                 "  --verbose      one line per range\n");
    return 2;
}

// Writes through a temporary file, so an interrupted build leaves no half file.
bool write_file(const std::string& path, const std::string& bytes) {
    // The temporary file lies beside its target, so the rename stays within one folder and does
    // not have to cross file systems.
    std::string temp = path + ".tmp";
    {
        // Binary mode keeps the CR LF line ends and the index records byte for byte; truncating
        // clears what an interrupted run may have left under this name.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes may reach the disk only at the close, so the stream is closed here and
        // tested afterwards. Left to the destructor, a full disk would go unnoticed and a short
        // file would be renamed into place.
        out.close();
        if (!out) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// A Shift-JIS character as UTF-8 for the report (the terminal's encoding).
std::string shown(uint16_t sjis) {
    // Opened on the first call and kept until the program ends. A failed open is kept too, and
    // each call then gives "?".
    static iconv_t cd = iconv_open("UTF-8", "SHIFT_JIS");
    // The first byte is the high half of the code: か, 0x82A9, becomes 82 A9.
    char in_bytes[2] = {static_cast<char>(sjis >> 8), static_cast<char>(sjis & 0xFF)};
    char out_bytes[8];
    char* in = in_bytes;
    char* out = out_bytes;
    size_t in_left = 2, out_left = sizeof out_bytes;
    // The descriptor is tested first, so iconv is never called with the failed one.
    if (cd == reinterpret_cast<iconv_t>(-1) ||
        iconv(cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1))
        return "?";
    // iconv lowers out_left by what it wrote: か takes three bytes, so 8 - 5 = 3 are returned.
    return std::string(out_bytes, sizeof out_bytes - out_left);
}

}  // namespace

// Nothing is written until the selection is made and has passed the check; the figures and the
// held-out measurement come after the files. Exit status: 0 for success, 1 for a failed step, 2
// for a wrong command line.
int main(int argc, char** argv) {
    std::string skk = "/usr/share/skk/SKK-JISYO.L";
    std::string ipadic = "/usr/share/mecab/dic/ipadic";
    std::string out_dir;
    dicbuild::Selection selection = dicbuild::Selection::valued;
    bool verbose = false;
    bool measure = false;
    std::string corpus, withhold;
    // An option that needs a value matches only when another argument follows. As the last
    // argument it falls through to the final branch, since its dash keeps it from being taken as
    // the folder, and the usage text is shown.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--skk" && i + 1 < argc) {
            skk = argv[++i];
        } else if (a == "--ipadic" && i + 1 < argc) {
            ipadic = argv[++i];
        } else if (a == "--corpus" && i + 1 < argc) {
            corpus = argv[++i];
        } else if (a == "--withhold" && i + 1 < argc) {
            withhold = argv[++i];
        } else if (a == "--measure") {
            measure = true;
        } else if (a == "--naive") {
            // Both comparison options set the same variable, so the later one on the command line
            // decides.
            selection = dicbuild::Selection::naive;
        } else if (a == "--unlimited") {
            selection = dicbuild::Selection::unlimited;
        } else if (a == "--verbose") {
            verbose = true;
        } else if (!a.empty() && a[0] != '-' && out_dir.empty()) {
            // Only the first argument without a dash gets here. A second one, an empty one or an
            // unknown option ends in usage().
            out_dir = a;
        } else {
            return usage();
        }
    }
    // Measuring needs the corpus list because the held-out files are named in it.
    if (out_dir.empty() || (measure && corpus.empty())) return usage();

    // Shared by all the reading steps: the one that fails fills it, and main prints it and stops.
    std::string error;
    std::vector<dicbuild::SourceEntry> source;
    dicbuild::SourceCounts sc;
    if (!dicbuild::read_source(skk, &source, &sc, &error)) {
        std::fprintf(stderr, "miv-dicbuild: %s\n", error.c_str());
        return 1;
    }
    std::printf(
        "miv-dicbuild: %s: %d kana entries (%d okuri-ari), %d candidates; dropped %d ASCII, %d numeric,"
        " %d affix, %d other headwords; candidates: %d annotations cut, %d Lisp decoded, %d Lisp and"
        " %d non-JIS X 0208 dropped, %d empty, spaced or repeated dropped\n",
        skk.c_str(), sc.entries, sc.okuri_ari, sc.candidates, sc.ascii_headwords, sc.numeric_headwords,
        sc.affix_headwords, sc.other_headwords, sc.annotations_cut, sc.lisp_decoded, sc.lisp_dropped,
        sc.not_jis_dropped, sc.other_dropped);

    dicbuild::WordWeights weights;
    std::vector<dicbuild::IpadicRow> conjugated;
    int rows = 0;
    {
        // The converter is needed only for the ipadic rows, so the block ends its life with them.
        dicbuild::EucToSjis conv;
        // The comparison selections pass no vector, so conjugated stays empty for them and no
        // inflected words are made from it.
        if (!dicbuild::read_ipadic(ipadic, conv, &weights, &rows, &error,
                                   selection == dicbuild::Selection::valued ? &conjugated : nullptr)) {
            std::fprintf(stderr, "miv-dicbuild: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("miv-dicbuild: %s: %d rows give %zu (reading, word) pairs\n", ipadic.c_str(), rows,
                weights.size());
    if (selection == dicbuild::Selection::valued)
        std::printf(
            "miv-dicbuild: %s: %zu common conjugated forms of verbs and adjectives to make inflected"
            " words from\n",
            ipadic.c_str(), conjugated.size());

    // Without a corpus both stay empty, and candidates then have no counts to be reordered by.
    dicbuild::WordCounts counts, forms;
    // Filled by the training count and handed to the held-out count as lines to skip, so a
    // sentence found in both texts is not measured.
    std::unordered_set<std::string> train_lines;
    // Counting is skipped where nothing would use it. With --measure even the comparison
    // selections need it, for train_lines.
    if (!corpus.empty() && (selection == dicbuild::Selection::valued || measure)) {
        std::vector<std::string> files;
        std::vector<int> packages;
        dicbuild::CorpusFigures cf;
        std::printf(
            "miv-dicbuild: %s: counting the words of the training text with mecab, each package's"
            " counts balanced against the largest's ...\n",
            corpus.c_str());
        // Shows the message before the long count begins, even when stdout is a pipe or a file and
        // so fully buffered.
        std::fflush(stdout);
        // The order matters: the first call fills files and packages, one package number per file,
        // and the second reads both. The null argument means that no line is excluded.
        if (!dicbuild::read_corpus_list(corpus, "train", &files, &error, &packages) ||
            !dicbuild::count_corpus(files, nullptr, &counts, &cf, &train_lines, &error, &forms, &packages)) {
            std::fprintf(stderr, "miv-dicbuild: %s\n", error.c_str());
            return 1;
        }
        // The counts are already balanced here, while cf.tokens has each token once. With
        // 1,000,000 tokens in the largest package, one of 1,000 is scaled by 1000 to the power
        // 0.3, about 8, so this sum can be well above cf.tokens.
        long balanced = 0;
        for (const auto& c : counts) balanced += c.second;
        // The package count is the last file's number plus one, which relies on numbers from 0
        // that rise with the list: 0, 0, 1, 2 means 3 packages. The test for an empty vector must
        // stay, as back() needs an element.
        std::printf(
            "miv-dicbuild: %s: %d training files of %d packages, %d lines (%zu bytes): %ld tokens of %zu "
            "words,"
            " %ld after the balance\n",
            corpus.c_str(), cf.files, packages.empty() ? 0 : packages.back() + 1, cf.lines, cf.bytes,
            cf.tokens, counts.size(), balanced);
    }

    dicbuild::WithheldWords withheld;
    if (!withhold.empty()) {
        // An unreadable list stops the build, since going on would make a dictionary that may show
        // these words first.
        if (!dicbuild::read_withheld_words(withhold, &withheld, &error)) {
            std::fprintf(stderr, "miv-dicbuild: %s\n", error.c_str());
            return 1;
        }
        std::printf("miv-dicbuild: %s: %zu words never shown first\n", withhold.c_str(), withheld.size());
    }
    std::printf("miv-dicbuild: choosing what fits each range ...\n");
    std::fflush(stdout);
    dicbuild::BuildResult result =
        dicbuild::select_entries(source, weights, counts, selection, forms, withheld, conjugated);
    std::string dic, idx;
    dicbuild::write_dictionary(result, &dic, &idx);
    // The pair is checked in memory, before the output folder is touched. Only the unlimited
    // selection lifts the window limit, because its ranges are meant to exceed it.
    dicbuild::CheckResult check =
        dicbuild::check_dictionary(dic, idx, selection != dicbuild::Selection::unlimited);
    // The count is tested and not the list, which holds only the first problems found, 20 by
    // default.
    if (check.problem_count > 0) {
        for (const auto& p : check.problems) std::fprintf(stderr, "miv-dicbuild: %s\n", p.c_str());
        std::fprintf(stderr,
                     "miv-dicbuild: the dictionary made does not pass its own check; nothing written\n");
        return 1;
    }
    std::error_code ec;
    // With an error code given, a failure does not throw. It is not reported here: if the folder
    // is missing, write_file fails next and the message names the path.
    std::filesystem::create_directories(out_dir, ec);
    for (const char* name : {"jisyo.dic", "jisyo.idx"}) {
        std::string path = out_dir + "/" + name;
        // The character after the dot tells the two apart: name[6] is 'd' in jisyo.dic and 'i' in
        // jisyo.idx.
        if (!write_file(path, name[6] == 'd' ? dic : idx)) {
            std::fprintf(stderr, "miv-dicbuild: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
    }

    int entries = 0, source_entries = 0, cut = 0, whole = 0, trimmed = 0, okuri_ari = 0;
    uint32_t source_bytes = 0;
    // A range is whole only if every entry stayed and none lost candidates: 40 of 40 entries with
    // one trimmed counts as cut. The conditional yields the counter itself, so the addition goes
    // to whole or cut.
    for (const auto& r : result.ranges) {
        entries += r.entries;
        source_entries += r.source_entries;
        source_bytes += r.source_bytes;
        trimmed += r.trimmed;
        for (const auto& l : r.lines) okuri_ari += l.okuri_ari ? 1 : 0;
        (r.entries == r.source_entries && r.trimmed == 0 ? whole : cut) += 1;
    }
    // Indexed by the value of the enum, so the order must follow Selection.
    static const char* const names[] = {"valued", "naive", "unlimited"};
    std::printf(
        "miv-dicbuild: kept %d of %d entries (%d okuri-ari, %d with fewer candidates), %zu of %u bytes,"
        " %zu ranges (%d whole, %d cut%s), largest %u bytes [%s]\n",
        entries, source_entries, okuri_ari, trimmed, dic.size(), source_bytes, result.ranges.size(), whole,
        cut, result.dropped_ranges ? ", some first characters dropped" : "", check.largest_range,
        names[static_cast<int>(selection)]);
    if (result.hiding_dropped > 0)
        std::printf(
            "miv-dicbuild: left out %d rarely used entries whose reading is a common word and a"
            " particle (they would come before it)\n",
            result.hiding_dropped);
    // Printed even when the figure is 0, unlike the lines around it, but only if words were
    // counted.
    if (selection == dicbuild::Selection::valued && !counts.empty())
        std::printf(
            "miv-dicbuild: %d lines now begin with a word the training text shows instead of one it never"
            " does\n",
            result.attested_moved);
    if (result.conjugated_joined > 0)
        std::printf(
            "miv-dicbuild: %d inflected words made from ipadic's conjugated forms joined the lines that would"
            " hide them\n",
            result.conjugated_joined);
    if (result.withheld_moved > 0 || result.withheld_dropped > 0)
        std::printf(
            "miv-dicbuild: withheld words: %d lines no longer begin with one, %d entries of nothing else"
            " left out\n",
            result.withheld_moved, result.withheld_dropped);
    if (verbose) {
        for (const auto& r : result.ranges)
            std::printf("  %s %6d of %6d entries %6u of %7u bytes%s\n", shown(r.first_char).c_str(),
                        r.entries, r.source_entries, r.bytes, r.source_bytes, r.trimmed ? " (trimmed)" : "");
    } else {
        // The cut ranges, as character:kept/source entries, most crowded first.
        std::vector<const dicbuild::RangeResult*> crowded;
        // Ranges that only lost candidates are not listed, though the summary above counts them as
        // cut.
        for (const auto& r : result.ranges)
            if (r.entries < r.source_entries) crowded.push_back(&r);
        std::sort(crowded.begin(), crowded.end(),
                  [](auto* a, auto* b) { return a->source_bytes > b->source_bytes; });
        // Starts at the window size, which no range exceeds in a pair checked against that limit,
        // so the loop can only lower it.
        uint32_t least = dicbuild::WINDOW_SIZE;
        for (const auto* r : crowded) least = std::min(least, r->bytes);
        std::string line = "miv-dicbuild: cut ranges, " + std::to_string(least) + " to " +
                           std::to_string(check.largest_range) + " bytes each (kept/source entries):";
        // A range that kept 900 of 2,500 entries reads か900/2500.
        for (const auto* r : crowded)
            line += " " + shown(r->first_char) + std::to_string(r->entries) + "/" +
                    std::to_string(r->source_entries);
        if (!crowded.empty()) std::printf("%s\n", line.c_str());
    }
    // If the source has none of ipadic's pairs, weight_found is 0 and the share is given as 0.0
    // instead of dividing by it.
    std::printf(
        "miv-dicbuild: ipadic words in the source kept: %d of %d pairs (%.1f%% of their weight);"
        " of ipadic's %d / %d most used words with a kanji the source has %d / %d, kept %d / %d\n",
        result.pairs_kept, result.pairs_found,
        result.weight_found > 0 ? 100.0 * result.weight_kept / result.weight_found : 0.0,
        dicbuild::TOP_WORDS[0], dicbuild::TOP_WORDS[1], result.top_found[0], result.top_found[1],
        result.top_kept[0], result.top_kept[1]);
    // The new pair is already in place by now, so a failure from here on returns 1 but leaves the
    // files written.
    if (measure) {
        std::vector<std::string> files;
        dicbuild::CorpusFigures hf;
        dicbuild::WordCounts heldout;
        if (!dicbuild::read_corpus_list(corpus, "heldout", &files, &error)) {
            std::fprintf(stderr, "miv-dicbuild: %s\n", error.c_str());
            return 1;
        }
        // A pattern without files is already an error in read_corpus_list, so an empty list means
        // that no line names the held-out part.
        if (files.empty()) {
            std::fprintf(stderr, "miv-dicbuild: %s names no \"heldout\" files to measure on\n",
                         corpus.c_str());
            return 1;
        }
        // No packages are passed, so held-out tokens count as they are, without the balance used
        // for training.
        if (!dicbuild::count_corpus(files, &train_lines, &heldout, &hf, nullptr, &error)) {
            std::fprintf(stderr, "miv-dicbuild: %s\n", error.c_str());
            return 1;
        }
        dicbuild::Coverage c = dicbuild::measure_coverage(result, heldout);
        // With no tokens to measure, dividing by 1 gives 0.0% for both shares.
        double t = c.tokens > 0 ? static_cast<double>(c.tokens) : 1.0;
        std::printf(
            "miv-dicbuild: held-out text (%d files, %d lines): %ld tokens of words with a kanji;"
            " their line is there for %.1f%%, first candidate %.1f%%\n",
            hf.files, hf.lines, c.tokens, 100.0 * c.found / t, 100.0 * c.first / t);
    }
    return 0;
}
