// Replays the seeds and every saved finding of each fuzz target through its checks, so that a
// fixed finding stays fixed in every build, sanitizers included.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "fuzz/check_source_check.h"
#include "fuzz/compile_source_check.h"
#include "fuzz/convert_check.h"
#include "fuzz/dump_round_trip_check.h"
#include "fuzz/lsp_framing_check.h"
#include "fuzz/po_import_check.h"
#include "fuzz/po_read_check.h"
#include "fuzz/read_language_file_check.h"
#include "mivota/langfile.h"
#include "tests/support/run.h"
#include "tools/po/po_file.h"

namespace mivota::test {
namespace {

// The span borrows the string's storage, so it is valid only while that string lives and is not
// changed. The callers below use it within the same expression or while their `bytes` is still in
// scope.
std::span<const std::uint8_t> AsBytes(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Runs `check` on every file of fuzz/corpus/<target>/ and fuzz/regressions/<target>/.
void Replay(const std::string& target,
            const std::function<std::string(const std::string&)>& check) {
  // Counts files over both directories together, so a target without saved findings still passes
  // on its seeds, while one without a single file fails at the end.
  int replayed = 0;
  for (const std::string& dir : {"fuzz/corpus/" + target, "fuzz/regressions/" + target}) {
    const std::string path = std::string(MIVOTA_SOURCE_DIR) + "/" + dir;
    for (const std::string& name : ListDir(path)) {
      // An unreadable file fails an ASSERT, which returns from Replay: the target's remaining
      // files are then not replayed. Using ASSERT here needs the function to return void.
      const auto bytes = ReadFile(path + "/" + name);
      ASSERT_TRUE(bytes.has_value()) << path << "/" << name;
      // A check answers with an empty string when all holds and with a description otherwise,
      // which the failure message shows. EXPECT lets the loop go on, so one run reports each file
      // that fails.
      EXPECT_EQ(check(*bytes), "") << dir << "/" << name;
      ++replayed;
    }
  }
  // Without this, a misspelt target or a wrong source directory could pass without having checked
  // a file.
  EXPECT_GT(replayed, 0) << "no seeds found below " << MIVOTA_SOURCE_DIR;
}

TEST(CompileSourceReplay, SeedsAndFindingsPassTheChecks) {
  Replay("compile_source",
         [](const std::string& bytes) { return fuzz::CheckCompileSource(bytes); });
}

TEST(ReadLanguageFileReplay, SeedsAndFindingsPassTheChecks) {
  Replay("read_language_file",
         [](const std::string& bytes) { return fuzz::CheckReadLanguageFile(AsBytes(bytes)); });
}

TEST(DumpRoundTripReplay, SeedsAndFindingsPassTheChecks) {
  Replay("dump_round_trip",
         [](const std::string& bytes) { return fuzz::CheckDumpRoundTrip(AsBytes(bytes)); });
}

TEST(CheckSourceReplay, SeedsAndFindingsPassTheChecks) {
  Replay("check_source", [](const std::string& bytes) { return fuzz::CheckCheckSource(bytes); });
}

TEST(ConvertReplay, SeedsAndFindingsPassTheChecks) {
  Replay("convert", [](const std::string& bytes) { return fuzz::CheckConvert(bytes); });
}

TEST(LspFramingReplay, SeedsAndFindingsPassTheChecks) {
  Replay("lsp_framing", [](const std::string& bytes) { return fuzz::CheckLspFraming(bytes); });
}

TEST(PoReadReplay, SeedsAndFindingsPassTheChecks) {
  Replay("po_read", [](const std::string& bytes) { return fuzz::CheckPoRead(bytes); });
}

TEST(PoImportReplay, SeedsAndFindingsPassTheChecks) {
  Replay("po_import", [](const std::string& bytes) { return fuzz::CheckPoImport(bytes); });
}

// The seeds are what gettext's tools write: each reads.
TEST(PoReadReplay, SeedsRead) {
  const std::string path = std::string(MIVOTA_SOURCE_DIR) + "/fuzz/corpus/po_read";
  for (const std::string& name : ListDir(path)) {
    const auto text = ReadFile(path + "/" + name);
    ASSERT_TRUE(text.has_value()) << name;
    po::PoFile file;
    const auto error = po::ReadPo(*text, file);
    // The streamed text is evaluated only when the expectation fails, which is when `error` holds
    // a value, so the dereferences never meet an empty optional.
    EXPECT_FALSE(error.has_value()) << name << ":" << error->line << ": " << error->message;
    // Reading without an error is not enough: a reader that skipped everything would also report
    // none.
    EXPECT_FALSE(file.entries.empty()) << name;
  }
}

// The dump sees only files the reader accepts: a seed it refuses would test nothing.
TEST(DumpRoundTripReplay, SeedsAreLanguageFiles) {
  const std::string path = std::string(MIVOTA_SOURCE_DIR) + "/fuzz/corpus/dump_round_trip";
  for (const std::string& name : ListDir(path)) {
    const auto bytes = ReadFile(path + "/" + name);
    ASSERT_TRUE(bytes.has_value()) << name;
    LanguageFile file;
    const auto error = ReadLanguageFile(AsBytes(*bytes), file);
    EXPECT_FALSE(error.has_value()) << name << ": " << (error ? error->message : "");
  }
}

}  // namespace
}  // namespace mivota::test
