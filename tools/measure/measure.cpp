#include "tools/measure/measure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "input/input.h"
#include "shell/shell.h"
#include "tests/fixtures.h"
#include "text/text.h"
#include "tools/measure/session.h"

namespace {

const std::string CARET = "\xEF\xBC\xBF";  // ＿ after the composition and conversion lines

bool copy_file(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out) return false;
    out << in.rdbuf();
    return static_cast<bool>(out);
}

class Walker {
public:
    explicit Walker(const MeasureOptions& options) : options_(options) {}

    UnitResult convert(const Unit& u) {
        UnitResult result;
        target_ = u.surface + CARET;
        kana_ = u.reading + CARET;
        press_text(u.romaji);
        if (status_row_utf8() != composing_text(u) + CARET) {
            result.mistyped = true;
            if (options_.verbose)
                std::fprintf(stderr, "mistyped %s as %s: shows %s\n", u.reading.c_str(), u.romaji.c_str(),
                             status_row_utf8().c_str());
            drop();
            return result;
        }
        int segments = composition.segment_count;
        // The opening Space and then Spaces only: this cycle holds every
        // candidate at every length, so what it misses is out of reach.
        int best = walk(false, MAX_WALK + 1);
        drop();
        if (best < 0) return result;
        int best_lefts = 0;
        // Left starts the cycle over one segment shorter; it can only win
        // when the Lefts cost less than what the Spaces took.
        for (int lefts = 1; lefts < segments && 1 + lefts < best; ++lefts) {
            press_text(u.romaji);
            press(KEY_SPACE);
            std::string before = status_row_utf8();
            bool moved = true;
            for (int i = 0; i < lefts; ++i) {
                press(KEY_LEFT);
                std::string now = status_row_utf8();
                if (now == before) moved = false;  // already at one segment
                before = now;
            }
            int rest = moved ? walk(true, best - 1 - lefts) : -1;
            drop();
            if (!moved) break;
            if (rest >= 0 && 1 + lefts + rest < best) {
                best = 1 + lefts + rest;
                best_lefts = lefts;
            }
        }
        result.reached = true;
        result.keys = best;
        result.lefts = best_lefts;
        if (options_.learning) accept(u, best, best_lefts);
        return result;
    }

private:
    // Spaces from the conversion's current line (with the opening Space first
    // when it is not open yet) until the word shows; the keys pressed, or -1
    // when the cycle came back to the kana or budget keys did not reach it.
    int walk(bool open, int budget) {
        int keys = 0;
        if (!open) {
            press(KEY_SPACE);
            keys = 1;
        }
        for (;;) {
            std::string line = status_row_utf8();
            if (line == target_) return keys;
            // Past the shortest reading the cycle shows the kana, then starts over.
            if (line == kana_ && (open || keys > 1)) return -1;
            if (keys >= budget) return -1;
            press(KEY_SPACE);
            ++keys;
        }
    }

    // Esc ends the conversion without inserting; a second Esc drops the kana.
    void drop() {
        for (int i = 0; i < 3 && !status_row_utf8().empty(); ++i) press(KEY_ESC);
    }

    // Takes the cheapest way again and accepts with Enter, so the dictionary
    // learns; then takes the word out of the document.
    void accept(const Unit& u, int keys, int lefts) {
        press_text(u.romaji);
        press(KEY_SPACE);
        for (int i = 0; i < lefts; ++i) press(KEY_LEFT);
        for (int i = 1 + lefts; i < keys; ++i) press(KEY_SPACE);
        if (status_row_utf8() != target_) {
            std::fprintf(stderr, "miv-measure: %s did not show again by the same keys\n", u.surface.c_str());
            drop();
            return;
        }
        press(KEY_ENTER);
        for (int i = 0; i < u.chars; ++i) press(KEY_BACKSPACE);
    }

    const MeasureOptions& options_;
    std::string target_;
    std::string kana_;
};

}  // namespace

bool measure_units(const std::string& dic_dir, const std::vector<Unit>& units, const MeasureOptions& options,
                   Figures& figures, std::string& error) {
    char temp[] = "/tmp/miv-measure-XXXXXX";
    if (mkdtemp(temp) == nullptr) {
        error = "cannot make a temporary directory";
        return false;
    }
    std::string dir = temp;
    mkdir((dir + "/dic").c_str(), 0755);
    mkdir((dir + "/font").c_str(), 0755);
    if (!copy_file(dic_dir + "/jisyo.dic", dir + "/dic/jisyo.dic") ||
        !copy_file(dic_dir + "/jisyo.idx", dir + "/dic/jisyo.idx")) {
        error = "cannot copy jisyo.dic and jisyo.idx from " + dic_dir;
        return false;
    }
    write_fixture_font(dir + "/font/font.16", 16);
    write_fixture_font(dir + "/font/font.14", 14);
    char cwd[4096];
    bool have_cwd = getcwd(cwd, sizeof cwd) != nullptr;
    bool ok = start_session(dir, "MEMO.TXT", error);
    if (ok) {
        std::ofstream misses;
        if (!options.misses.empty()) misses.open(options.misses, std::ios::trunc);
        Walker walker(options);
        for (const Unit& u : units) {
            UnitResult r = walker.convert(u);
            ++figures.units;
            if (r.mistyped) ++figures.mistyped;
            if (!r.reached) {
                if (misses.is_open() && !r.mistyped) misses << u.surface << '\t' << u.reading << '\n';
                continue;
            }
            ++figures.reached;
            figures.first += r.keys == 1;
            figures.within3 += r.keys <= 3;
            figures.left_used += r.lefts > 0;
            figures.conversion_keys += r.keys;
            figures.typed_keys += static_cast<long>(u.romaji.size()) + r.keys + 1;
            figures.output_chars += u.chars;
            if (options.verbose)
                std::fprintf(stderr, "%s\t%s\t%d keys (%d Left)\n", u.surface.c_str(), u.romaji.c_str(),
                             r.keys, r.lefts);
            if (!session_running()) {
                error = "the editor ended during the measurement";
                ok = false;
                break;
            }
            if (options.learning && text_buffer.text_length != 2) {
                error = "the document did not come back empty after " + u.surface;
                ok = false;
                break;
            }
        }
        finish_session();
    }
    if (have_cwd && chdir(cwd) != 0) {
    }
    std::string cleanup = "rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0)
        std::fprintf(stderr, "miv-measure: could not remove %s\n", dir.c_str());
    return ok;
}

std::string figures_header() {
    return "| dictionary | learning | units | coverage | first shown | within 3 keys | conversion keys per "
           "unit | "
           "keystrokes per character |\n"
           "|---|---|---:|---:|---:|---:|---:|---:|\n";
}

std::string figures_row(const std::string& name, const Figures& f) {
    auto pct = [](long a, long b) {
        char s[32];
        std::snprintf(s, sizeof s, "%.1f%%", b > 0 ? 100.0 * a / b : 0.0);
        return std::string(s);
    };
    auto ratio = [](long a, long b) {
        char s[32];
        std::snprintf(s, sizeof s, "%.2f", b > 0 ? static_cast<double>(a) / b : 0.0);
        return std::string(s);
    };
    std::ostringstream row;
    row << "| " << name << " | " << std::to_string(f.units) << " | " << pct(f.reached, f.units) << " | "
        << pct(f.first, f.units) << " | " << pct(f.within3, f.units) << " | "
        << ratio(f.conversion_keys, f.reached) << " | " << ratio(f.typed_keys, f.output_chars) << " |\n";
    return row.str();
}
