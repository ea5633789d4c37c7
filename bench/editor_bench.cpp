// Time and work of the editor's costly paths, measured on the running editor
// (in-process, headless): the time is the editor's own, from the moment it
// is handed a key to the moment it asks for the next one.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "display/display.h"
#include "input/input.h"
#include "platform/platform.h"
#include "text/text.h"
#include "tools/measure/session.h"

// ---- Allocations while the editor works -------------------------------------

namespace {
std::atomic<long> editor_allocations{0};
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
namespace {
void count_allocation() {
    if (editor_busy.load(std::memory_order_relaxed))
        editor_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace
// Every allocation goes through malloc, the C++ ones too; glibc's own entry
// points do the work.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* malloc(size_t size) {
    count_allocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    count_allocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    count_allocation();
    return __libc_realloc(p, size);
}
}
constexpr bool COUNTS_ALLOCATIONS = true;
#else
constexpr bool COUNTS_ALLOCATIONS = false;  // the sanitizer owns malloc
#endif

namespace {

constexpr int SKIPPED = 77;  // the exit status CTest takes for a skipped test

// ---- Documents and resources ------------------------------------------------

std::string work_dir;

void put(const std::string& name, const std::string& bytes) {
    std::ofstream(work_dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}

// Shift-JIS text of a line with kanji, kana and letters: 漢字かな混じり
const std::string MIXED = "\x8A\xBF\x8E\x9A\x82\xA9\x82\xC8\x8D\xAC\x82\xB6\x82\xE8";

void prepare_work_dir() {
    if (!work_dir.empty()) return;
    char t[] = "/tmp/miv-bench-XXXXXX";
    work_dir = mkdtemp(t);
    std::string bin = MIV_BINARY_DIR;
    std::string copy = "mkdir -p '" + work_dir + "/font' '" + work_dir + "/dic' && cp '" + bin +
                       "'/font/font.1? '" + work_dir + "/font/' && cp '" + bin + "'/dic/jisyo.* '" +
                       work_dir + "/dic/'";
    if (std::system(copy.c_str()) != 0) {
        std::fprintf(stderr, "miv-bench: the built font and dictionary are missing in %s\n", bin.c_str());
        std::exit(1);
    }
    // A full document of short lines, each its own: 841 lines of 19 bytes, 15,979 bytes.
    std::string full;
    for (int i = 0; i < 841; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", i % 1000);
        full += MIXED + number + "\r\n";
    }
    put("FULL.TXT", full);
    // 1,024 lines of two letters: 1,025 display lines with the empty last one.
    std::string lines;
    for (int i = 0; i < 1024; ++i) lines += "ab\r\n";
    put("LINES.TXT", lines);
    // An ordinary page of Japanese text.
    std::string page;
    for (int i = 0; i < 40; ++i) page += MIXED + MIXED + "\x81\x41text\x81\x42\r\n";
    put("PAGE.TXT", page);
}

struct Session {
    explicit Session(const char* document) {
        prepare_work_dir();
        std::string error;
        if (!start_session(work_dir, document, error)) {
            std::fprintf(stderr, "miv-bench: %s\n", error.c_str());
            // A key loop that is not in yet ends at once with status 0.
            std::exit(error.find("status 0") != std::string::npos ? SKIPPED : 1);
        }
    }
    ~Session() { finish_session(); }
};

// ---- One measured key ---------------------------------------------------------

struct Work {
    double ns = 0;
    long video_bytes = 0;  // bytes of video memory that differ afterwards
    long glyph_reads = 0;
    long dictionary_bytes = 0;
    long allocations = 0;
    long keys = 0;
};

uint8_t video_before[VIDEO_MEMORY_SIZE];

void measured(benchmark::State& state, Work& work, BiosKey key) {
    std::memcpy(video_before, video_memory(), VIDEO_MEMORY_SIZE);
    uint32_t glyphs = glyph_file_reads, dict = dictionary.dictionary_bytes_read;
    long allocations = editor_allocations;
    int64_t ns = press(key);
    state.SetIterationTime(static_cast<double>(ns) * 1e-9);
    work.ns += static_cast<double>(ns);
    const uint8_t* video = video_memory();
    for (int i = 0; i < VIDEO_MEMORY_SIZE; ++i) work.video_bytes += video[i] != video_before[i];
    work.glyph_reads += static_cast<long>(glyph_file_reads - glyphs);
    work.dictionary_bytes += static_cast<long>(dictionary.dictionary_bytes_read - dict);
    work.allocations += editor_allocations - allocations;
    ++work.keys;
}

void report(benchmark::State& state, const Work& work) {
    using benchmark::Counter;
    state.counters["video_bytes"] = Counter(static_cast<double>(work.video_bytes), Counter::kAvgIterations);
    state.counters["glyph_reads"] = Counter(static_cast<double>(work.glyph_reads), Counter::kAvgIterations);
    state.counters["dict_bytes"] =
        Counter(static_cast<double>(work.dictionary_bytes), Counter::kAvgIterations);
    if (COUNTS_ALLOCATIONS)
        state.counters["allocs"] = Counter(static_cast<double>(work.allocations), Counter::kAvgIterations);
}

void press_times(BiosKey key, int times) {
    for (int i = 0; i < times; ++i) press(key);
}

// ---- The benchmarks -------------------------------------------------------------

// A letter typed in the middle of a line of an ordinary page (kana input off).
void type_in_line(benchmark::State& state) {
    Session session("PAGE.TXT");
    press(KEY_F10);
    press_times(KEY_DOWN, 3);
    press_times(KEY_RIGHT, 8);
    Work work;
    for (auto _ : state) {
        measured(state, work, key_for_char('a'));
        press(KEY_BACKSPACE);
    }
    report(state, work);
}
BENCHMARK(type_in_line)->UseManualTime();

// Backspace in the middle of a line (the letter typed before it).
void backspace_in_line(benchmark::State& state) {
    Session session("PAGE.TXT");
    press(KEY_F10);
    press_times(KEY_DOWN, 3);
    press_times(KEY_RIGHT, 8);
    Work work;
    for (auto _ : state) {
        press(key_for_char('a'));
        measured(state, work, KEY_BACKSPACE);
    }
    report(state, work);
}
BENCHMARK(backspace_in_line)->UseManualTime();

// Enter at the top of a full document: every line after it is laid out again.
void enter_at_top_of_full_document(benchmark::State& state) {
    Session session("FULL.TXT");
    Work work;
    for (auto _ : state) {
        measured(state, work, KEY_ENTER);
        press(KEY_BACKSPACE);
    }
    report(state, work);
    state.counters["lines"] = line_table.line_count;
}
BENCHMARK(enter_at_top_of_full_document)->UseManualTime();

// Backspace joining the first two lines of the full document.
void backspace_joining_lines(benchmark::State& state) {
    Session session("FULL.TXT");
    press(KEY_DOWN);
    Work work;
    for (auto _ : state) {
        measured(state, work, KEY_BACKSPACE);
        press(KEY_ENTER);
    }
    report(state, work);
}
BENCHMARK(backspace_joining_lines)->UseManualTime();

// Ctrl+E from the top to the end of 1,025 display lines, each time after an
// edit at the top, so that every line after it is laid out again.
void ctrl_e_to_end(benchmark::State& state) {
    Session session("LINES.TXT");
    press(KEY_F10);
    Work work;
    for (auto _ : state) {
        press(key_for_char('a'));
        press(KEY_BACKSPACE);
        measured(state, work, ctrl_key('e'));
        press(ctrl_key('t'));
    }
    report(state, work);
    state.counters["lines"] = line_table.line_count;
}
BENCHMARK(ctrl_e_to_end)->UseManualTime();

// PgDn through the full document, back to the top at its end.
void page_down(benchmark::State& state) {
    Session session("FULL.TXT");
    Work work;
    for (auto _ : state) {
        if (cursor.cursor_line + screen.text_rows >= line_table.line_count) press(ctrl_key('t'));
        measured(state, work, KEY_PGDN);
    }
    report(state, work);
}
BENCHMARK(page_down)->UseManualTime();

// The Space that opens the conversion of かんじ, with the window holding
// another character's range first (cold) or already that of か (warm).
void conversion(benchmark::State& state, bool cold) {
    Session session("PAGE.TXT");
    press_text("kanzi");  // the first conversion loads the range either way
    press(KEY_SPACE);
    press_times(KEY_ESC, 2);
    Work work;
    for (auto _ : state) {
        if (cold) {
            press_text("toukyou");
            press(KEY_SPACE);
            press_times(KEY_ESC, 2);
        }
        press_text("kanzi");
        measured(state, work, KEY_SPACE);
        press_times(KEY_ESC, 2);
    }
    report(state, work);
}
BENCHMARK_CAPTURE(conversion, cold, true)->UseManualTime();
BENCHMARK_CAPTURE(conversion, warm, false)->UseManualTime();

// A full redraw of the seven text rows of a page of Japanese text.
void full_redraw(benchmark::State& state) {
    Session session("PAGE.TXT");
    Work work;
    for (auto _ : state) {
        // On a cleared screen: over the rows it drew the last time the
        // redraw would draw nothing, the rows already showing their lines.
        clear_screen();
        uint32_t glyphs = glyph_file_reads;
        long allocations = editor_allocations;
        editor_busy = true;
        auto t0 = std::chrono::steady_clock::now();
        redraw_rows(REDRAW_ALL);
        auto t1 = std::chrono::steady_clock::now();
        editor_busy = false;
        double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
        state.SetIterationTime(ns * 1e-9);
        work.ns += ns;
        work.glyph_reads += static_cast<long>(glyph_file_reads - glyphs);
        work.allocations += editor_allocations - allocations;
    }
    report(state, work);
}
BENCHMARK(full_redraw)->UseManualTime();

// Start-up to the first screen on a full document: font (the resident part
// in the memory builds), index, text buffer, loading and laying out the text.
void startup(benchmark::State& state) {
    prepare_work_dir();
    Work work;
    for (auto _ : state) {
        uint32_t glyphs = glyph_file_reads;
        long allocations = editor_allocations;
        {
            Session session("FULL.TXT");
            state.SetIterationTime(static_cast<double>(startup_nanoseconds()) * 1e-9);
            work.glyph_reads += static_cast<long>(glyph_file_reads - glyphs);
            work.allocations += editor_allocations - allocations;
        }
        reset_display();  // the next start loads its font again
    }
    report(state, work);
}
BENCHMARK(startup)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// With --tsv, one line per benchmark for tools/measure/perf-run: the name,
// the editor's time in microseconds and the work counters.
class TsvReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/manual_time"));
            double us = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) *
                        benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond);
            auto counter = [&run](const char* key) {
                auto it = run.counters.find(key);
                return it == run.counters.end() ? -1.0 : it->second.value;
            };
            std::printf("%s\t%.2f\t%.0f\t%.1f\t%.0f\t%.0f\n", name.c_str(), us, counter("video_bytes"),
                        counter("glyph_reads"), counter("dict_bytes"), counter("allocs"));
        }
        std::fflush(stdout);
    }
};

int main(int argc, char** argv) {
    bool tsv = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tsv") == 0)
            tsv = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("build", MIV_VARIANT);
    if (tsv) {
        TsvReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    if (!work_dir.empty()) std::system(("rm -rf '" + work_dir + "'").c_str());
    return 0;
}
