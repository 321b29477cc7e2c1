// The mivota commands run in process, on a platform held in memory, as main runs them: their
// usage errors, their refusals and their failed writes, each the report on standard error, the
// exit status and the files left. The real system's side of the same faults (a full disk, a
// closed pipe, permissions, links, FIFOs) is proved end to end (tests/e2e), and what the commands
// make of their inputs by the golden cases (tests/cases/mivota).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_platform.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/context.h"
#include "tools/mivota/stream.h"

namespace mivota::test {
namespace {

struct Ran {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs `args` (the command's name first) on `platform`, as main does: the streams bound to it, the
// command found in the table, its output finished.
Ran RunCommand(FakePlatform& platform, const std::vector<std::string_view>& args) {
  tool::Stream::Bind(&platform);
  tool::Context context{platform, tool::Stream::Output(), tool::Stream::Error()};
  int status = -1;
  for (const tool::Command& command : tool::Commands()) {
    if (command.name == args.front()) {
      status = tool::FinishOutput(command.run(context, std::span(args).subspan(1)));
    }
  }
  tool::Stream::Bind(nullptr);
  EXPECT_NE(status, -1) << "no command " << args.front();
  return {status, platform.standard_output(), platform.standard_error()};
}

std::string Usage(std::string_view command, std::string_view text) {
  return "mivota " + std::string(command) + ": " + std::string(text) + "\nTry 'mivota " +
         std::string(command) + " --help' for more information.\n";
}

const std::string kBase = "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n1: \"One\"\r\n";
const std::string kTranslation = "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n1: \"Eins\"\r\n";
// kBase with a second string, which brings DE.TXT out of step.
const std::string kNewBase = kBase + "2: \"Two\"\r\n";

// A platform with the base EN.TXT, its new release NEW.TXT and the translation DE.TXT.
void AddSources(FakePlatform& platform) {
  platform.AddFile("EN.TXT", kBase);
  platform.AddFile("NEW.TXT", kNewBase);
  platform.AddFile("DE.TXT", kTranslation);
}

TEST(CommandRun, UsageErrorsWriteNothing) {
  struct Case {
    std::vector<std::string_view> args;
    std::string err;  // its text, as UsageErrorText frames it
  };
  const Case cases[] = {
      {{"check"}, "no SOURCE given"},
      {{"compile"}, "no SOURCE given"},
      {{"compile", "-o", "A", "-d", "D", "EN.TXT"}, "give one of --output and --output-dir"},
      {{"compile", "-o", "-", "-v", "EN.TXT"},
       "-v prints on standard output, where --output - writes the language file"},
      {{"compile", "-o", "A", "EN.TXT", "DE.TXT"}, "--output takes one SOURCE"},
      {{"convert", "--to-utf8"}, "no IN given"},
      {{"convert", "--to-utf8", "EN.TXT", "-o", "A", "-oB"}, "--output given twice"},
      {{"dump"}, "no FILE given"},
      {{"dump", "-o", "A", "-o", "B", "EDIT.ENG"}, "--output given twice"},
      {{"dump", "-d", "", "EDIT.ENG"}, "--output-dir needs a directory"},
      {{"init"}, "no --reference BASE given"},
      {{"init", "-r", "EN.TXT"}, "no --langid ID given"},
      {{"init", "-r", "EN.TXT", "-l", "deu", "-o", "sub/"}, "--output needs a file name"},
      {{"init", "-r", "EN.TXT", "-l", "deu", "-oA", "-oB"}, "--output given twice"},
      {{"update"}, "no SOURCE given"},
      {{"update", "-r"}, "option '-r' needs a value"},
      {{"update", "-o", "X", "DE.TXT"}, "unknown option '-o'"},
      {{"status"}, "no SOURCE given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args.front()) + " " + c.err);
    FakePlatform platform;
    AddSources(platform);
    const Ran ran = RunCommand(platform, c.args);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, Usage(c.args.front(), c.err));
    EXPECT_EQ(platform.Paths(), (std::vector<std::string>{"DE.TXT", "EN.TXT", "NEW.TXT"}));
  }
  // A group's subcommand frames its errors with both words.
  FakePlatform platform;
  const Ran po = RunCommand(platform, {"po", "export", "-o", "a/"});
  EXPECT_EQ(po.status, 2);
  EXPECT_EQ(po.err, Usage("po export", "--output needs a file name"));
}

// Each command that writes a file, with each step of the file's replacement failing: the
// report names the file and the system's reason, the status is 1, and what stood at the name is
// left as it was, with no other file beside it.
TEST(CommandRun, AFailedWriteLeavesWhatStoodThere) {
  struct Writer {
    std::vector<std::string_view> args;
    std::string target;                 // the file written
    std::optional<std::string> before;  // what stands there before
  };
  const Writer writers[] = {
      {{"convert", "--to-utf8", "EN.TXT", "-o", "OUT"}, "OUT", "old"},
      {{"init", "-r", "EN.TXT", "-l", "fra", "-o", "OUT"}, "OUT", std::nullopt},
      {{"update", "-r", "NEW.TXT", "DE.TXT"}, "DE.TXT", kTranslation},
      {{"po", "export", "-r", "NEW.TXT", "DE.TXT", "-o", "OUT"}, "OUT", "old"},
  };
  enum class Fault { kRefused, kWrite, kCommit };
  struct Case {
    Fault fault;
    std::string reason;
  };
  const Case cases[] = {
      {Fault::kRefused, "Permission denied"},
      {Fault::kWrite, "File too large"},
      {Fault::kCommit, "Operation not permitted"},
  };
  for (const Writer& writer : writers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(writer.args.front()) + ": " + c.reason);
      FakePlatform platform;
      AddSources(platform);
      const bool in_place = writer.target == "DE.TXT";
      if (!in_place && writer.before) platform.AddFile(writer.target, *writer.before);
      FakePlatform::OutputKnobs& knobs = platform.Output(writer.target);
      knobs.refuse = c.fault == Fault::kRefused;
      if (c.fault == Fault::kWrite) knobs.fail_write_after = 1;
      knobs.fail_commit = c.fault == Fault::kCommit;
      const Ran ran = RunCommand(platform, writer.args);
      EXPECT_EQ(ran.status, 1);
      EXPECT_EQ(ran.out, "");
      EXPECT_EQ(ran.err, "mivota: " + writer.target + ": cannot write: " + c.reason + "\n");
      EXPECT_EQ(platform.Bytes(writer.target), writer.before);
      std::vector<std::string> paths = {"DE.TXT", "EN.TXT", "NEW.TXT"};
      if (!in_place && writer.before) paths.push_back(writer.target);
      std::sort(paths.begin(), paths.end());
      EXPECT_EQ(platform.Paths(), paths);
    }
  }
}

// Standard output that fails: any reason but a closed pipe is reported once, at the end, and a
// closed pipe ends the run quietly; either way the status is 1, and the commands stop writing.
TEST(CommandRun, AFailedStandardOutputFailsTheRun) {
  const std::vector<std::string_view> commands[] = {
      {"convert", "--to-utf8", "EN.TXT"},
      {"status", "-r", "NEW.TXT", "DE.TXT"},
      {"update", "--dry-run", "-r", "NEW.TXT", "DE.TXT"},
      {"po", "export", "-r", "NEW.TXT", "DE.TXT"},
      {"compile", "-o", "-", "EN.TXT"},
  };
  struct Case {
    int error;
    std::string err;
  };
  const Case cases[] = {
      {EIO, "mivota: standard output: cannot write: Input/output error\n"},
      {ENOSPC, "mivota: standard output: cannot write: No space left on device\n"},
      {EPIPE, ""},
  };
  for (const std::vector<std::string_view>& args : commands) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(args.front()) + ": " + std::to_string(c.error));
      FakePlatform platform;
      AddSources(platform);
      platform.FailStandard(StandardStream::kOutput, c.error, 4);
      const Ran ran = RunCommand(platform, args);
      EXPECT_EQ(ran.status, 1);
      EXPECT_EQ(ran.out.size(), 4u);
      EXPECT_EQ(ran.err, c.err);
      EXPECT_EQ(platform.Paths(), (std::vector<std::string>{"DE.TXT", "EN.TXT", "NEW.TXT"}));
    }
  }
}

