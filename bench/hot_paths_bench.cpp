// Microbenchmarks of the hot paths: the line scanner over a large source in memory, the handling
// of string lines (as the reader does it, and the general way), and building the image of a full
// string table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "langdata/language_file.h"
#include "langdata/record.h"
#include "source/byte_source.h"
#include "source/fast_paths.h"
#include "source/line_scanner.h"
#include "source/reader.h"

namespace mivota {
namespace {

// A small deterministic generator, so that every run scans the same bytes.
class Lcg {
 public:
  explicit Lcg(std::uint64_t seed = 20261222) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }

 private:
  std::uint64_t state_;
};

constexpr const char* kWords[] = {
    "file",  "save",   "open",    "close", "print", "page", "line",  "column", "window", "text",
    "error", "memory", "disk",    "drive", "name",  "full", "found", "cannot", "read",   "write",
    "block", "mark",   "printer", "menu",  "help",  "undo", "redo",  "select", "margin", "tab"};
constexpr const char* kTails[] = {"", " %s", " %n of %n", "^G", " #41", " %y", "^[", ""};

std::string Phrase(Lcg& rng) {
  std::string text;
  const std::uint32_t words = 2 + rng.Below(5);
  for (std::uint32_t i = 0; i < words; ++i) {
    if (i != 0) text += ' ';
    text += kWords[rng.Below(std::size(kWords))];
  }
  return text + kTails[rng.Below(std::size(kTails))];
}

// A typical source: a header, then `strings` string numbers (cycling through 1 to 500) with
// comments, joined text lines and key lines, every line ended by CR LF. Each seed gives other
// texts.
std::string MakeSource(int strings, std::uint64_t seed = 20261222) {
  Lcg rng(seed);
  std::string source =
      "; generated for the benchmarks\r\nLANGID: \"eng\"\r\nPROGNAME: \"bench\"\r\n"
      "YESDEF: \"Y\"\r\nNODEF: \"N\"\r\nENTER: \"Enter\"\r\n\r\n";
  for (int i = 0; i < strings; ++i) {
    const std::string number = std::to_string(1 + i % kMaxStringNumber);
    if (rng.Below(7) == 0) source += "; " + Phrase(rng) + "\r\n";
    source += number + ": \"" + Phrase(rng) + "\"\r\n";
    if (rng.Below(5) == 0) source += number + ": \" " + Phrase(rng) + "\"\r\n";
    if (rng.Below(3) == 0) source += number + "+ \"yn\" the answers\r\n";
  }
  return source;
}

// The scanner alone: lines cut from a source of about 8 MB.
void BM_LineScanner(benchmark::State& state) {
  const std::string source = MakeSource(200000);
  std::uint64_t lines = 0;
  for (auto _ : state) {
    MemorySource bytes(source);
    LineScanner scanner(bytes);
    Str255 line;
    while (scanner.Next(line) == LineScanner::Result::kLine) benchmark::DoNotOptimize(line);
    lines += scanner.physical_line();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(lines));
}
BENCHMARK(BM_LineScanner)->Unit(benchmark::kMillisecond);

// A whole source of 300 strings read into the record: the scanner, the tags, keywords, the
// placeholder check, the escapes and the merging of texts, as one compile does them.
void BM_ReadSource(benchmark::State& state) {
  const std::string source = MakeSource(static_cast<int>(state.range(0)));
  LanguageRecord record;
  for (auto _ : state) {
    ClearStringTable(record);
    ResetHeader(record.header);
    MemorySource bytes(source);
    if (ReadSource(bytes, record)) state.SkipWithError("the source was refused");
    FreeStringTable(record);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_ReadSource)->Arg(300);

// The compile work of a batch without its input and output: 2,000 different sources of 300
// strings (about 30 MB, more than the caches hold) read into one record one after the other,
// each then made into the image of its language file, as the compiler does them.
void BM_CompileBatch(benchmark::State& state) {
  std::vector<std::string> sources;
  std::size_t bytes = 0;
  for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
    sources.push_back(MakeSource(300, seed));
    bytes += sources.back().size();
  }
  LanguageRecord record;
  std::vector<std::uint8_t> image;
  for (auto _ : state) {
    for (const std::string& source : sources) {
      ClearStringTable(record);
      ResetHeader(record.header);
      MemorySource input(source);
      if (ReadSource(input, record)) state.SkipWithError("a source was refused");
      if (BuildLanguageFile(record, image)) state.SkipWithError("a table was refused");
      benchmark::DoNotOptimize(image.data());
      FreeStringTable(record);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CompileBatch)->Unit(benchmark::kMillisecond);

// The string lines of the benchmark below, already cut from their source: text lines and now and
// then a key line.
std::vector<Str255> StringLines() {
  Lcg rng;
  std::vector<Str255> lines;
  for (int i = 0; i < 1000; ++i) {
    const std::string number = std::to_string(1 + i % kMaxStringNumber);
    const std::string text =
        i % 4 == 3 ? number + "+ \"yn\"" : number + ": \"" + Phrase(rng) + "\"";
    lines.emplace_back(text);
  }
  return lines;
}

// Hands the lines of StringLines to `handle(line, line_no, record)` one after the other, and
// empties the record, untimed, after each round.
template <typename Handle>
void HandleLines(benchmark::State& state, Handle handle) {
  const std::vector<Str255> lines = StringLines();
  LanguageRecord record;
  for (auto _ : state) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (handle(lines[i], static_cast<std::uint16_t>(i + 1), record)) {
        state.SkipWithError("a line was refused");
      }
    }
    state.PauseTiming();
    FreeStringTable(record);
    ClearStringTable(record);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}

// String lines alone, already cut from their source, as ReadSource handles them: one text line
// after another, each as the view the scanner gives, with the bytes after it that may be read.
void BM_HandleStringLine(benchmark::State& state) {
  Str255 scratch;
  std::string padded;
  HandleLines(state, [&](const Str255& line, std::uint16_t line_no, LanguageRecord& record) {
    padded.assign(line.view());
    padded.resize(line.size() + LineScanner::kViewSlack);
    return ReadSourceLine(std::string_view(padded).substr(0, line.size()), line_no, record,
                          scratch);
  });
}
BENCHMARK(BM_HandleStringLine);

// The same lines the general way, each through HandleSourceLine in a copy, as the lines that the
// reader's shortcuts leave to it (and every line that the checker looks at) go.
void BM_HandleSourceLine(benchmark::State& state) {
  HandleLines(state, [](const Str255& read, std::uint16_t line_no, LanguageRecord& record) {
    Str255 line = read;
    return HandleSourceLine(line, line_no, record);
  });
}
BENCHMARK(BM_HandleSourceLine);

// The image of a full table: 500 entries of 130 bytes, just under the offset limit.
void BM_BuildLanguageFile(benchmark::State& state) {
  LanguageRecord record;
  for (int number = 1; number <= kMaxStringNumber; ++number) {
    StringEntry& entry = NewStringEntry(record, number);
    entry.Id = static_cast<std::uint16_t>(number);
    entry.Text.Assign(std::string(130, static_cast<char>('A' + number % 26)));
  }
  std::vector<std::uint8_t> image;
  for (auto _ : state) {
    if (BuildLanguageFile(record, image)) state.SkipWithError("the table was refused");
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
  FreeStringTable(record);
}
BENCHMARK(BM_BuildLanguageFile);

}  // namespace
}  // namespace mivota

BENCHMARK_MAIN();
