// The export of sources read as streams, a piece of each string at a time, gives what the export
// of the whole sources gives, byte for byte and finding for finding: on the sources of the golden
// cases of po export, on random translations in every state, and on random runs of lines that mix
// the marks, obsolete lines and comments of a few strings in every order. Each with the scratch
// files held in memory and written from their first byte. The export that gives its entries one
// by one as it makes them gives them too.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "source/byte_source.h"
#include "tests/exchange/exchange_test_util.h"
#include "tests/exchange/random_translation.h"
#include "tests/support/case_file.h"
#include "tests/support/fake_platform.h"
#include "tests/support/run.h"

namespace mivota::exchange {
namespace {

// What an export gave: its PO text (or the fault that kept it from being written), and its
// findings.
struct Exported {
  bool exported = false;
  std::string text;
  std::string findings;
};

Exported WholeExport(std::string_view base, std::optional<std::string_view> source,
                     const ExportOptions& options) {
  Exported out;
  std::vector<Finding> findings;
  po::PoFile file;
  out.exported = ExportPo(base, source, options, file, findings);
  out.findings = Described(findings);
  if (out.exported && !HasError(findings)) {
    if (const std::optional<std::string> fault = po::WritePo(file, out.text)) {
      out.text = "unwritable: " + *fault;
    }
  }
  return out;
}

Exported StreamExport(Platform& platform, std::string_view base,
                      std::optional<std::string_view> source, const ExportOptions& options,
                      std::size_t held, std::size_t keys_per_piece) {
  Exported out;
  StreamedExport exporter(platform, held, keys_per_piece);
  if (source) {
    MemorySource bytes(*source);
    EXPECT_EQ(exporter.ReadSource(bytes).kind, StreamedExport::End::Kind::kDone);
  }
  MemorySource bytes(base);
  EXPECT_EQ(exporter.ReadBase(bytes).kind, StreamedExport::End::Kind::kDone);
  std::vector<Finding> findings;
  int error = 0;
  out.exported = exporter.Prepare(options, findings, &error);
  EXPECT_EQ(error, 0);
  out.findings = Described(findings);
  if (HasError(findings)) out.exported = false;
  if (!out.exported) return out;
  if (exporter.unwritable()) {
    out.text = "unwritable: " + *exporter.unwritable();
    return out;
  }
  EXPECT_EQ(exporter.WriteTo([&](std::string_view piece) {
    out.text += piece;
    return true;
  }),
            0);
  return out;
}

// The export that gives its entries one by one, the entries put together as a file.
Exported EntryByEntry(std::string_view base, std::optional<std::string_view> source,
                      const ExportOptions& options) {
  Exported out;
  std::vector<Finding> findings;
  po::PoFile file;
  out.exported = ExportPoEntries(
      base, source, options,
      [&file](po::PoEntry&& entry) { file.entries.push_back(std::move(entry)); }, file.header,
      findings);
  out.findings = Described(findings);
  if (out.exported && !HasError(findings)) {
    if (const std::optional<std::string> fault = po::WritePo(file, out.text)) {
      out.text = "unwritable: " + *fault;
    }
  }
  return out;
}

// Expects the streamed export of `source` (none: a template) against `base` to be the whole one,
// with its scratch files in memory and the key parts of a string in one piece, and with the
// files written from their first byte and the key parts in pieces of one and of two; and the
// export entry by entry to be the whole one too.
void ExpectAlike(std::string_view base, std::optional<std::string_view> source,
                 const std::string& base_name = "BASE.TXT") {
  const ExportOptions options{base_name, kRevisionDate};
  const Exported whole = WholeExport(base, source, options);
  {
    SCOPED_TRACE("entry by entry");
    const Exported entries = EntryByEntry(base, source, options);
    EXPECT_EQ(entries.exported, whole.exported);
    EXPECT_EQ(entries.findings, whole.findings);
    EXPECT_BYTES(entries.text, whole.text);
  }
  struct Way {
    std::size_t held, keys_per_piece;
  };
  for (const Way way : {Way{1 << 20, 2048}, Way{0, 1}, Way{0, 2}}) {
    SCOPED_TRACE("held " + std::to_string(way.held) + ", key parts in a piece " +
                 std::to_string(way.keys_per_piece));
    test::FakePlatform platform;
    const Exported streamed =
        StreamExport(platform, base, source, options, way.held, way.keys_per_piece);
    EXPECT_EQ(streamed.findings, whole.findings);
    if (whole.exported && whole.findings.find(": error: ") == std::string::npos) {
      EXPECT_BYTES(streamed.text, whole.text);
    }
  }
}

// Whether `bytes` hold an LF without a CR before it, which the commands refuse before an export.
bool HasLoneLf(std::string_view bytes) {
  for (std::size_t i = bytes.find('\n'); i != std::string_view::npos; i = bytes.find('\n', i + 1)) {
    if (i == 0 || bytes[i - 1] != '\r') return true;
  }
  return false;
}

// The language sources of the golden cases of mivota and of the workflow, and the examples:
// each as a template, and each pair of the sources of one case as base and translation.
TEST(StreamedExport, GivesWhatTheWholeExportGivesOnTheGoldenCasesAndTheExamples) {
  std::vector<std::vector<std::string>> groups;
  for (const char* const folder : {"/tests/cases/mivota", "/tests/cases/workflow"}) {
    const std::string root = std::string(MIVOTA_SOURCE_DIR) + folder;
    for (const std::string& path : test::FindCaseFiles(root)) {
      const std::optional<std::string> text = test::ReadFile(root + "/" + path);
      ASSERT_TRUE(text.has_value());
      test::GoldenCase golden;
      std::string error;
      ASSERT_TRUE(test::ParseCase(*text, golden, error)) << path << ": " << error;
      std::vector<std::string> sources;
      for (const test::CaseInput& input : golden.inputs) {
        const bool text_file = input.path.ends_with(".TXT") || input.path.ends_with(".txt");
        if (text_file && !input.is_link && !input.is_directory && !HasLoneLf(input.bytes)) {
          sources.push_back(input.bytes);
        }
      }
      groups.push_back(std::move(sources));
    }
  }
  std::vector<std::string> examples;
  for (const char* const name : {"ENGLISH.TXT", "FRENCH.TXT", "GERMAN.TXT"}) {
    const std::optional<std::string> bytes =
        test::ReadFile(std::string(MIVOTA_EXAMPLES_DIR) + "/" + name);
    ASSERT_TRUE(bytes.has_value()) << name;
    examples.push_back(*bytes);
  }
  groups.push_back(std::move(examples));
  std::size_t pairs = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::vector<std::string>& sources = groups[g];
    for (std::size_t b = 0; b < sources.size(); ++b) {
      SCOPED_TRACE("group " + std::to_string(g) + ", base:\n" + test::EscapeText(sources[b]));
      ExpectAlike(sources[b], std::nullopt);
      for (std::size_t t = 0; t < sources.size(); ++t) {
        if (t == b) continue;
        SCOPED_TRACE("translation:\n" + test::EscapeText(sources[t]));
        ExpectAlike(sources[b], sources[t]);
        ++pairs;
      }
    }
  }
  // The cases hold pairs of sources, which a change of their format would lose.
  EXPECT_GT(pairs, 50u);
}

// Random translations in every state of the workflow (and without marks), their templates, and
// the translations against one another's bases, so that strings and key lines are missing on
// either side.
TEST(StreamedExport, GivesWhatTheWholeExportGivesOnRandomTranslations) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomTranslation random(seed);
    const RandomPair pair = random.Next(seed % 3 != 0);
    const RandomPair other = random.Next(true);
    ExpectAlike(pair.base, pair.translation);
    ExpectAlike(pair.base, std::nullopt);
    ExpectAlike(other.base, pair.translation);
  }
}

