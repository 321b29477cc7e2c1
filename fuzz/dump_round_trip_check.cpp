#include "fuzz/dump_round_trip_check.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "driver/diagnostics.h"
#include "fuzz/image_check.h"
#include "langdata/language_file.h"
#include "mivota/langfile.h"
#include "source/reader.h"
#include "tools/dump/source_writer.h"

namespace mivota::fuzz {
namespace {

std::string CheckSourceForm(std::string_view source) {
  if (source.find('\x1A') != std::string_view::npos) return "the source holds a 0x1A";
  if (source.size() < 2 || source.substr(source.size() - 2) != "\r\n") {
    return "the source does not end in CR LF";
  }
  std::size_t start = 0;
  for (std::size_t cr; (cr = source.find('\r', start)) != std::string_view::npos; start = cr + 2) {
    if (cr + 1 == source.size() || source[cr + 1] != '\n') return "a CR without its LF";
    if (cr - start > 255) {
      return "line of " + std::to_string(cr - start) + " bytes at byte " + std::to_string(start);
    }
  }
  return "";
}

// Releases the record's entries however the check ends.
struct RecordOwner {
  std::unique_ptr<LanguageRecord> record = std::make_unique<LanguageRecord>();
  ~RecordOwner() { FreeStringTable(*record); }
};

}  // namespace

std::string CheckDumpRoundTrip(std::span<const std::uint8_t> image) {
  LanguageFile file;
  if (ReadLanguageFile(image, file)) return "";
  const dump::DumpedSource dumped = dump::WriteSource(file, image);
  if (std::string wrong = CheckSourceForm(dumped.source); !wrong.empty()) return wrong;
  const bool exact = dumped.differences.empty();
  for (const std::string& difference : dumped.differences) {
    if (difference.empty() || difference.find_first_of("\r\n") != std::string::npos) {
      return "a difference that is not one line";
    }
  }

  // Compiled again as mivotac would, apart from the dump's own in-memory compile, whose verdict is
  // what is under test. (A second compile by the dump's own function would double the cost of
  // the slowest inputs, sources of 65,535 empty text lines that bring Count round.)
  RecordOwner owner;
  LanguageRecord& record = *owner.record;
  MemorySource bytes(dumped.source);
  std::optional<Failure> failure = ReadSource(bytes, record);
  const bool named = !failure && !FindOutputNameFault(record.header);
  std::vector<std::uint8_t> compiled;
  if (named) failure = BuildLanguageFile(record, compiled);
  const bool compiles = named && !failure;
  const bool same =
      compiles && std::equal(compiled.begin(), compiled.end(), image.begin(), image.end());

  if (exact) {
    if (failure) {
      return "an exact dump does not compile: " + FailureText(*failure);
    }
    if (!named) return "an exact dump gives an output name mivotac refuses";
    if (!same) return "an exact dump compiles to other bytes";
    if (std::string diff = CheckImageAgreesWithRecord(compiled, record); !diff.empty()) {
      return "the recompiled image: " + diff;
    }
  } else if (same) {
    return "a dump said to differ (" + dumped.differences.front() + ") gives back the same bytes";
  }

  // The JSON form is well-formed whatever the bytes, and says the same.
  const auto json = nlohmann::json::parse(dump::WriteJson(file, image, dumped.differences), nullptr,
                                          /*allow_exceptions=*/false);
  if (json.is_discarded()) return "the JSON form is no JSON";
  if (json["exact"] != exact) return "the JSON form says otherwise of \"exact\"";
  return "";
}

}  // namespace mivota::fuzz
