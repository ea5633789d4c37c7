// Pasting through the real scripted runner: the text goes in as document
// text in both input modes, the cursor ends behind it, what has no code is
// counted, and a paste that does not fit is refused whole.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

struct Pasted {
    ProcessResult result;
    std::string saved;
    std::string screen;      // at the mark @pasted
    std::string dictionary;  // jisyo.dic afterwards
    std::string dictionary_before;
};

Pasted paste_into(const std::string& document, const std::string& keys) {
    TempDir dir;
    install_copy(dir.path());
    if (!document.empty()) write_file(dir / "memo.txt", document);
    Pasted p;
    p.dictionary_before = read_file(dir / "dic/jisyo.dic");
    p.result = run_installed_script(dir.path(), keys, {"memo.txt"}, dir / "s");
    p.saved = read_file(dir / "memo.txt");
    p.screen = file_exists_on_disk(dir / "s-pasted.txt") ? read_file(dir / "s-pasted.txt") : "";
    p.dictionary = read_file(dir / "dic/jisyo.dic");
    return p;
}

}  // namespace

TEST(Paste, GoesInAsTextInKanaAndDirectInput) {
    // In kana input a space would start a conversion and a letter accept it;
    // pasted, they are only text. The x typed after the paste lands behind it.
    const std::string paste = "Paste\"kanji henkan\\nka\\r\\nna\\rmo\"";
    for (const std::string& keys : {paste + " F10 x F3 y", "F10 " + paste + " x F3 y"}) {
        SCOPED_TRACE(keys);
        Pasted p = paste_into("end\r\n", keys);
        EXPECT_EQ(p.result.status, 0);
        EXPECT_EQ(p.saved, "kanji henkan\r\nka\r\nna\r\nmoxend\r\n");
        EXPECT_TRUE(p.dictionary == p.dictionary_before) << "the dictionary was touched";
    }
}

// A Shift-JIS document holds Windows' codes (①) but nothing without a code;
// a UTF-8 document holds every character and writes it back.
TEST(Paste, CharactersWithoutACodeBecomeGetaAndAreCounted) {
    Pasted p = paste_into("", "Paste\"日本😀ｶﾅ①é\\t〜\" @pasted F3 y");
    EXPECT_EQ(p.saved, sjis("日本〓ｶﾅ①〓\t〜"));
    EXPECT_NE(p.screen.find("【2文字を〓にしました】"), std::string::npos) << p.screen;
    Pasted utf8 = paste_into("\xE3\x81\x82\n", "Paste\"日本😀ｶﾅ①é\\t〜😀\" @pasted F3 y");
    EXPECT_EQ(utf8.saved, "日本😀ｶﾅ①é\t〜😀\xE3\x81\x82\n");
    EXPECT_NE(utf8.screen.find(" 日本😀ｶﾅ①é"), std::string::npos) << utf8.screen;
    EXPECT_EQ(utf8.screen.find("〓"), std::string::npos) << utf8.screen;
}

TEST(Paste, APasteThatDoesNotFitIsRefusedWhole) {
    const std::string almost_full(15998, 'a');
    // Two bytes fit exactly; three do not, and nothing of them goes in.
    Pasted fits = paste_into(almost_full, "Paste\"\\n\" F3 y");
    EXPECT_EQ(fits.saved, "\r\n" + almost_full);
    Pasted refused = paste_into(almost_full, "Paste\"日b\" @pasted Space F3");
    EXPECT_EQ(refused.result.status, 0);
    EXPECT_NE(refused.screen.find("★作成限界です★(Press a key)"), std::string::npos) << refused.screen;
    EXPECT_EQ(refused.saved, almost_full);
}

// The cursor follows a paste only as far as the line table reaches: past
// its last line it would go round that line for ever.
TEST(Paste, APasteLongerThanTheLineTableLeavesTheEditorWorking) {
    std::string paste, held;
    for (int i = 0; i < 1100; ++i) {
        paste += "ab\\n";  // the script's \n
        held += "ab\r\n";
    }
    TempDir dir;
    install_copy(dir.path());
    // Under timeout, so that an editor stuck in the paste fails the test.
    ProcessResult r = run_process("/usr/bin/timeout",
                                  {"20", dir / ("miv-" + variant() + "-script"), "--type",
                                   "Paste\"" + paste + "\" F10 E F3 y", "--", "memo.txt"},
                                  dir.path(), dir.path());
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    std::string saved = read_file(dir / "memo.txt");
    size_t e = saved.find('E');
    ASSERT_NE(e, std::string::npos);
    EXPECT_TRUE(saved.erase(e, 1) == held);
}
