// Commands that rewrite a file they read (update, convert in place, po import onto an existing
// source) hold its lock from before they read it until after their rename: two of them on one
// file take turns, and one that finds the file replaced while it waited writes nothing.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd.h"
#include "tests/support/process.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

const std::string kSource =
    "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n;= 1: \"Yes\"\r\n1: \"Ja\"\r\n";
const std::string kBaseA = "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n1: \"Yes\"\r\n2: \"No\"\r\n";
const std::string kBaseB =
    "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n1: \"Yes\"\r\n3: \"Maybe\"\r\n";

std::string ChangedReport(const std::string& file) {
  return "mivota: " + file + ": changed while this command ran: nothing written\n";
}

// What DE.TXT holds after update runs with the bases `bases`, one after the other.
std::string UpdatedInTurn(const std::vector<std::string>& bases) {
  TempDir dir;
  WriteFile(dir / "A.TXT", kBaseA);
  WriteFile(dir / "B.TXT", kBaseB);
  WriteFile(dir / "DE.TXT", kSource);
  for (const std::string& base : bases) {
    EXPECT_EQ(RunMivota(dir.path(), {"update", "-r", base, "DE.TXT"}).status, 0);
  }
  return ReadFile(dir / "DE.TXT").value_or("");
}

// Two updates of one source at once, 300 times over: each that ends with status 0 has its work in
// the source (the two in one order or the other), and one that found the source replaced while
// it waited says so, with status 1, and leaves the other's work.
TEST(RewriteLock, TwoUpdatesOfOneSourceLoseNoRun) {
  const std::string a = UpdatedInTurn({"A.TXT"}), b = UpdatedInTurn({"B.TXT"});
  const std::string ab = UpdatedInTurn({"A.TXT", "B.TXT"});
  const std::string ba = UpdatedInTurn({"B.TXT", "A.TXT"});
  ASSERT_EQ((std::set<std::string>{kSource, a, b, ab, ba}).size(), 5u);
  TempDir dir;
  WriteFile(dir / "A.TXT", kBaseA);
  WriteFile(dir / "B.TXT", kBaseB);
  int lost = 0;
  for (int pair = 0; pair < 300; ++pair) {
    WriteFile(dir / "DE.TXT", kSource);
    Child first(ProgramIn(dir.path(), {"update", "-r", "A.TXT", "DE.TXT"}, MIVOTA_PATH));
    Child second(ProgramIn(dir.path(), {"update", "-r", "B.TXT", "DE.TXT"}, MIVOTA_PATH));
    const RunResult run_a = first.Wait(), run_b = second.Wait();
    const std::string now = ReadFile(dir / "DE.TXT").value_or("(none)");
    const bool a_ok = run_a.status == 0, b_ok = run_b.status == 0;
    for (const RunResult* run : {&run_a, &run_b}) {
      if (run->status != 0) {
        EXPECT_EQ(run->status, 1);
        EXPECT_EQ(run->err, ChangedReport("DE.TXT"));
      } else {
        EXPECT_EQ(run->err, "");
      }
    }
    const bool kept = a_ok && b_ok ? now == ab || now == ba
                      : a_ok       ? now == a
                      : b_ok       ? now == b
                                   : false;
    lost += kept ? 0 : 1;
    if (!kept) {
      ADD_FAILURE() << "pair " << pair << ": status " << run_a.status << " and " << run_b.status
                    << ", the source:\n"
                    << now;
      break;
    }
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"A.TXT", "B.TXT", "DE.TXT"}));
}

// Whether the process `pid` waits for a lock, as /proc/locks shows a waiter ("->").
bool WaitsForALock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  const std::string owner = " " + std::to_string(pid) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(owner) != std::string::npos) return true;
  }
  return false;
}

// A command that waited for the lock while another program renamed a new file over the one it
// opened writes nothing, and leaves the new file as it is.
TEST(RewriteLock, AFileReplacedWhileTheCommandWaitedIsNotWritten) {
  const std::string po =
      "msgid \"\"\nmsgstr \"\"\n\"X-Mivota-LangId: deu\\n\"\n\"X-Mivota-ProgName: edit\\n\"\n\n"
      "msgctxt \"1:\"\nmsgid \"Yes\"\nmsgstr \"Ja\"\n";
  struct Case {
    std::vector<std::string> args;
    std::string file;  // the file it rewrites
  } cases[] = {
      {{"update", "-r", "A.TXT", "DE.TXT"}, "DE.TXT"},
      {{"convert", "--to-cp437", "DE.TXT", "-o", "DE.TXT"}, "DE.TXT"},
      {{"po", "import", "de.po", "-o", "DE.TXT"}, "DE.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TempDir dir;
    WriteFile(dir / "A.TXT", kBaseA);
    WriteFile(dir / "de.po", po);
    WriteFile(dir / c.file, kSource);
    // The test holds the lock, as another command would while it rewrites the file.
    Fd held(::open((dir / c.file).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held);
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    Child child(ProgramIn(dir.path(), c.args, MIVOTA_PATH));
    ASSERT_EQ(child.setup_error(), "");
    bool waits = false;
    for (int i = 0; i < 2000 && !(waits = WaitsForALock(child.pid())); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(waits) << "the command never waited for the lock";
    const std::string replaced = kSource + "; replaced by another program\r\n";
    WriteFile(dir / "NEW", replaced);
    ASSERT_EQ(std::rename((dir / "NEW").c_str(), (dir / c.file).c_str()), 0);
    held.Reset();
    const RunResult run = child.Wait();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, ChangedReport(c.file));
    EXPECT_EQ(run.out, "");
    EXPECT_BYTES(ReadFile(dir / c.file).value_or(""), replaced);
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"A.TXT", "DE.TXT", "de.po"}));
  }
}

// The lock is let go at the end: a second run finds it free, and one that finds nothing to lock
// (a stream, a dry run) takes none.
TEST(RewriteLock, RunsInTurnEachWriteTheirOwn) {
  TempDir dir;
  WriteFile(dir / "A.TXT", kBaseA);
  WriteFile(dir / "DE.TXT", kSource);
  EXPECT_EQ(RunMivota(dir.path(), {"update", "-r", "A.TXT", "DE.TXT"}).status, 0);
  const std::string updated = ReadFile(dir / "DE.TXT").value_or("");
  EXPECT_NE(updated, kSource);
  EXPECT_EQ(RunMivota(dir.path(), {"convert", "--to-utf8", "DE.TXT", "-o", "DE.TXT"}).status, 0);
  EXPECT_EQ(RunMivota(dir.path(), {"convert", "--to-cp437", "DE.TXT", "-o", "DE.TXT"}).status, 0);
  EXPECT_BYTES(ReadFile(dir / "DE.TXT").value_or(""), updated);
  // A dry run, which changes nothing, waits for no lock.
  Fd held(::open((dir / "DE.TXT").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  EXPECT_EQ(RunMivota(dir.path(), {"update", "--dry-run", "-r", "A.TXT", "DE.TXT"}).status, 0);
}

}  // namespace
}  // namespace mivota::test