// A base with more key lines than `status` holds in memory keeps the rest in a scratch file of
// the platform: when it cannot be made, or fails once written to, the base is reported with the
// system's reason and nothing is counted.
TEST(CommandRun, AFailedScratchFileFailsStatus) {
  std::string keys = kBase;
  for (int i = 0; i < 64 * 1024 + 1; ++i) keys += "1+ \"k\"\r\n";
  struct Case {
    int error;
    std::optional<std::size_t> after;  // bytes written before it fails; nothing: it is never made
    std::string reason;
  };
  const Case cases[] = {
      {EACCES, std::nullopt, "Permission denied"},
      {ENOSPC, 0, "No space left on device"},
      // The records held in memory (of 40 bytes) go out; the link of the next one to them fails.
      {EIO, 64 * 1024 * 40, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    FakePlatform platform;
    AddSources(platform);
    platform.AddFile("KEYS.TXT", keys);
    platform.FailScratch(c.error, c.after);
    const Ran ran = RunCommand(platform, {"status", "-r", "KEYS.TXT", "DE.TXT"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err,
              "mivota: KEYS.TXT: cannot keep the digests of its key lines in a temporary file: " +
                  c.reason + "\n");
    EXPECT_EQ(std::count(platform.calls().begin(), platform.calls().end(), "scratch"), 1);
  }
  // Without a fault the same base is counted from the scratch file.
  FakePlatform platform;
  AddSources(platform);
  platform.AddFile("KEYS.TXT", keys);
  const Ran ran = RunCommand(platform, {"status", "-r", "KEYS.TXT", "DE.TXT"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_NE(ran.out, "");
}

// po export keeps the lines of its sources, sorted into pieces, and its entries in scratch files
// of the platform once they outgrow memory (1 MiB each): when one cannot be made, or fails once
// written to, the source being read is reported with the system's reason and nothing is
// written.
TEST(CommandRun, AFailedScratchFileFailsPoExport) {
  std::string keys = kBase;
  for (int i = 0; i < 150'000; ++i) keys += "1+ \"k\"\r\n";
  struct Case {
    int error;
    std::optional<std::size_t> after;  // bytes written before it fails; nothing: it is never made
    std::string reason;
  };
  const Case cases[] = {
      {EACCES, std::nullopt, "Permission denied"},
      {ENOSPC, 0, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    FakePlatform platform;
    AddSources(platform);
    platform.AddFile("KEYS.TXT", keys);
    platform.FailScratch(c.error, c.after);
    const Ran ran =
        RunCommand(platform, {"po", "export", "-r", "KEYS.TXT", "DE.TXT", "-o", "DE.PO"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err,
              "mivota: KEYS.TXT: cannot keep its lines in a temporary file: " + c.reason + "\n");
    EXPECT_FALSE(platform.Bytes("DE.PO"));
  }
  // Without a fault the same export goes through the scratch files.
  FakePlatform platform;
  AddSources(platform);
  platform.AddFile("KEYS.TXT", keys);
  const Ran ran = RunCommand(platform, {"po", "export", "-r", "KEYS.TXT", "DE.TXT", "-o", "DE.PO"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  const std::optional<std::string> po = platform.Bytes("DE.PO");
  ASSERT_TRUE(po.has_value());
  EXPECT_NE(po->find("\nmsgctxt \"1+150000\"\nmsgid \"K\"\nmsgstr \"\"\n"), std::string::npos);
  EXPECT_GT(std::count(platform.calls().begin(), platform.calls().end(), "scratch"), 0);
}

// What the commands refuse to write over, found through the platform alone.
TEST(CommandRun, RefusesToWriteOverWhatItMustKeep) {
  struct Case {
    std::string what;
    std::vector<std::string_view> args;
    std::string err;
  };
  const Case cases[] = {
      {"init onto a file",
       {"init", "-r", "EN.TXT", "-l", "fra", "-o", "DE.TXT"},
       "DE.TXT: error: exists already: init writes a new source only (a translation is brought "
       "in step with the base by 'mivota update')\n"},
      {"init onto a directory",
       {"init", "-r", "EN.TXT", "-l", "fra", "-o", "sub"},
       "sub: error: is a directory\n"},
      {"convert onto a directory",
       {"convert", "--to-utf8", "EN.TXT", "-o", "sub"},
       "sub: error: cannot be replaced: it is a directory, not a regular file that may be "
       "written\n"},
      {"an input that is missing",
       {"convert", "--to-utf8", "GONE.TXT"},
       "mivota: GONE.TXT: cannot open: No such file or directory\n"},
      {"a directory made where a file stands",
       {"compile", "-d", "EN.TXT/out", "DE.TXT"},
       "mivota: EN.TXT/out: cannot make the directory: Not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    AddSources(platform);
    platform.AddDirectory("sub");
    const Ran ran = RunCommand(platform, c.args);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, c.err);
    EXPECT_EQ(platform.Bytes("DE.TXT"), kTranslation);
    EXPECT_EQ(platform.Paths(), (std::vector<std::string>{"DE.TXT", "EN.TXT", "NEW.TXT"}));
  }
}

// A run that succeeds writes through the platform alone: the replaced file and its calls.
TEST(CommandRun, WritesThroughThePlatformAlone) {
  FakePlatform platform;
  AddSources(platform);
  const Ran ran = RunCommand(platform, {"update", "-r", "NEW.TXT", "DE.TXT"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "");
  EXPECT_NE(platform.Bytes("DE.TXT"), kTranslation);
  // The source is locked before it is read, and until its replacement is committed.
  const std::vector<std::string>& calls = platform.calls();
  const auto at = [&](std::string_view call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  EXPECT_LT(at("lock DE.TXT"), at("open DE.TXT"));
  EXPECT_LT(at("open DE.TXT"), at("begin DE.TXT"));
  EXPECT_LT(at("begin DE.TXT"), at("commit"));
  EXPECT_EQ(calls.back(), "unlock");
}

}  // namespace
}  // namespace mivota::test
