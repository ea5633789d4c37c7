// The emergency copy's writer: which name it takes, where it goes when the
// document's directory cannot take it, and that it writes nothing for an
// unchanged document.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/private/emergency.h"
#include "test_support.h"

namespace {

constexpr uint16_t CAPACITY = 64;

// A held document: its bytes with the terminating CR LF, as the text store keeps them.
struct HeldText {
    uint8_t text[CAPACITY] = {};
    uint16_t length = 0;
    int16_t modified = 1;
    explicit HeldText(const std::string& content) {
        std::memcpy(text, content.data(), content.size());
        std::memcpy(text + content.size(), "\r\n", 2);
        length = static_cast<uint16_t>(content.size() + 2);
    }
};

// What the copy's closing line says, taken from standard error.
std::string reported_line() {
    TempDir dir;
    std::string path = dir / "stderr";
    int saved = dup(STDERR_FILENO);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
    report_emergency_copy();
    dup2(saved, STDERR_FILENO);
    close(saved);
    return read_file(path);
}

class EmergencyCopy : public ::testing::Test {
protected:
    void SetUp() override { reset_emergency_copy(); }
    void TearDown() override {
        set_copy_encoder(nullptr);
        reset_emergency_copy();
    }
    void prepare(const std::string& path, HeldText& held) {
        prepare_emergency_copy(path.c_str(), held.text, &held.length, CAPACITY, &held.modified);
    }
    TempDir dir;
    ScopedEnv data_home{"XDG_DATA_HOME", (dir / "data").c_str()};
};

TEST_F(EmergencyCopy, TakesTheFirstFreeNameBesideTheDocument) {
    struct Case {
        std::vector<std::string> taken;
        std::string written;
    };
    const Case cases[] = {
        {{}, "memo.txt.save"},
        {{"memo.txt.save"}, "memo.txt.save.1"},
        {{"memo.txt.save", "memo.txt.save.1", "memo.txt.save.2"}, "memo.txt.save.3"},
        {{"memo.txt.save", "memo.txt.save.1", "memo.txt.save.3"}, "memo.txt.save.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        TempDir doc;
        for (const std::string& name : c.taken) write_file(doc / name, "older copy");
        HeldText held("edited \x82\xa0 text");
        prepare(doc / "memo.txt", held);
        ASSERT_TRUE(write_emergency_copy());
        EXPECT_EQ(read_file(doc / c.written), "edited \x82\xa0 text");
        for (const std::string& name : c.taken) EXPECT_EQ(read_file(doc / name), "older copy");
        struct stat st;
        ASSERT_EQ(stat((doc / c.written).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the copy is the owner's alone";
        EXPECT_EQ(reported_line(), "Unsaved text written to [" + doc / c.written + "]\n");
        reset_emergency_copy();
    }
}

// NAME.save.N must still be a name the directory takes: a long name is cut,
// at a whole UTF-8 character, beside the document and in the data directory.
TEST_F(EmergencyCopy, ALongNameIsCutToLeaveRoomForTheSuffix) {
    std::string japanese(81, 'j');
    for (int i = 0; i < 58; ++i) japanese += "\xE6\x97\xA5";  // 日, 3 bytes: 255 in all
    const struct {
        std::string name, kept;
    } cases[] = {
        {std::string(255, 'n'), std::string(246, 'n')},
        {japanese, japanese.substr(0, 81 + 3 * 55)},  // 246 bytes would split a 日
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        TempDir doc;
        write_file(doc / (c.kept + ".save"), "older copy");
        HeldText held("abc");
        prepare(doc / c.name, held);
        ASSERT_TRUE(write_emergency_copy());
        EXPECT_EQ(read_file(doc / (c.kept + ".save.1")), "abc");
        reset_emergency_copy();
        // The document's directory has gone: the data directory takes it.
        prepare(dir / ("gone/" + c.name), held);
        ASSERT_TRUE(write_emergency_copy());
        EXPECT_EQ(read_file(dir / ("data/miv/" + c.kept + ".save")), "abc");
        reset_emergency_copy();
    }
}

TEST_F(EmergencyCopy, NeverWritesThroughALinkInItsPlace) {
    // Someone else's link where the copy would go must not redirect it.
    std::string target = dir / "elsewhere";
    ASSERT_EQ(symlink(target.c_str(), (dir / "memo.txt.save").c_str()), 0);
    HeldText held("abc");
    prepare(dir / "memo.txt", held);
    ASSERT_TRUE(write_emergency_copy());
    EXPECT_FALSE(file_exists_on_disk(target));
    EXPECT_EQ(read_file(dir / "memo.txt.save.1"), "abc");
}

TEST_F(EmergencyCopy, NamesItWithoutSendingTheTerminalAnything) {
    // A directory name may hold an escape sequence; the line shows "?" for it.
    std::string odd = dir / "odd\x1b[2Jdir";
    ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
    write_file(odd + "/memo.txt.save", "older copy");
    HeldText held("abc");
    prepare(odd + "/memo.txt", held);
    ASSERT_TRUE(write_emergency_copy());
    EXPECT_EQ(read_file(odd + "/memo.txt.save.1"), "abc");
    EXPECT_EQ(reported_line(), "Unsaved text written to [" + dir / "odd?[2Jdir/memo.txt.save.1]\n");
}

TEST_F(EmergencyCopy, GoesToTheDataDirectoryWhenTheDocumentsCannotTakeIt) {
    // The document's directory has gone; the data directory is made on the way.
    HeldText held("line one\r\nline two");
    prepare(dir / "gone/memo.txt", held);
    ASSERT_TRUE(write_emergency_copy());
    EXPECT_EQ(read_file(dir / "data/miv/memo.txt.save"), "line one\r\nline two");
    EXPECT_EQ(reported_line(), "Unsaved text written to [" + dir / "data/miv/memo.txt.save" + "]\n");
}

TEST_F(EmergencyCopy, SaysSoWhenNoPlaceCanTakeIt) {
    ScopedEnv no_data("XDG_DATA_HOME", nullptr);
    ScopedEnv no_home("HOME", nullptr);
    HeldText held("abc");
    prepare(dir / "gone/memo.txt", held);
    EXPECT_FALSE(write_emergency_copy());
    EXPECT_EQ(reported_line(), "Unsaved text could not be written anywhere !\n");
}

TEST_F(EmergencyCopy, AnUnchangedDocumentWritesNothing) {
    HeldText held("abc");
    held.modified = 0;
    prepare(dir / "memo.txt", held);
    EXPECT_FALSE(write_emergency_copy());
    EXPECT_FALSE(file_exists_on_disk(dir / "memo.txt.save"));
    EXPECT_EQ(reported_line(), "");
}

TEST_F(EmergencyCopy, TakesTheTextAsItStandsWhenWritten) {
    // The writer reads the held text when the ending comes, not when prepared;
    // an emptied document is written empty.
    HeldText held("abc");
    prepare(dir / "memo.txt", held);
    held.length = 2;
    ASSERT_TRUE(write_emergency_copy());
    EXPECT_TRUE(file_exists_on_disk(dir / "memo.txt.save"));
    EXPECT_EQ(read_file(dir / "memo.txt.save"), "");
}

// Line ends as LF, the way a document read with LF line ends is written back.
size_t lf_encoder(const uint8_t* text, size_t length, uint8_t* out, size_t out_size) {
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') continue;
        if (n == out_size) return out_size + 1;
        out[n++] = text[i];
    }
    return n;
}

size_t failing_encoder(const uint8_t*, size_t, uint8_t*, size_t out_size) { return out_size + 1; }

TEST_F(EmergencyCopy, WritesTheDocumentsOwnFormThroughTheEncoder) {
    HeldText held("one\r\ntwo\r\n");
    prepare(dir / "memo.txt", held);
    set_copy_encoder(lf_encoder);
    ASSERT_TRUE(write_emergency_copy());
    EXPECT_EQ(read_file(dir / "memo.txt.save"), "one\ntwo\n");

    // Text the encoder cannot take is kept as it is held rather than lost.
    reset_emergency_copy();
    prepare(dir / "memo.txt", held);
    set_copy_encoder(failing_encoder);
    ASSERT_TRUE(write_emergency_copy());
    EXPECT_EQ(read_file(dir / "memo.txt.save.1"), "one\r\ntwo\r\n");
}

}  // namespace
