// The user's own copy of the dictionary, which learning writes: made from the
// installed (or built) dictionary, and made again from a new one without
// losing the order learning gave its lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/private/descriptors.h"
#include "platform/private/host_paths.h"

namespace {

// The dictionary as made, kept beside the user's copy: what the copy's
// lines held before learning reordered them.
constexpr const char* AS_MADE = "/jisyo.dic.made";

// The bytes read at a time from the dictionaries.
constexpr size_t PIECE = 16384;

// The bytes of a descriptor from where it stands to its end, appended to
// bytes a piece at a time; false on a read error.
bool read_to_end(int fd, std::string& bytes) {
    char piece[PIECE];
    for (;;) {
        ssize_t n = retrying([&] { return read(fd, piece, sizeof piece); });
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(piece, static_cast<size_t>(n));
    }
}

bool read_whole(const std::string& path, std::string& bytes) {
    bytes.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = read_to_end(fd, bytes);
    close(fd);
    return ok;
}

// Up to length bytes, fewer only at the end of the file; -1 on a read error.
ssize_t read_piece(int fd, char* buffer, size_t length) {
    size_t got = 0;
    while (got < length) {
        ssize_t n = retrying([&] { return read(fd, buffer + got, length - got); });
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Whether two files hold the same bytes, compared a piece at a time: the
// dictionary is checked at every start, and holding it twice to do so cost
// more than the rest of the start.
bool same_contents(const std::string& a, const std::string& b) {
    int fd_a = open(a.c_str(), O_RDONLY | O_CLOEXEC);
    int fd_b = fd_a < 0 ? -1 : open(b.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = fd_b >= 0;
    char piece_a[PIECE], piece_b[PIECE];
    while (same) {
        ssize_t n_a = read_piece(fd_a, piece_a, PIECE);
        ssize_t n_b = read_piece(fd_b, piece_b, PIECE);
        same = n_a >= 0 && n_a == n_b && std::memcmp(piece_a, piece_b, static_cast<size_t>(n_a)) == 0;
        if (n_a < static_cast<ssize_t>(PIECE)) break;
    }
    if (fd_a >= 0) close(fd_a);
    if (fd_b >= 0) close(fd_b);
    return same;
}

// Written beside path and renamed over it, so that path holds the old bytes
// or the new ones.
bool write_whole(const std::string& path, const std::string& bytes) {
    std::string partial = path + ".partial";
    FILE* out = std::fopen(partial.c_str(), "wb");
    bool ok = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out != nullptr && (std::fflush(out) != 0 || fsync(fileno(out)) != 0)) ok = false;
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    if (ok) ok = std::rename(partial.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(partial.c_str());
    return ok;
}

struct Line {
    std::string reading;
    std::vector<std::string> candidates;
    std::string end;  // what follows the last "/" (the CR LF)
};

// A line "reading /c1/c2/.../" and its line end; false for anything else.
bool parse_line(const std::string& text, Line& line) {
    size_t space = text.find(' ');
    size_t last = text.rfind('/');
    if (space == std::string::npos || space + 1 >= text.size() || text[space + 1] != '/' || last <= space + 1)
        return false;
    line.reading = text.substr(0, space);
    line.candidates.clear();
    for (size_t at = space + 2; at <= last;) {
        size_t slash = text.find('/', at);
        line.candidates.push_back(text.substr(at, slash - at));
        at = slash + 1;
    }
    line.end = text.substr(last + 1);
    return true;
}

std::string join(const Line& line) {
    std::string text = line.reading + " /";
    for (const std::string& c : line.candidates) text += c + "/";
    return text + line.end;
}

std::vector<std::string> split_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size();) {
        size_t lf = bytes.find('\n', at);
        size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
        lines.push_back(bytes.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Each parsed line by its reading and which line of that reading it is.
std::map<std::pair<std::string, int>, Line> lines_by_reading(const std::string& bytes) {
    std::map<std::pair<std::string, int>, Line> lines;
    std::map<std::string, int> seen;
    for (const std::string& text : split_lines(bytes)) {
        Line line;
        if (parse_line(text, line)) lines[{line.reading, seen[line.reading]++}] = line;
    }
    return lines;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    for (const std::string& s : list)
        if (s == item) return true;
    return false;
}

// Learning moves a chosen candidate to the front, so a learned line is the
// candidates chosen, latest first, then the rest in the order as made. The
// chosen ones are the shortest front after which the line reads as made.
std::vector<std::string> chosen_candidates(const Line& learned, const Line& made) {
    for (size_t k = 0; k <= learned.candidates.size(); ++k) {
        std::vector<std::string> front(learned.candidates.begin(), learned.candidates.begin() + k);
        std::vector<std::string> rest;
        for (const std::string& c : made.candidates)
            if (!contains(front, c) && contains(learned.candidates, c)) rest.push_back(c);
        if (std::vector<std::string>(learned.candidates.begin() + k, learned.candidates.end()) == rest)
            return front;
    }
    return learned.candidates;
}

}  // namespace

// The new dictionary with the order learning gave the old copy put back on
// every line whose reading it still has: the candidates chosen come first,
// latest first, where the new line has them; the line keeps its length.
std::string with_learned_order(const std::string& fresh, const std::string& learned,
                               const std::string& made) {
    auto learned_lines = lines_by_reading(learned);
    auto made_lines = lines_by_reading(made);
    std::string merged;
    std::map<std::string, int> seen;
    for (const std::string& text : split_lines(fresh)) {
        Line line;
        if (!parse_line(text, line)) {
            merged += text;
            continue;
        }
        std::pair<std::string, int> key{line.reading, seen[line.reading]++};
        auto old = learned_lines.find(key);
        if (old == learned_lines.end()) {
            merged += text;
            continue;
        }
        auto as_made = made_lines.find(key);
        std::vector<std::string> chosen =
            chosen_candidates(old->second, as_made != made_lines.end() ? as_made->second : line);
        std::vector<std::string> order;
        for (const std::string& c : chosen)
            if (contains(line.candidates, c)) order.push_back(c);
        for (const std::string& c : line.candidates)
            if (!contains(order, c)) order.push_back(c);
        line.candidates = order;
        merged += join(line);
    }
    return merged;
}

bool refresh_user_dictionary(const std::string& source_dir, const std::string& user_dir) {
    std::string fresh, fresh_index;
    std::string dic = user_dir + "/jisyo.dic", idx = user_dir + "/jisyo.idx";
    std::string index, made, learned;
    bool have_index = read_whole(idx, index);
    // The common case, the copy made from this very dictionary, without holding either.
    if (have_index && read_whole(source_dir + "/jisyo.idx", fresh_index) && index == fresh_index &&
        same_contents(user_dir + AS_MADE, source_dir + "/jisyo.dic") && access(dic.c_str(), F_OK) == 0)
        return true;
    // Nothing to copy: the user's copy, if any, is all there is.
    if (!read_whole(source_dir + "/jisyo.dic", fresh) || !read_whole(source_dir + "/jisyo.idx", fresh_index))
        return true;
    bool have_made = read_whole(user_dir + AS_MADE, made);
    bool have_copy = have_index && read_whole(dic, learned);
    // A copy made without the dictionary as made beside it is taken for the
    // same dictionary where it has the same index and length.
    if (have_copy && !have_made && index == fresh_index && learned.size() == fresh.size())
        return write_whole(user_dir + AS_MADE, fresh);
    make_parent_directories(dic);
    std::string merged = have_copy ? with_learned_order(fresh, learned, have_made ? made : fresh) : fresh;
    // The old copy stays beside the new one until the next new dictionary.
    if (have_copy && !write_whole(dic + ".old", learned)) return false;
    return write_whole(dic, merged) && write_whole(idx, fresh_index) &&
           write_whole(user_dir + AS_MADE, fresh);
}
