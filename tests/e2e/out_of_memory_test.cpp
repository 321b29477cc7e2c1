// Memory running out, through mivotac_failing_alloc (a copy of the compiler whose allocations fail
// from the N-th one on) and through a limit of the address space of the compiler itself. Whatever
// allocation fails, the run ends with the one line "Runtime error 203" and exit status 203, writes
// no language file for the source in progress, leaves no temporary file, and leaves the language
// files of the sources before it complete. Memory stays exhausted after the first failure, so a
// report that allocated would end in std::terminate instead.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/batch.h"
#include "tests/support/faults.h"
#include "tests/support/process.h"
#include "tests/support/run.h"
#include "tests/support/sanitizers.h"

namespace mivota::test {
namespace {

// The console of a run that compiles the first `sources` sources of a batch.
std::string CompleteRun(int sources) {
  std::string out = Banner();
  for (int i = 0; i < sources; ++i) {
    out += Marked("Reading file " + BatchSourceName(i));
    out += Marked("Writing file " + BatchOutputName(i));
  }
  return out;
}

// Whether `run` compiled the first `sources` sources of a batch in `dir`; if it did, its console
// and language files are checked too.
bool ExpectCompleted(const RunResult& run, const TempDir& dir, int sources,
                     const BatchShape& shape) {
  if (run.status != 0) return false;
  EXPECT_BYTES(run.out, CompleteRun(sources));
  for (int i = 0; i < sources; ++i) {
    EXPECT_EQ(ReadFile(dir / BatchOutputName(i)), BatchLanguageFile(i, shape));
  }
  return true;
}

// Whether exhausted memory stopped `run`: status 203 and "Runtime error 203" as its last line,
// after whole lines of `complete_run`. `in_progress` gets the source it stopped in (-1 before the
// first).
testing::AssertionResult StoppedForWantOfMemory(const RunResult& run,
                                                const std::string& complete_run, int& in_progress) {
  const std::string runtime_error = "Runtime error 203\r\n";
  if (run.status != 203) {
    return testing::AssertionFailure()
           << "status " << run.status << ", signal " << run.signal << "\n"
           << run.out << run.err;
  }
  if (!run.out.ends_with(runtime_error)) return testing::AssertionFailure() << run.out;
  const std::string before = run.out.substr(0, run.out.size() - runtime_error.size());
  if (!complete_run.starts_with(before) || (!before.empty() && !before.ends_with("\n"))) {
    return testing::AssertionFailure() << "not whole lines of a complete run:\n" << run.out;
  }
  in_progress = -1;
  for (std::size_t at = before.find("Reading file "); at != std::string::npos;
       at = before.find("Reading file ", at + 1)) {
    ++in_progress;
  }
  return testing::AssertionSuccess();
}

// After a run stopped in source `in_progress`: the language files of the sources before it are
// complete, the others as they were (`old`, or none), and no other file was left behind.
void ExpectFilesAfterStop(const TempDir& dir, int sources, const BatchShape& shape, int in_progress,
                          const std::optional<std::string>& old) {
  std::size_t files = static_cast<std::size_t>(sources);  // the sources
  for (int i = 0; i < sources; ++i) {
    const std::optional<std::string> bytes = ReadFile(dir / BatchOutputName(i));
    if (i < in_progress) {
      EXPECT_EQ(bytes, BatchLanguageFile(i, shape)) << BatchOutputName(i);
    } else {
      EXPECT_EQ(bytes, old) << BatchOutputName(i);
    }
    if (bytes) ++files;
  }
  EXPECT_EQ(ListDir(dir.path()).size(), files) << "a file was left behind";
}

TEST(OutOfMemory, EveryFailingAllocationEndsWithRuntimeError203) {
  constexpr int kSources = 3;
  const BatchShape shape{5, 10};  // five string entries per source
  const std::string old = "the language file of an earlier run";
  const std::string complete_run = CompleteRun(kSources);

  std::set<int> failed_in_source;  // the sources in progress when an allocation failed
  for (int n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    ASSERT_LT(n, 10000) << "the run never completes";
    TempDir dir;
    WriteBatch(dir.path(), kSources, shape);
    for (int i = 0; i < kSources; ++i) WriteFile(dir / BatchOutputName(i), old);

    RunOptions options;
    options.argv = {MIVOTAC_FAILING_ALLOC_PATH, "*.TXT"};
    options.cwd = dir.path();
    options.extra_env = {"MIVOTA_FAIL_ALLOCATION=" + std::to_string(n)};
    const RunResult run = test::Run(options);
    EXPECT_EQ(run.err, "");
    if (ExpectCompleted(run, dir, kSources, shape)) break;
    int in_progress = -1;
    ASSERT_TRUE(StoppedForWantOfMemory(run, complete_run, in_progress));
    failed_in_source.insert(in_progress);
    ExpectFilesAfterStop(dir, kSources, shape, in_progress, old);
  }
  for (int i = 0; i < kSources; ++i) {
    EXPECT_TRUE(failed_in_source.contains(i)) << "no allocation failed in " << BatchSourceName(i);
  }
}

TEST(OutOfMemory, WhileANewFileHasItsTemporaryNameLeavesNoFileBehind) {
  // Memory runs out at the rename, when the complete new file stands under a hidden name.
  struct Case {
    const char* what;
    bool old_file;
    NewFile new_file;
  } cases[] = {
      {"an unnamed file linked to a temporary name, over an old file", true, NewFile::kUnnamed},
      {"a hidden name, nothing at the name", false, NewFile::kHiddenName},
      {"a hidden name, over an old file", true, NewFile::kHiddenName},
      {"an unnamed file that cannot be named", false, NewFile::kUnnameable},
  };
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (auto why = WhyNoNewFileAs(c.new_file)) {
      skipped.push_back(std::string(c.what) + ": " + *why);
      continue;
    }
    TempDir dir;
    WriteFile(dir / "LANG.TXT", "PROGNAME: \"edit\"\r\nLANGID: \"eng\"\r\n1: \"Yes\"\r\n");
    std::vector<std::string> listing = {"LANG.TXT"};
    if (c.old_file) {
      WriteFile(dir / "EDIT.ENG", "old bytes");
      listing.insert(listing.begin(), "EDIT.ENG");
    }
    RunOptions options;
    options.argv = {MIVOTAC_FAILING_ALLOC_PATH, "LANG.TXT"};
    options.cwd = dir.path();
    options.extra_env.push_back("MIVOTA_FAIL_ALLOCATION_AT_RENAME=1");
    AddFaults(options, FaultsFor(c.new_file));
    const RunResult run = test::Run(options);
    EXPECT_EQ(run.status, 203) << "signal " << run.signal;
    EXPECT_BYTES(run.out, Banner() + Marked("Reading file LANG.TXT") +
                              Marked("Writing file EDIT.ENG") + "Runtime error 203\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ListDir(dir.path()), listing);
    if (c.old_file) {
      EXPECT_EQ(ReadFile(dir / "EDIT.ENG"), "old bytes");
    }
  }
  SkipIfRowsSkipped(skipped);
}

// The companion command: whatever allocation fails, every command ends with the one line
// "mivota: out of memory" on standard error and status 1, after a part of what a complete run
// writes; every file it writes is complete or as it was, and no temporary file is left.
// Each command is a case of its own, so that the runs of the commands go side by side.
struct CompanionCase {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> outputs;  // the files the command writes, "old" before the run
  NewFile new_file = NewFile::kUnnamed;
  std::vector<std::string> in_place = {};  // files of the setting that the command rewrites
};

const CompanionCase kCompanionCases[] = {
    {"check against a base", {"check", "--reference", "BASE.TXT", "S.TXT", "BASE.TXT"}, {}},
    {"check, JSON with statistics", {"check", "--format=json", "--stats", "S.TXT"}, {}},
    {"convert to standard output", {"convert", "--to-utf8", "S.TXT"}, {}},
    {"convert to a file", {"convert", "--to-cp437", "UTF8.TXT", "-o", "OUT"}, {"OUT"}},
    {"convert to a file under a hidden name",
     {"convert", "--to-cp437", "UTF8.TXT", "-o", "OUT"},
     {"OUT"},
     NewFile::kHiddenName},
    {"dump to standard output, as JSON", {"dump", "--json", "EDIT.ENG"}, {}},
    {"dump two files to a directory",
     {"dump", "-d", "out", "EDIT.ENG", "sub/EDIT.DEU"},
     {"out/EDIT.ENG.TXT", "out/EDIT.DEU.TXT"}},
    {"dump two files to a directory under hidden names",
     {"dump", "-d", "out", "EDIT.ENG", "sub/EDIT.DEU"},
     {"out/EDIT.ENG.TXT", "out/EDIT.DEU.TXT"},
     NewFile::kHiddenName},
    {"compile two sources to a directory under hidden names",
     {"compile", "-d", "out", "BASE.TXT", "sub/DEU.TXT"},
     {"out/EDIT.ENG", "out/EDIT.DEU"},
     NewFile::kHiddenName},
    {"update a source in place",
     {"update", "-r", "BASE.TXT", "sub/DEU.TXT"},
     {},
     NewFile::kHiddenName,
     {"sub/DEU.TXT"}},
    {"export a PO file", {"po", "export", "-r", "BASE.TXT", "sub/DEU.TXT", "-o", "OUT"}, {"OUT"}},
};

void PrintTo(const CompanionCase& c, std::ostream* out) { *out << c.what; }

class CompanionOutOfMemory : public ::testing::TestWithParam<CompanionCase> {};

TEST_P(CompanionOutOfMemory, EveryFailingAllocationEndsWithItsReport) {
  const CompanionCase& c = GetParam();
  if (auto why = WhyNoNewFileAs(c.new_file)) {
    SkipIfRowsSkipped({std::string(c.what) + ": " + *why});
    return;
  }
  const std::string head = "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n";
  const std::string base = head + "1: \"Save %s?\"\r\n2: \"Quit\"\r\n3: \"Help\"\r\n";
  const std::string source =
      head + "1: \"Speichern %n?\"\r\n2: \"%q\"\r\n9: \"x\"\r\nYESDEF: \"Ja\"\r\n";
  const std::string old = "the dump of an earlier run";
  // The files of each run, made once and copied.
  TempDir fresh;
  WriteFile(fresh / "BASE.TXT", base);
  WriteFile(fresh / "S.TXT", source);
  WriteFile(fresh / "UTF8.TXT", "1: \"\xC3\xA4\"\n");
  ASSERT_EQ(RunMivotac(fresh.path(), {"BASE.TXT"}).status, 0);
  ASSERT_EQ(::mkdir((fresh / "sub").c_str(), 0755), 0);
  WriteFile(fresh / "sub/DEU.TXT", "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n1: \"Ja\"\r\n");
  ASSERT_EQ(RunMivotac(fresh / "sub", {"DEU.TXT"}).status, 0);
  ASSERT_EQ(::mkdir((fresh / "out").c_str(), 0755), 0);
  for (const std::string& output : c.outputs) WriteFile(fresh / output, old);
  const auto setting = [&](const TempDir& dir) {
    for (const char* sub : {"sub", "out"}) ASSERT_EQ(::mkdir((dir / sub).c_str(), 0755), 0);
    for (const char* sub : {"", "sub/", "out/"}) {
      for (const std::string& name : ListDir(fresh / sub)) {
        if (name == "sub" || name == "out") continue;
        WriteFile(dir / (sub + name), ReadFile(fresh / (sub + name)).value_or(""));
      }
    }
  };
  const auto run_with = [&](const TempDir& dir, std::optional<int> failing) {
    RunOptions options = ProgramIn(dir.path(), c.args, MIVOTA_FAILING_ALLOC_PATH);
    if (failing) options.extra_env = {"MIVOTA_FAIL_ALLOCATION=" + std::to_string(*failing)};
    AddFaults(options, FaultsFor(c.new_file));
    return test::Run(options);
  };
  TempDir complete_dir;
  setting(complete_dir);
  const RunResult complete = run_with(complete_dir, std::nullopt);
  ASSERT_EQ(complete.err.find("out of memory"), std::string::npos) << complete.err;
  std::vector<std::string> listing = ListDir(complete_dir.path());
  for (int n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    ASSERT_LT(n, 20000) << "the run never completes";
    TempDir dir;
    setting(dir);
    const RunResult run = run_with(dir, n);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(ListDir(dir.path()), listing) << "a file was left behind";
    for (const char* sub : {"out", "sub"}) {
      EXPECT_EQ(ListDir(dir / sub), ListDir(complete_dir / sub)) << "a file was left behind";
    }
    for (const std::string& output : c.outputs) {
      const std::optional<std::string> bytes = ReadFile(dir / output);
      EXPECT_TRUE(bytes == old || bytes == ReadFile(complete_dir / output)) << output;
    }
    for (const std::string& file : c.in_place) {
      const std::optional<std::string> bytes = ReadFile(dir / file);
      EXPECT_TRUE(bytes == ReadFile(fresh / file) || bytes == ReadFile(complete_dir / file))
          << file;
    }
    if (run.status == complete.status && run.err == complete.err) {
      EXPECT_BYTES(run.out, complete.out);
      break;
    }
    const std::string report = "mivota: out of memory\n";
    ASSERT_EQ(run.status, 1) << run.err;
    ASSERT_TRUE(run.err.ends_with(report)) << run.err;
    EXPECT_TRUE(complete.err.starts_with(run.err.substr(0, run.err.size() - report.size())))
        << run.err;
    EXPECT_TRUE(complete.out.starts_with(run.out)) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, CompanionOutOfMemory, ::testing::ValuesIn(kCompanionCases),
                         [](const ::testing::TestParamInfo<CompanionCase>& info) {
                           std::string name;
                           for (const char* at = info.param.what; *at != '\0'; ++at) {
                             if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
                           }
                           return name;
                         });

TEST(OutOfMemory, WhileAFileOfTheCompanionCommandHasItsTemporaryNameLeavesNoFileBehind) {
  // Memory runs out at the rename, when the complete new file stands under a hidden name.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string output;
    NewFile new_file;
  } cases[] = {
      {"convert, a hidden name",
       {"convert", "--to-utf8", "S.TXT", "-o", "OUT"},
       "OUT",
       NewFile::kHiddenName},
      {"convert, an unnamed file linked to a temporary name",
       {"convert", "--to-utf8", "S.TXT", "-o", "OUT"},
       "OUT",
       NewFile::kUnnamed},
      {"dump -d, a hidden name",
       {"dump", "-d", ".", "EDIT.ENG"},
       "EDIT.ENG.TXT",
       NewFile::kHiddenName},
      {"dump -o, an unnamed file that cannot be named",
       {"dump", "-o", "OUT", "EDIT.ENG"},
       "OUT",
       NewFile::kUnnameable},
  };
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (auto why = WhyNoNewFileAs(c.new_file)) {
      skipped.push_back(std::string(c.what) + ": " + *why);
      continue;
    }
    TempDir dir;
    WriteFile(dir / "S.TXT", "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n1: \"Yes\"\r\n");
    ASSERT_EQ(RunMivotac(dir.path(), {"S.TXT"}).status, 0);
    WriteFile(dir / c.output, "old bytes");
    const std::vector<std::string> listing = ListDir(dir.path());
    RunOptions options = ProgramIn(dir.path(), c.args, MIVOTA_FAILING_ALLOC_PATH);
    options.extra_env.push_back("MIVOTA_FAIL_ALLOCATION_AT_RENAME=1");
    AddFaults(options, FaultsFor(c.new_file));
    const RunResult run = test::Run(options);
    EXPECT_EQ(run.status, 1) << "signal " << run.signal;
    EXPECT_EQ(run.err, "mivota: out of memory\n");
    EXPECT_EQ(ListDir(dir.path()), listing);
    EXPECT_EQ(ReadFile(dir / c.output), "old bytes");
  }
  SkipIfRowsSkipped(skipped);
}

TEST(OutOfMemory, EveryAddressSpaceLimitEndsARunWithItsLinesOrRuntimeError203) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "SKIPPED UNDER ADDRESSSANITIZER: its shadow memory needs terabytes of address "
                    "space, so no limit leaves the compiler's own allocations to fail";
  }
  // From limits too small for the loader, up to the first at which the compile succeeds, in
  // steps of one page: a run that fails before the compiler's own code runs (the loader's or the
  // C library's start-up message and status 127, or a kill with nothing written at all) is below
  // the range; from the first run that reaches the compiler on, every run ends with its normal
  // lines and status 0, or with "Runtime error 203" as its last line and status 203, never by a
  // signal and never with a word on standard error.
  constexpr int kSources = 3;
  const BatchShape shape{5, 10};
  struct Case {
    const char* what;
    std::string arg;
    bool old_files;  // the language files of an earlier run stand there
  } cases[] = {
      {"one new file, no wildcards", BatchSourceName(0), false},
      {"a batch over the files of an earlier run", "*.TXT", true},
  };
  constexpr long kPage = 4096;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int sources = c.arg == "*.TXT" ? kSources : 1;
    const std::string complete_run = CompleteRun(sources);
    const std::optional<std::string> old =
        c.old_files ? std::optional<std::string>("the language file of an earlier run")
                    : std::nullopt;
    bool reached = false;
    int out_of_memory_runs = 0;
    for (long limit = 256 * 1024;; limit += kPage) {
      SCOPED_TRACE("address space limit " + std::to_string(limit));
      ASSERT_LT(limit, 256L << 20) << "the compile never succeeds";
      TempDir dir;
      WriteBatch(dir.path(), sources, shape);
      for (int i = 0; old && i < sources; ++i) WriteFile(dir / BatchOutputName(i), *old);
      RunOptions options;
      options.argv = {MIVOTAC_PATH, c.arg};
      options.cwd = dir.path();
      options.address_space_limit = limit;
      const RunResult run = test::Run(options);
      // Below the range: the start-up message and status 127, or a kill without a word.
      const bool before_main =
          run.out.empty() && (run.status == 127 || (run.signal != 0 && run.err.empty()));
      if (!reached && before_main) continue;
      reached = true;
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.err, "");
      if (ExpectCompleted(run, dir, sources, shape)) break;
      int in_progress = -1;
      ASSERT_TRUE(StoppedForWantOfMemory(run, complete_run, in_progress));
      ++out_of_memory_runs;
      ExpectFilesAfterStop(dir, sources, shape, in_progress, old);
    }
    EXPECT_GT(out_of_memory_runs, 0) << "no limit let the compiler's own allocations fail";
  }
}

}  // namespace
}  // namespace mivota::test
