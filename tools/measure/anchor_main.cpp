// miv-measure-anchor: the same words and phrases that miv-measure types into
// the editor, given to a real input method of Debian instead: Anthy through
// its agent program (anthy-agent), libkkc through its decoder (kkc) or Mozc
// through its Emacs helper (mozc_emacs_helper). Prints one Markdown table
// row: coverage and first candidate.
#include <dirent.h>
#include <grp.h>
#include <iconv.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/measure/units.h"

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: miv-measure-anchor --engine anthy|kkc|mozc (--corpus LIST [--part PART] | --text FILE)\n"
        "                          [--unit word|phrase|inflected] [--name NAME] [--limit N] [--verbose]\n"
        "Gives each word (or phrase) of the text to Anthy (anthy-agent, package anthy),\n"
        "libkkc (kkc decoder, packages libkkc-utils and libkkc-data) or Mozc\n"
        "(mozc_emacs_helper, packages emacs-mozc-bin and mozc-server) and prints one\n"
        "Markdown table row: how many it can give at all, and how many come first.\n");
    return 2;
}

struct AnchorFigures {
    long units = 0;
    long reached = 0;
    long first = 0;
    long mistyped = 0;
};

// Counts one unit's outcome and, when asked, says it on standard error: the
// word, what the input method showed first, and how far it got.
void tally(AnchorFigures& f, const Unit& u, bool first, bool reached, const std::string& shown,
           bool verbose) {
    f.first += first;
    f.reached += reached;
    if (verbose)
        std::fprintf(stderr, "%s\t%s\t%s\n", u.surface.c_str(), shown.c_str(),
                     first     ? "first"
                     : reached ? "reached"
                               : "missed");
}

std::string euc_to_utf8(const std::string& euc) {
    static iconv_t cd = iconv_open("UTF-8", "EUC-JP");
    std::string out(euc.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(euc.data());
    size_t in_left = euc.size();
    char* o = &out[0];
    size_t out_left = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &in_left, &o, &out_left) == static_cast<size_t>(-1)) return "";
    out.resize(out.size() - out_left);
    return out;
}