// Lines of three strings and a keyword in random order: key and text lines, marks of each kind
// (key marks in runs of several strings, so that a run ends at another string's line), obsolete
// lines and marks, lines that would not compile behind ";~ ", repeats of a base text among the
// obsolete lines, comments, blank lines and PO header comments.
std::string RandomLines(std::mt19937& random, bool base) {
  const auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  static const char* const kTexts[] = {"Yes", "No", "", "Save %s?", "yn", "YN", "ja"};
  const auto text = [&] { return std::string(kTexts[below(std::size(kTexts))]); };
  const auto tag = [&] {
    const std::string n = std::to_string(std::size_t{1} + below(3) * 7);
    return below(2) == 0 ? n + ":" : n + "+";
  };
  std::string out = "LANGID: \"" + std::string(base ? "eng" : "deu") + "\"\r\n";
  if (below(3) == 0) out = "; PO header: Last-Translator: Jo\r\n; a note\r\n" + out;
  out += "PROGNAME: \"edit\"\r\n";
  for (std::size_t i = 0, lines = below(40); i < lines; ++i) {
    switch (below(13)) {
      case 0:
      case 1:
      case 2:
        out += tag() + " \"" + text() + "\"";
        break;
      case 3:
      case 4:
      case 5:
        out += std::string(";") + "=?!"[below(3)] + " " + tag() + " \"" + text() + "\"";
        break;
      case 6:
        out += ";~ " + tag() + " \"" + text() + "\"";
        break;
      case 7:
        out += std::string(";~ ;") + "=?!"[below(3)] + " " + tag() + " \"" + text() + "\"";
        break;
      case 8:
        out += ";~ " + tag() + " \"50%q\"";
        break;
      case 9:
        out += "; comment " + std::to_string(i);
        break;
      case 10:
        break;
      case 11:
        out += below(2) == 0 ? "YESDEF: \"" + text() + "\"" : ";= YESDEF: \"" + text() + "\"";
        break;
      case 12:
        out += "ENTER: \"" + text() + "\"";
        break;
    }
    out += "\r\n";
  }
  return out;
}

