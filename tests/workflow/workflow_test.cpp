// The translation workflow over the bundled examples and over generated histories: a base that
// changes version after version, a translator who edits between updates, and what every update
// must keep. The golden cases (tests/cases/workflow) hold the exact bytes of single steps.
#include "tools/workflow/workflow.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_file.h"
#include "tests/support/run.h"
#include "tools/dump/source_writer.h"
#include "tools/workflow/marked_source.h"

namespace mivota::test {
namespace {

using workflow::Error;
using workflow::GetStatus;
using workflow::Init;
using workflow::Update;

std::string Example(const std::string& name) {
  const std::optional<std::string> bytes = ReadFile(std::string(MIVOTA_EXAMPLES_DIR) + "/" + name);
  EXPECT_TRUE(bytes) << name;
  return bytes.value_or("");
}

std::string Compiled(const std::string& source) {
  std::vector<std::uint8_t> image;
  const std::optional<std::string> failure = dump::CompileSource(source, image);
  EXPECT_FALSE(failure) << *failure << "\n" << EscapeText(source);
  return {image.begin(), image.end()};
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    const std::size_t size = end == std::string_view::npos ? text.size() : end + 2;
    lines.emplace_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return lines;
}

bool IsMark(std::string_view line) {
  return line.size() >= 3 && line[0] == ';' &&
         std::string_view("=?!~").find(line[1]) != std::string_view::npos && line[2] == ' ';
}

std::string WithoutMarks(std::string_view text) {
  std::string kept;
  for (const std::string& line : SplitLines(text)) {
    if (!IsMark(line)) kept += line;
  }
  return kept;
}

// The translations that came before the marks: an update only adds the memory of each part above
// it, so that without its marks the source is the very same bytes; it compiles as before, and a
// second update changes nothing.
TEST(WorkflowExamples, ATranslationFromBeforeTheMarksOnlyGainsItsMemory) {
  const std::string base = Example("ENGLISH.TXT");
  for (const char* name : {"GERMAN.TXT", "FRENCH.TXT"}) {
    SCOPED_TRACE(name);
    const std::string source = Example(name);
    std::string updated;
    ASSERT_FALSE(Update(base, source, {}, updated));
    EXPECT_NE(updated, source);
    EXPECT_BYTES(WithoutMarks(updated), source);
    EXPECT_BYTES(Compiled(updated), Compiled(source));
    std::string again;
    ASSERT_FALSE(Update(base, updated, {}, again));
    EXPECT_BYTES(again, updated);

    workflow::Status status;
    ASSERT_FALSE(GetStatus(base, updated, status));
    EXPECT_EQ(status.translated, status.total);
    EXPECT_EQ(status.Percent(), "100.0");
  }
}

// A filled new translation compiles to the base's own texts under the new language; an unfilled
// one to no strings at all, with the base's header.
TEST(WorkflowExamples, ANewTranslationCompilesToTheBaseUnderItsLanguage) {
  const std::string base = Example("ENGLISH.TXT");
  std::string renamed = base;
  const std::string langid = "LANGID:     \"eng\"";
  ASSERT_NE(renamed.find(langid), std::string::npos);
  renamed.replace(renamed.find(langid), langid.size(), "LANGID:     \"deu\"");

  std::string filled, empty;
  ASSERT_FALSE(Init(base, {"deu", std::nullopt, true}, filled));
  EXPECT_BYTES(Compiled(filled), Compiled(renamed));
  ASSERT_FALSE(Init(base, {"deu", std::nullopt, false}, empty));
  std::string header_only;
  for (const std::string& line : SplitLines(renamed)) {
    if (line.empty() || !(line[0] >= '0' && line[0] <= '9')) header_only += line;
  }
  EXPECT_BYTES(Compiled(empty), Compiled(header_only));

  // Without its marks, a filled translation is the base with its new language.
  EXPECT_BYTES(WithoutMarks(filled), renamed);
  workflow::Status status;
  ASSERT_FALSE(GetStatus(base, filled, status));
  EXPECT_EQ(status.untranslated, status.total);
  ASSERT_FALSE(GetStatus(base, empty, status));
  EXPECT_EQ(status.untranslated, status.total);
}

// A history of random base versions with a translator at work between the updates.
class History {
 public:
  explicit History(unsigned seed) : random_(seed) {}

  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  std::string Text() {
    static const char* const kWords[] = {"Open",  "save",   "%s",   "%e",     "#25", "^G",
                                         "file",  "#0D#0A", "\x8E", "100#25", "^",   "%N",
                                         "\"q\"", "#41",    "\t",   "a"};
    std::string text;
    const int words = Pick(5);
    for (int i = 0; i < words; ++i) text += std::string(i ? " " : "") + kWords[Pick(16)];
    // A text that ends in "^" or "#" at the end of a line keeps or loses it when lines are joined.
    if (Pick(6) == 0) text += Pick(2) ? "^" : "#";
    return text;
  }