// A child program whose standard input and output are pipes of ours.
class Child {
public:
    // uid and gid, when not -1, are taken on by the child before it runs
    // the program (Mozc's server refuses to run as root).
    bool start(const std::vector<std::string>& argv, const std::string& home, uid_t uid = -1,
               gid_t gid = -1) {
        int to[2], from[2];
        if (pipe(to) != 0 || pipe(from) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to[0], 0);
            dup2(from[1], 1);
            close(to[1]);
            close(from[0]);
            if (gid != static_cast<gid_t>(-1) && (setgroups(0, nullptr) != 0 || setgid(gid) != 0)) _exit(126);
            if (uid != static_cast<uid_t>(-1) && setuid(uid) != 0) _exit(126);
            if (!home.empty()) setenv("HOME", home.c_str(), 1);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(to[0]);
        close(from[1]);
        if (pid_ < 0) return false;
        in_ = fdopen(to[1], "w");
        out_ = fdopen(from[0], "r");
        return in_ != nullptr && out_ != nullptr;
    }
    // Sends one line and reads one line of answer (without its CR LF).
    bool ask(const std::string& line, std::string& answer) {
        std::fputs(line.c_str(), in_);
        std::fputc('\n', in_);
        std::fflush(in_);
        return read(answer);
    }
    // Reads one line (without its CR LF).
    bool read(std::string& answer) {
        char* buf = nullptr;
        size_t cap = 0;
        ssize_t n = getline(&buf, &cap, out_);
        if (n <= 0) {
            std::free(buf);
            return false;
        }
        answer.assign(buf, static_cast<size_t>(n));
        std::free(buf);
        while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
        return true;
    }
    int finish() {
        if (in_ != nullptr) std::fclose(in_);
        if (out_ != nullptr) std::fclose(out_);
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        return status;
    }

private:
    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

// The quoted strings of an anthy-agent answer, in order, with the two
// numbers after each (candidate number, number of candidates).
struct AgentSegment {
    std::string text;
    int candidate = -1;
    int candidates = 0;
};
std::vector<AgentSegment> agent_segments(const std::string& answer) {
    std::vector<AgentSegment> out;
    for (size_t i = 0; i < answer.size(); ++i) {
        if (answer[i] != '"') continue;
        AgentSegment s;
        for (++i; i < answer.size() && answer[i] != '"'; ++i) {
            if (answer[i] == '\\' && i + 1 < answer.size()) ++i;
            s.text += answer[i];
        }
        std::sscanf(answer.c_str() + i + 1, " %d %d", &s.candidate, &s.candidates);
        s.text = euc_to_utf8(s.text);
        out.push_back(s);
    }
    return out;
}

// The keys Anthy's own romaji table turns into the reading: the editor's
// keys, with a final n doubled and a final small tu as ltu (Anthy shows
// a lone n or t as a letter).
std::string agent_keys(const Unit& u) {
    std::string keys = u.romaji;
    if (u.pending == "n") keys += "n";
    if (u.pending == "t" && keys.size() >= 2) keys = keys.substr(0, keys.size() - 2) + "ltu";
    return keys;
}

// Anthy: the keys, then Space. First: the first candidates of Anthy's
// segments make the unit. Reached: that, or the whole reading made one
// segment (Shift+Right until one is left) offers the unit among its
// candidates. Esc leaves each conversion; with --anonymous Anthy keeps no
// history, so nothing is learnt.
bool measure_anthy(const std::vector<Unit>& units, bool verbose, AnchorFigures& f, std::string& error) {
    char home[] = "/tmp/miv-anchor-home-XXXXXX";
    if (mkdtemp(home) == nullptr) {
        error = "cannot make a scratch home";
        return false;
    }
    Child agent;
    if (!agent.start({"anthy-agent", "--anonymous"}, home)) {
        error = "cannot start anthy-agent (install the package anthy)";
        return false;
    }
    std::string answer;
    for (const Unit& u : units) {
        ++f.units;
        if (!agent.ask(agent_keys(u), answer)) {
            error = "anthy-agent ended";
            return false;
        }
        std::vector<AgentSegment> shown = agent_segments(answer);
        if (shown.size() != 1 || shown[0].text != u.reading) {
            ++f.mistyped;
            if (verbose) std::fprintf(stderr, "mistyped %s: %s\n", u.reading.c_str(), answer.c_str());
        } else {
            agent.ask("(space)", answer);
            std::vector<AgentSegment> segments = agent_segments(answer);
            std::string joined;
            for (const auto& s : segments) joined += s.text;
            bool first = joined == u.surface, reached = first;
            for (int i = 0; !reached && segments.size() > 1 && i < 40; ++i) {
                agent.ask("(shift right)", answer);
                segments = agent_segments(answer);
            }
            if (!reached && segments.size() == 1) {
                for (int c = 0; !reached && c < segments[0].candidates; ++c) {
                    agent.ask(" GET_CANDIDATE " + std::to_string(c), answer);
                    std::vector<AgentSegment> candidate = agent_segments(answer);
                    reached = !candidate.empty() && candidate[0].text == u.surface;
                }
            }
            tally(f, u, first, reached, joined, verbose);
        }
        for (int i = 0; i < 4; ++i) {
            agent.ask("(esc)", answer);
            if (answer == "(1)") break;
        }
    }
    agent.finish();
    std::string cleanup = "rm -rf '" + std::string(home) + "'";
    if (std::system(cleanup.c_str()) != 0)
        std::fprintf(stderr, "miv-measure-anchor: could not remove %s\n", home);
    return true;
}

// The surfaces of one path of a kkc decoder answer: "0: <今日/きょう><は/は>".
std::string kkc_path(const std::string& line) {
    std::string out;
    size_t colon = line.find(": ");
    for (size_t i = colon == std::string::npos ? 0 : colon + 2; i < line.size(); ++i) {
        if (line[i] != '<') continue;
        size_t slash = line.find('/', i);
        if (slash == std::string::npos) break;
        out += line.substr(i + 1, slash - i - 1);
        i = line.find('>', slash);
        if (i == std::string::npos) break;
    }
    return out;
}

// libkkc: each reading goes to "kkc decoder" twice. First: its best path
// for the whole reading makes the unit. Reached: one of its 50 best paths
// with a segment boundary after the word (for a word: the whole reading as
// one segment) makes the unit, as when the user moves the boundary there
// and picks each segment's candidate. The decoder has no history.
bool measure_kkc(const std::vector<Unit>& units, bool verbose, AnchorFigures& f, std::string& error) {
    constexpr int PATHS = 50;
    char temp[] = "/tmp/miv-anchor-kkc-XXXXXX";
    int fd = mkstemp(temp);
    if (fd < 0) {
        error = "cannot make a temporary file";
        return false;
    }
    FILE* in = fdopen(fd, "w");
    for (const Unit& u : units) {
        int word = utf8_chars(u.reading) - u.tail_kana;
        std::fprintf(in, "%s 1\n%s %d %d\n", u.reading.c_str(), u.reading.c_str(), PATHS, word);
    }
    std::fclose(in);
    std::string command = "kkc decoder < '" + std::string(temp) + "' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) {
        std::remove(temp);
        error = "cannot start kkc (install libkkc-utils and libkkc-data)";
        return false;
    }
    // Answers are separated by the prompt ">> ".
    std::vector<std::vector<std::string>> answers;
    char* buf = nullptr;
    size_t cap = 0;
    for (ssize_t n; (n = getline(&buf, &cap, out)) > 0;) {
        std::string line(buf, static_cast<size_t>(n));
        while (!line.empty() && line.back() == '\n') line.pop_back();
        while (line.compare(0, 3, ">> ") == 0) {
            answers.emplace_back();
            line = line.substr(3);
        }
        if (!answers.empty() && !line.empty()) answers.back().push_back(line);
    }
    std::free(buf);
    int status = pclose(out);
    std::remove(temp);
    if (status != 0 || answers.size() < 2 * units.size()) {
        error = "kkc decoder failed (install libkkc-utils and libkkc-data)";
        return false;
    }
    for (size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        ++f.units;
        const auto& best = answers[2 * i];
        const auto& paths = answers[2 * i + 1];
        bool first = !best.empty() && kkc_path(best[0]) == u.surface, reached = first;
        for (const auto& p : paths) reached = reached || kkc_path(p) == u.surface;
        tally(f, u, first, reached, best.empty() ? "" : kkc_path(best[0]), verbose);
    }
    return true;
}