TEST(StreamedExport, GivesWhatTheWholeExportGivesOnLinesInAnyOrder) {
  std::mt19937 random(25);
  for (int round = 0; round < 400; ++round) {
    const std::string base = RandomLines(random, true);
    const std::string source = RandomLines(random, false);
    SCOPED_TRACE("base:\n" + test::EscapeText(base) + "\nsource:\n" + test::EscapeText(source));
    ExpectAlike(base, source);
    if (round % 4 == 0) ExpectAlike(source, base);
    if (::testing::Test::HasFailure()) break;
  }
}

// Runs of comment lines longer than the export holds in memory: above a text line, a key mark
// (whose part is known only when its run ends), an obsolete key mark (likewise among the obsolete
// lines) and a keyword, and runs that a blank line or the end of the source drops.
TEST(StreamedExport, GivesWhatTheWholeExportGivesWithLongRunsOfComments) {
  std::string run;
  for (int i = 0; run.size() < 300 * 1024; ++i) {
    run += "; comment line " + std::to_string(i) + " of a long run above the line below it\r\n";
  }
  const std::string base = "LANGID: \"eng\"\r\n" + run + "PROGNAME: \"edit\"\r\n" + run +
                           "1: \"One\"\r\n" + run + "\r\n1+ \"yn\"\r\n" + run +
                           ";= 2: \"Old\"\r\n2: \"Two\"\r\n2+ \"k\"\r\n3+ \"a\"\r\n" + run;
  const std::string source = "LANGID: \"deu\"\r\n" + run + "PROGNAME: \"edit\"\r\n" + run +
                             "1: \"Eins\"\r\n" + run + ";? 1+ \"YN\"\r\n1+ \"jn\"\r\n" + run +
                             ";~ ;= 3+ \"A\"\r\n2: \"Zwei\"\r\n" + run + "\r\n;~ 3+ \"b\"\r\n" +
                             run;
  ExpectAlike(base, source);
  ExpectAlike(base, std::nullopt);
  ExpectAlike(source, base);
}

// A scratch file that cannot be made, or that fails its writes, ends the export with the
// system's error, whichever of its files is the first to need it.
TEST(StreamedExport, ReportsAScratchFileThatFails) {
  RandomTranslation random(7);
  const RandomPair pair = random.Next(true);
  for (const std::optional<std::size_t> after :
       {std::optional<std::size_t>(), std::optional<std::size_t>(100)}) {
    test::FakePlatform platform;
    platform.FailScratch(ENOSPC, after);
    StreamedExport exporter(platform, 0);
    MemorySource source(pair.translation), base(pair.base);
    StreamedExport::End end = exporter.ReadSource(source);
    if (end.kind == StreamedExport::End::Kind::kDone) end = exporter.ReadBase(base);
    std::vector<Finding> findings;
    int error = 0;
    if (end.kind == StreamedExport::End::Kind::kDone) {
      EXPECT_FALSE(exporter.Prepare({"", ""}, findings, &error));
      EXPECT_EQ(Described(findings), "");
    } else {
      EXPECT_EQ(end.kind, StreamedExport::End::Kind::kScratch);
      error = end.system_error;
    }
    EXPECT_EQ(error, ENOSPC);
  }
}

}  // namespace
}  // namespace mivota::exchange