  // The next version of the base: strings come and go and change their texts.
  std::string NextBase() {
    for (int n = 1; n <= 30; ++n) {
      if (Pick(4) == 0) {
        if (strings_.contains(n)) {
          strings_.erase(n);
        } else {
          Entry& entry = strings_[n];
          const int lines = Pick(5) == 0 ? 0 : 1 + Pick(3);
          for (int i = 0; i < lines; ++i) entry.text.push_back(Text());
          const int keys = lines == 0 ? 1 + Pick(2) : Pick(3) == 0 ? 1 + Pick(2) : 0;
          for (int k = 0; k < keys; ++k) entry.keys.push_back(std::string(1, 'a' + Pick(26)));
        }
      } else if (strings_.contains(n) && Pick(5) == 0) {
        Entry& entry = strings_[n];
        if (!entry.text.empty())
          entry.text[static_cast<std::size_t>(Pick(static_cast<int>(entry.text.size())))] = Text();
        if (!entry.keys.empty() && Pick(2) == 0) entry.keys.back() += 'z';
      }
    }
    yes_ = Pick(3) == 0 ? 'Y' : 'O';
    std::string base = "; the base\r\nLANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\nYESDEF: \"";
    base += yes_;
    base += "\"\r\n";
    if (Pick(2)) base += "ENTER: \"Enter\"\r\n";
    for (const auto& [number, entry] : strings_) {
      if (Pick(4) == 0) base += "; about " + std::to_string(number) + "\r\n";
      for (const std::string& key : entry.keys) {
        base += std::to_string(number) + "+ \"" + key + "\"\r\n";
      }
      for (const std::string& line : entry.text) {
        base += std::to_string(number) + ": \"" + line + "\"\r\n";
      }
    }
    return base;
  }

  // What a translator does between updates: translates lines, acknowledges and clears marks,
  // writes a translation under a mark without live lines, deletes a line, adds a comment.
  std::string Edit(const std::string& source) {
    std::vector<std::string> lines = SplitLines(source);
    std::vector<std::string> edited;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string line = lines[i];
      const bool live = !line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) ||
                                          line.starts_with("YESDEF") || line.starts_with("ENTER"));
      const int what = Pick(12);
      if (live && what == 0) {
        const std::size_t quote = line.find('"');
        const std::string tag = line.substr(0, quote);
        line =
            tag + "\"" + (tag.find('+') != std::string::npos ? "k" : Text() + " (de)") + "\"\r\n";
      } else if (live && what == 1 && line[0] != 'Y') {
        continue;  // a deleted line
      } else if (line.starts_with(";! ") && what < 4) {
        continue;  // a review done
      } else if (line.starts_with(";? ") && what == 0) {
        continue;  // acknowledged as it is
      } else if (line.starts_with(";? ") && what == 1 &&
                 std::isdigit(static_cast<unsigned char>(line[3]))) {
        const std::size_t quote = line.find('"');
        const bool next_live = i + 1 < lines.size() && !lines[i + 1].empty() &&
                               std::isdigit(static_cast<unsigned char>(lines[i + 1][0]));
        edited.push_back(line);
        if (!next_live) {
          const std::string tag = line.substr(3, quote - 3);
          line =
              tag + "\"" + (tag.find('+') != std::string::npos ? "k" : "(de) " + Text()) + "\"\r\n";
        } else {
          continue;
        }
      } else if (what == 2 && Pick(4) == 0) {
        edited.push_back("; a note of the translator\r\n");
      }
      edited.push_back(line);
    }
    std::string bytes;
    for (const std::string& line : edited) bytes += line;
    return bytes;
  }

 private:
  struct Entry {
    std::vector<std::string> text, keys;
  };
  std::mt19937 random_;
  std::map<int, Entry> strings_;
  char yes_ = 'Y';
};

