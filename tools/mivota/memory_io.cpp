#include "tools/mivota/memory_io.h"

#include <algorithm>

#include "tools/mivota/report.h"
#include "tools/mivota/workflow_io.h"
#include "tools/po/po_file.h"
#include "tools/workflow/marked_source.h"

namespace mivota::tool {
namespace {

// A compendium's text is UTF-8, as every PO file that gettext's tools make of ours.
bool IsUtf8(const po::PoFile& file) {
  const std::optional<std::string> charset = po::HeaderCharset(file);
  if (!charset) return true;
  std::string lower;
  for (const char c : *charset) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == "utf-8" || lower == "utf8" || lower == "charset";  // msginit's placeholder
}

// Whether a file that does not read as PO was meant as one: by its name, or by its first byte
// that is no white space (0 for none), which begins a comment or a keyword of PO and no line of a
// source.
bool MeantAsPo(std::string_view path, char first) {
  const auto ends = [&](std::string_view suffix) {
    if (path.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
      const char c = path[path.size() - suffix.size() + i];
      if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != suffix[i]) return false;
    }
    return true;
  };
  if (ends(".po") || ends(".pot")) return true;
  return first == '#' || first == 'm';
}

// Reads the translation source `path` of a memory, with its declared base, into `memory`.
bool ReadSourceMemory(Platform& platform, const std::string& path, std::optional<Encoding> encoding,
                      std::string_view command, memory::TranslationMemory& memory) {
  SourceFile file;
  if (auto failure = ReadSourceFile(platform, path, encoding, file)) {
    PrintError(*failure);
    return false;
  }
  PrintError(file.warning);
  workflow::MarkedSource source;
  if (auto fault = workflow::ReadMarkedSource(file.bytes, source)) {
    PrintError(WorkflowErrorReport(
        {workflow::Error::Input::kSource, fault->line, fault->column, fault->code, fault->text},
        command, {}, path));
    return false;
  }
  SourceFile base_file;
  workflow::MarkedSource base;
  const std::optional<BaseChoice> choice = BaseOf(std::nullopt, file);
  if (choice) {
    if (auto failure =
            ReadBaseFile(platform, choice->path, encoding, command, base_file, choice->fallback)) {
      PrintError(*failure);
      return false;
    }
    PrintError(base_file.warning);
    if (workflow::ReadMarkedSource(base_file.bytes, base)) return false;  // refused above
  }
  memory.AddSource(source, choice ? &base : nullptr);
  return true;
}

}  // namespace

bool ReadMemories(Platform& platform, const std::vector<std::string>& paths,
                  std::optional<Encoding> encoding, std::string_view command,
                  memory::TranslationMemory& memory) {
  for (const std::string& path : paths) {
    Input input = Input::Open(platform, path);
    if (!input.is_open()) {
      PrintError(SystemFailure(path, "cannot open", input.open_error()));
      return false;
    }
    // Read as a compendium as it comes, each entry taken into the memory once whole: neither the
    // text nor its entries are held. One that does not read as PO is let go again.
    po::PoFile header;  // the header alone
    memory.BeginCompendium();
    po::PoReader reader(
        [&](po::PoEntry&& entry) {
          memory.AddCompendiumEntry(entry);
          if (entry.msgid.empty() && !entry.msgctxt) po::AddEntry(header, std::move(entry));
        },
        kLongestHeldLine);
    char first = 0;  // the first byte that is no white space
    bool read = true;
    std::size_t size = 0;
    if (!input.ReadBlocks([&](std::string_view block) {
          if ((size += block.size()) > kMostHeld) return false;
          if (first == 0) {
            const std::size_t at = block.find_first_not_of(" \t\r\n");
            if (at != std::string_view::npos) first = block[at] == 0 ? '\1' : block[at];
          }
          return read = reader.Feed(block);
        })) {
      memory.DropCompendium();
      PrintError(SystemFailure(path, "cannot read", input.read_error()));
      return false;
    }
    if (size > kMostHeld) {
      memory.DropCompendium();
      PrintError(InputTooLarge(path));
      return false;
    }
    const std::optional<po::PoError> error =
        read && reader.Finish() ? std::nullopt : reader.error();
    if (error) memory.DropCompendium();
    if (error && MeantAsPo(path, first)) {
      PrintError(AtPlace(path, error->line, std::max<std::size_t>(error->column, 1),
                         Severity::kError, error->message));
      return false;
    }
    if (!error) {
      const std::size_t left_out = memory.EndCompendium();
      if (!IsUtf8(header)) {
        PrintError(OfFile(path, Severity::kError,
                          "the compendium is in " + po::HeaderCharset(header).value_or("") +
                              ": a memory is read in UTF-8 (msgconv --to-code=UTF-8 makes it so)"));
        return false;
      }
      if (left_out != 0) {
        PrintError(OfFile(path, Severity::kWarning,
                          std::to_string(left_out) +
                              " entries hold characters that code page 437 cannot, and are "
                              "left out"));
      }
      continue;
    }
    if (!input.identity()) {
      PrintError(OfFile(path, Severity::kError,
                        "reads as no PO file, and a translation source as a memory is read from "
                        "a file, not a stream"));
      return false;
    }
    if (!ReadSourceMemory(platform, path, encoding, command, memory)) return false;
  }
  return true;
}

}  // namespace mivota::tool
