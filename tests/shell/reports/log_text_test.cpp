// The log file's portable rules: what a line may keep on disk, and how the
// file stays within its cap whatever the file system does.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/reports/log_rate_limit.h"
#include "shell/reports/log_rotation.h"
#include "shell/reports/log_sanitise.h"

namespace tarnwick {
namespace {

TEST(LogSanitise, KeepsPlacesAndDropsWhatPagesCarry) {
  const struct {
    const char* name;
    std::string line;
    std::string kept;
  } cases[] = {
      {"plain text", "Warning: the browser refused ExecuteScript: E=80004005",
       "Warning: the browser refused ExecuteScript: E=80004005"},
      {"query", "refused https://tarnwick.example/app?token=s3cret now", "refused https://tarnwick.example/app now"},
      {"fragment", "at https://a.example/p#access_token=x", "at https://a.example/p"},
      {"query then fragment", "https://a.example/?q=1#f", "https://a.example/"},
      {"upper-case scheme", "HTTPS://A.example/x?y", "HTTPS://A.example/x"},
      {"user and password", "https://ana:pw@a.example/x?y", "https://a.example/x"},
      {"at sign in the path stays", "https://a.example/@ana?y", "https://a.example/@ana"},
      {"quoted", "for \"https://a.example/?q=1\" failed", "for \"https://a.example/\" failed"},
      {"single-quoted", "'http://x.example/#frag'", "'http://x.example/'"},
      {"angle brackets", "<https://x.example/a?b>", "<https://x.example/a>"},
      // Backticks, apostrophes, quotes and brackets inside an address do not
      // end it: the query goes wherever it ends.
      {"backtick in the query", "https://a.example/cb?x=`y&token=SECRET", "https://a.example/cb"},
      {"apostrophe in the query", "https://a.example/cb?x='y&token=SECRET", "https://a.example/cb"},
      {"quote in the query", "https://a.example/?x=\"&token=SECRET", "https://a.example/"},
      {"bracket in the query", "https://a.example/?x=>&token=SECRET", "https://a.example/"},
      {"backtick in the fragment", "https://a.example/#a`&token=SECRET", "https://a.example/"},
      {"apostrophe in the path", "https://a.example/it's?token=SECRET", "https://a.example/it's"},
      {"backtick in the path", "https://a.example/a`b?token=SECRET", "https://a.example/a`b"},
      {"apostrophe in the password", "https://ana:p'w@a.example/x?token=SECRET", "https://a.example/x"},
      {"quoted, its quote inside the query", "'https://a.example/cb?x='&token=SECRET' next",
       "'https://a.example/cb' next"},
      {"backticked, a backtick inside the query", "`https://a.example/cb?x=`y&token=SECRET`", "`https://a.example/cb`"},
      {"a closer that is not the opener's", "\"https://a.example/?x='&token=SECRET\"", "\"https://a.example/\""},
      {"two addresses", "from https://a.example/?1 to https://b.example/#2",
       "from https://a.example/ to https://b.example/"},
      {"file address", "file:///C:/Users/ana/doc.html?x#y", "file:///C:/Users/ana/doc.html"},
      {"mailto body", "mailto:ana@example.com?subject=hi&body=secret", "mailto:ana@example.com"},
      {"javascript", "javascript:alert(document.cookie)", "javascript:"},
      {"javascript with spaces", "refused 'javascript:f(\"a b\") x' here", "refused 'javascript:"},
      {"data", "data:text/html,<b>secret</b> and more", "data:"},
      {"blob mixed case", "BLOB:https://a.example/uuid", "BLOB:"},
      {"about with query", "about:blank?x#y", "about:blank"},
      {"drive path is not an address", "C:\\Users\\ana\\file?.txt", "C:\\\\Users\\\\ana\\\\file?.txt"},
      {"word with colon", "Warning: kind 3?", "Warning: kind 3?"},
      {"an unknown scheme with slashes", "xhttps://a.example/?q", "xhttps://a.example/"},
      {"line feed", "a\nFAKE line", "a\\x0aFAKE line"},
      {"carriage return and escape", "a\r\x1b[2Jb", "a\\x0d\\x1b[2Jb"},
      {"delete", std::string("a\x7f") + "b", "a\\x7fb"},
      {"tab", "a\tb", "a\\x09b"},
      {"control ends an address", "https://a.example/?q\nnext", "https://a.example/\\x0anext"},
      {"utf-8 kept", "caf\xc3\xa9 https://a.example/\xc3\xa9?\xc3\xa9", "caf\xc3\xa9 https://a.example/\xc3\xa9"},
      {"empty", "", ""},
      {"scheme at the end", "https:", "https:"},
      // A character that may sit inside a scheme does not hide the address after it.
      {"address after a digit", "E=42https://a.example/?token=x", "E=42https://a.example/"},
      {"address after a dot", "1.https://ana:pw@a.example/?q", "1.https://a.example/"},
      {"address after a plus", "+https://a.example/p#frag", "+https://a.example/p"},
      {"address after a minus", "--http://a.example/p?q", "--http://a.example/p"},
      {"script after a digit", "7javascript:alert(1) rest", "7javascript:"},
      {"script after a minus", "x-javascript:alert(1)", "x-javascript:"},
      // An escape in the log is always the sanitiser's own.
      {"backslash", "a\\x0aFAKE line", "a\\\\x0aFAKE line"},
      {"backslash in an address", "https://a.example/\\x0a?q", "https://a.example/\\\\x0a"},
      {"C1 next line",
       "a\xc2\x85"
       "b",
       "a\\u0085b"},
      {"C1 control sequence introducer",
       "\xc2\x9b"
       "2J",
       "\\u009b2J"},
      {"line separator",
       "a\xe2\x80\xa8"
       "b",
       "a\\u2028b"},
      {"paragraph separator",
       "a\xe2\x80\xa9"
       "b",
       "a\\u2029b"},
      {"left-to-right and right-to-left marks",
       "\xe2\x80\x8e"
       "\xe2\x80\x8f",
       "\\u200e\\u200f"},
      {"bidirectional embedding and override",
       "\xe2\x80\xaa"
       "\xe2\x80\xae"
       "fdp.exe",
       "\\u202a\\u202efdp.exe"},
      {"bidirectional isolates",
       "\xe2\x81\xa6"
       "x"
       "\xe2\x81\xa9",
       "\\u2066x\\u2069"},
      {"override inside an address",
       "https://a.example/\xe2\x80\xae"
       "gpj.exe?q",
       "https://a.example/\\u202egpj.exe"},
      {"neighbours of the controls kept", "\xc2\xa0 \xe2\x80\x8d \xe2\x80\xb0 \xe2\x81\xa5 \xe2\x80\xa7",
       "\xc2\xa0 \xe2\x80\x8d \xe2\x80\xb0 \xe2\x81\xa5 \xe2\x80\xa7"},
      {"a cut sequence is kept as it is", "a\xe2\x80", "a\xe2\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SanitiseLogLine(c.line), c.kept) << c.name;
  }
}

TEST(PageLineLimit, TheNoteSaysHowManyWereDropped) {
  EXPECT_EQ(DroppedPageLinesNote(1234567890123),
            "Warning: 1234567890123 log lines caused by the page were left out (at most 20 a minute)");
}

// Runs of lines through one limit: whether each line of a run is kept, and
// how many dropped lines the note before the run's first line reports (0: no
// note; no other line of the run has one).
TEST(PageLineLimit, KeepsAFewPageLinesAMinuteAndCountsTheRest) {
  struct Run {
    unsigned lines;
    bool page_caused;
    std::uint64_t at_ms;
    bool kept;
    std::uint64_t noted_dropped;
  };
  constexpr unsigned kLimit = PageLineLimit::kLinesPerMinute;
  constexpr std::uint64_t kMinute = PageLineLimit::kMinuteMs;
  const struct {
    const char* name;
    std::vector<Run> runs;
  } cases[] = {
      {"other lines are never limited", {{500, false, 1000, true, 0}}},
      {"page lines up to the limit are kept, with no note",
       {{kLimit, true, 1000, true, 0}, {1, false, 1000 + kMinute, true, 0}}},
      {"page lines over the limit are dropped and counted",
       {{kLimit, true, 1000, true, 0},
        {5, true, 2000, false, 0},
        {1, false, 3000, true, 0},  // the runtime's version still goes in
        {1, false, 1000 + kMinute - 1, true, 0},
        {1, false, 1000 + kMinute, true, 5},
        {1, false, 1000 + kMinute, true, 0}}},
      {"the minute counts from its first page line",
       {{1, false, 0, true, 0},
        {kLimit, true, 50'000, true, 0},
        {1, true, 100'000, false, 0},
        {1, true, 50'000 + kMinute, true, 1},
        {kLimit - 1, true, 50'000 + kMinute, true, 0},
        {1, true, 50'000 + kMinute, false, 0}}},
      {"a flood is reported minute by minute",
       {{kLimit, true, 0, true, 0},
        {3, true, 0, false, 0},
        {1, true, kMinute, true, 3},
        {kLimit - 1, true, kMinute + 1, true, 0},
        {7, true, kMinute + 1, false, 0},
        {1, false, 2 * kMinute, true, 7}}},
  };
  for (const auto& c : cases) {
    PageLineLimit limit;
    for (std::size_t r = 0; r < c.runs.size(); ++r) {
      const Run& run = c.runs[r];
      for (unsigned line = 0; line < run.lines; ++line) {
        SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(r) + ", line " + std::to_string(line));
        const PageLineLimit::Decision decision = limit.Admit(run.page_caused, run.at_ms);
        EXPECT_EQ(decision.keep, run.kept);
        EXPECT_EQ(decision.dropped_before, line == 0 ? run.noted_dropped : 0);
      }
    }
  }
}

// A file system in memory that fails where the test says.
class MemoryStore : public LogStore {
 public:
  std::string current;
  std::string predecessor;
  bool has_predecessor = false;
  bool is_open = false;
  bool fail_open = false;
  bool fail_append = false;
  bool fail_move = false;
  std::size_t append_room = SIZE_MAX;  // a disk that fills up: bytes left

  bool Open(std::uint64_t& size) noexcept override {
    if (fail_open) return false;
    is_open = true;
    size = current.size();
    return true;
  }
  bool Append(std::string_view bytes) noexcept override {
    if (!is_open || fail_append) return false;
    if (bytes.size() > append_room) {
      current.append(bytes.substr(0, append_room));
      append_room = 0;
      return false;
    }
    append_room -= bytes.size();
    current.append(bytes);
    return true;
  }
  void Close() noexcept override { is_open = false; }
  bool MoveToPredecessor() noexcept override {
    if (is_open || fail_move) return false;
    predecessor = current;
    has_predecessor = true;
    current.clear();
    return true;
  }
};

TEST(CappedLog, RotatesOnceThePreviousFileIsFull) {
  MemoryStore store;
  store.current = "old\n";  // from the last run
  CappedLog log(store, 16);
  EXPECT_TRUE(log.Write("12345678\n"));  // 4 + 9 = 13
  EXPECT_EQ(store.current, "old\n12345678\n");
  EXPECT_FALSE(store.has_predecessor);
  EXPECT_TRUE(log.Write("abcd\n"));  // 13 + 5 > 16
  EXPECT_EQ(store.predecessor, "old\n12345678\n");
  EXPECT_EQ(store.current, "abcd\n");
  EXPECT_TRUE(log.Write("0123456789\n"));  // exactly 16
  EXPECT_EQ(store.current, "abcd\n0123456789\n");
  EXPECT_TRUE(log.Write("z\n"));
  EXPECT_EQ(store.predecessor, "abcd\n0123456789\n") << "one predecessor, the older one replaced";
  EXPECT_EQ(store.current, "z\n");
}

// A later start writes to the owner's file but never rotates it: a line that
// fits is added, one that would pass the cap is left out, and the file and
// its predecessor stay as the owner has them.
TEST(CappedLog, AGuestNeverRotates) {
  MemoryStore store;
  store.current = "owner\n";
  store.predecessor = "the owner's last generation\n";
  store.has_predecessor = true;
  CappedLog log(store, 16, LogRole::Guest);
  EXPECT_TRUE(log.Write("guest\n"));      // 6 + 6 = 12
  EXPECT_FALSE(log.Write("too long\n"));  // 12 + 9 > 16
  EXPECT_TRUE(log.Write("ok\n"));         // 12 + 3 = 15
  EXPECT_EQ(store.current, "owner\nguest\nok\n");
  EXPECT_EQ(store.predecessor, "the owner's last generation\n");
}

TEST(CappedLog, ALineLongerThanTheCapIsCutToIt) {
  MemoryStore store;
  CappedLog log(store, 8);
  EXPECT_TRUE(log.Write("0123456789abcdef\n"));
  EXPECT_EQ(store.current, "0123456\n");
  EXPECT_TRUE(log.Write("x\n"));
  EXPECT_EQ(store.predecessor, "0123456\n");
  EXPECT_EQ(store.current, "x\n");
}

// Every failure loses its line only; the log goes on when the cause is gone.
TEST(CappedLog, FailuresLoseTheLineAndTheLogResumes) {
  {
    SCOPED_TRACE("the file cannot be opened (no folder, locked)");
    MemoryStore store;
    store.fail_open = true;
    CappedLog log(store, 64);
    EXPECT_FALSE(log.Write("lost\n"));
    store.fail_open = false;
    EXPECT_TRUE(log.Write("kept\n"));
    EXPECT_EQ(store.current, "kept\n");
  }
  {
    SCOPED_TRACE("the disk fills up in the middle of a line");
    MemoryStore store;
    store.append_room = 7;
    CappedLog log(store, 64);
    EXPECT_TRUE(log.Write("first\n"));
    EXPECT_FALSE(log.Write("second\n"));
    EXPECT_FALSE(store.is_open) << "closed after a failed write";
    EXPECT_FALSE(log.Write("third\n"));
    store.append_room = SIZE_MAX;
    EXPECT_TRUE(log.Write("fourth\n"));
    EXPECT_EQ(store.current, "first\nsfourth\n");
  }
  {
    SCOPED_TRACE("the size read again after a partial write keeps the cap");
    MemoryStore store;
    store.append_room = 10;
    CappedLog log(store, 20);
    EXPECT_TRUE(log.Write("12345\n"));
    EXPECT_FALSE(log.Write("abcdef\n"));  // 4 of 7 bytes written: 10 on disk
    store.append_room = SIZE_MAX;
    EXPECT_TRUE(log.Write("0123456789\n"));  // 10 + 11 > 20, though 6 + 11 is not
    EXPECT_EQ(store.predecessor, "12345\nabcd");
    EXPECT_EQ(store.current, "0123456789\n");
  }
  {
    SCOPED_TRACE("the predecessor cannot be replaced");
    MemoryStore store;
    CappedLog log(store, 8);
    EXPECT_TRUE(log.Write("123456\n"));
    store.fail_move = true;
    EXPECT_FALSE(log.Write("abc\n"));
    EXPECT_EQ(store.current, "123456\n") << "the cap holds";
    EXPECT_FALSE(store.is_open);
    store.fail_move = false;
    EXPECT_TRUE(log.Write("abc\n"));
    EXPECT_EQ(store.predecessor, "123456\n");
    EXPECT_EQ(store.current, "abc\n");
  }
  {
    SCOPED_TRACE("the new file cannot be opened after the move");
    MemoryStore store;
    CappedLog log(store, 8);
    EXPECT_TRUE(log.Write("123456\n"));
    store.fail_open = true;
    EXPECT_FALSE(log.Write("ab\n"));
    EXPECT_EQ(store.predecessor, "123456\n");
    EXPECT_EQ(store.current, "");
    store.fail_open = false;
    EXPECT_TRUE(log.Write("c\n"));
    EXPECT_EQ(store.current, "c\n");
    EXPECT_EQ(store.predecessor, "123456\n") << "an empty file is not rotated";
  }
}

}  // namespace
}  // namespace tarnwick