// The strings of the fields named field ("(value . \"") inside the list
// that opens at the first occurrence of start in a Mozc answer, in order.
std::vector<std::string> mozc_strings(const std::string& answer, const std::string& start,
                                      const std::string& field) {
    std::vector<std::string> out;
    size_t open = answer.find(start);
    if (open == std::string::npos) return out;
    // The end of the list: its closing parenthesis, outside strings.
    size_t end = open + 1;
    for (int depth = 1; end < answer.size() && depth > 0; ++end) {
        char c = answer[end];
        if (c == '"') {
            for (++end; end < answer.size() && answer[end] != '"'; ++end)
                if (answer[end] == '\\') ++end;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        }
    }
    std::string block = answer.substr(open, end - open);
    for (size_t at = block.find(field); at != std::string::npos; at = block.find(field, at)) {
        std::string text;
        for (at += field.size(); at < block.size() && block[at] != '"'; ++at) {
            if (block[at] == '\\' && at + 1 < block.size()) ++at;
            text += block[at];
        }
        out.push_back(text);
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}

// Ends the Mozc servers that a helper started for HOME: the processes
// named mozc_server whose environment holds it.
void end_mozc_servers(const std::string& home) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return;
    const std::string wanted = "HOME=" + home;
    for (dirent* d; (d = readdir(proc)) != nullptr;) {
        pid_t pid = std::atoi(d->d_name);
        if (pid <= 0) continue;
        std::ifstream comm("/proc/" + std::string(d->d_name) + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name != "mozc_server") continue;
        std::ifstream env("/proc/" + std::string(d->d_name) + "/environ", std::ios::binary);
        bool ours = false;
        for (std::string var; std::getline(env, var, '\0');) ours = ours || var == wanted;
        if (ours) kill(pid, SIGTERM);
    }
    closedir(proc);
}