// What every update keeps: a second run changes nothing; no string of the base is missing; the
// source compiles; the plain comments stay in their order (besides the "; was: " comments that
// keep the text of an untranslated mark); and every live line is still there, live or obsolete,
// unless it was an untranslated copy of the base.
void ExpectSoundUpdate(const std::string& base, const std::string& before, const std::string& after,
                       bool fill) {
  std::string again;
  ASSERT_FALSE(Update(base, after, {fill}, again));
  {
    SCOPED_TRACE("a second update changes nothing");
    EXPECT_BYTES(again, after);
  }
  workflow::Status status;
  ASSERT_FALSE(GetStatus(base, after, status));
  EXPECT_EQ(status.missing, 0u);
  Compiled(after);

  auto comments = [](const std::string& text) {
    std::vector<std::string> kept;
    for (const std::string& line : SplitLines(text)) {
      if (line.starts_with(";") && !IsMark(line) && !line.starts_with("; was: ")) {
        kept.push_back(line);
      }
    }
    return kept;
  };
  EXPECT_EQ(comments(after), comments(before));

  workflow::MarkedSource old_source;
  ASSERT_FALSE(workflow::ReadMarkedSource(before, old_source));
  const std::vector<std::string> after_lines = SplitLines(after);
  auto holds = [&](const std::string& line) {
    return std::find(after_lines.begin(), after_lines.end(), line) != after_lines.end();
  };
  auto check_part = [&](const workflow::Part& part) {
    if (old_source.FindMark(part, workflow::MarkKind::kUntranslated)) return;
    for (const std::size_t i : part.lines) {
      const std::string line = std::string(old_source.lines[i].bytes) + "\r\n";
      EXPECT_TRUE(holds(line) || holds(";~ " + line)) << "lost: " << EscapeLine(line);
    }
  };
  for (const workflow::SourceString& string : old_source.strings) {
    check_part(string.text);
    for (const workflow::Part& key : string.keys) check_part(key);
  }
  for (const workflow::Part& keyword : old_source.keywords) check_part(keyword);
}

TEST(WorkflowHistory, EveryUpdateKeepsTheTranslationSound) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    History history(seed);
    std::string base = history.NextBase();
    std::string source;
    ASSERT_FALSE(Init(base, {"deu", std::nullopt, seed % 2 == 0}, source));
    for (int version = 0; version < 8; ++version) {
      const std::string edited = history.Edit(source);
      base = history.NextBase();
      const bool fill = history.Pick(3) == 0;
      std::string updated;
      const std::optional<Error> error = Update(base, edited, {fill}, updated);
      ASSERT_FALSE(error) << error->text << "\n" << EscapeText(edited);
      SCOPED_TRACE("version " + std::to_string(version) + ":\n" + EscapeText(base) + "\n" +
                   EscapeText(edited));
      ExpectSoundUpdate(base, edited, updated, fill);
      if (testing::Test::HasFailure()) return;
      source = updated;
    }
  }
}

}  // namespace
}  // namespace mivota::test