// Mozc: mozc_emacs_helper (package emacs-mozc-bin) with its server
// (mozc-server), run as the user nobody with a scratch HOME when we are root.
// A fresh session per unit, never committed, so Mozc learns nothing. The
// keys as for Anthy, then Space. First: the segments Mozc shows make the
// unit. Reached: that, or with the whole reading made one segment
// (Shift+Right until one is left), the unit is among its candidates.
bool measure_mozc(const std::vector<Unit>& units, bool verbose, AnchorFigures& f, std::string& error) {
    char home[] = "/tmp/miv-anchor-mozc-XXXXXX";
    if (mkdtemp(home) == nullptr) {
        error = "cannot make a scratch home";
        return false;
    }
    std::string config = std::string(home) + "/.config";
    mkdir(config.c_str(), 0755);
    uid_t uid = -1;
    gid_t gid = -1;
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) {
            error = "Mozc's server does not run as root, and there is no user nobody to run it as";
            return false;
        }
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        if (chown(home, uid, gid) != 0 || chown(config.c_str(), uid, gid) != 0) {
            error = "cannot give the scratch home to the user nobody";
            return false;
        }
    }
    Child helper;
    std::string answer;
    if (!helper.start({"mozc_emacs_helper"}, home, uid, gid) || !helper.read(answer)) {
        error = "cannot start mozc_emacs_helper (install emacs-mozc-bin and mozc-server)";
        return false;
    }
    long event = 0;
    auto send = [&](const std::string& command) {
        return helper.ask("(" + std::to_string(++event) + " " + command + ")", answer);
    };
    bool ok = true;
    for (const Unit& u : units) {
        ++f.units;
        if (!send("CreateSession")) {
            ok = false;
            break;
        }
        size_t id_at = answer.find("(emacs-session-id . ");
        std::string session = id_at == std::string::npos ? "" : answer.substr(id_at + 20);
        session = session.substr(0, session.find(')'));
        if (session.empty()) {
            ok = false;
            break;
        }
        for (char c : agent_keys(u)) send("SendKey " + session + " " + std::to_string(static_cast<int>(c)));
        if (joined(mozc_strings(answer, "(preedit . ", "(value . \"")) != u.reading) {
            ++f.mistyped;
            if (verbose) std::fprintf(stderr, "mistyped %s: %s\n", u.reading.c_str(), answer.c_str());
        } else {
            send("SendKey " + session + " space");
            std::vector<std::string> segments = mozc_strings(answer, "(preedit . ", "(value . \"");
            std::string shown = joined(segments);
            bool first = shown == u.surface, reached = first;
            for (int i = 0; !reached && segments.size() > 1 && i < 40; ++i) {
                send("SendKey " + session + " right shift");
                segments = mozc_strings(answer, "(preedit . ", "(value . \"");
            }
            if (!reached && segments.size() == 1) {
                for (const auto& c : mozc_strings(answer, "(all-candidate-words . ", "(value . \""))
                    reached = reached || c == u.surface;
            }
            tally(f, u, first, reached, shown, verbose);
        }
        send("DeleteSession " + session);
    }
    if (!ok) error = "mozc_emacs_helper ended or did not answer";
    helper.finish();
    end_mozc_servers(home);
    std::string cleanup = "rm -rf '" + std::string(home) + "'";
    if (std::system(cleanup.c_str()) != 0)
        std::fprintf(stderr, "miv-measure-anchor: could not remove %s\n", home);
    return ok;
}

std::string pct(long a, long b) {
    char s[32];
    std::snprintf(s, sizeof s, "%.1f%%", b > 0 ? 100.0 * a / b : 0.0);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::string engine;
    SharedOptions shared;
    for (int i = 1; i < argc; ++i) {
        int taken = take_shared_option(argc, argv, i, shared);
        if (taken < 0) return usage();
        if (taken > 0) continue;
        std::string a = argv[i];
        if (a == "--engine") {
            if (!option_value(argc, argv, i, engine) ||
                (engine != "anthy" && engine != "kkc" && engine != "mozc"))
                return usage();
        } else {
            return usage();
        }
    }
    const std::string &corpus = shared.corpus, &part = shared.part, &text = shared.text;
    const UnitKind unit_kind = shared.unit_kind;
    const long limit = shared.limit;
    const bool verbose = shared.verbose;
    std::string name = shared.name;
    if (engine.empty() || corpus.empty() == text.empty()) return usage();
    if (name.empty()) name = engine;

    std::string error;
    std::vector<std::string> sentences;
    std::vector<Unit> units;
    UnitCounts counts;
    bool ok = corpus.empty() ? read_text_sentences(text, sentences, error)
                             : read_corpus_sentences(corpus, part, sentences, error);
    if (ok) ok = mecab_units(sentences, unit_kind, units, counts, error);
    if (!ok) {
        std::fprintf(stderr, "miv-measure-anchor: %s\n", error.c_str());
        return 1;
    }
    if (limit >= 0 && static_cast<long>(units.size()) > limit) units.resize(static_cast<size_t>(limit));
    AnchorFigures f;
    ok = engine == "anthy"  ? measure_anthy(units, verbose, f, error)
         : engine == "mozc" ? measure_mozc(units, verbose, f, error)
                            : measure_kkc(units, verbose, f, error);
    if (!ok) {
        std::fprintf(stderr, "miv-measure-anchor: %s\n", error.c_str());
        return 1;
    }
    if (f.mistyped > 0)
        std::fprintf(stderr, "miv-measure-anchor: %s: %ld %s did not compose to their reading\n",
                     name.c_str(), f.mistyped, unit_kind_plural(unit_kind));
    std::printf("| %s | %ld | %s | %s |\n", name.c_str(), f.units, pct(f.reached, f.units).c_str(),
                pct(f.first, f.units).c_str());
    return 0;
}
