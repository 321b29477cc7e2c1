// mivota lsp: the language server, over standard input and output. Editors send the texts they
// hold; the server checks them as `mivota check` checks the files, with the base each translation
// declares, and publishes the findings as diagnostics. It never writes a file.

#include <mivota/version.h>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "textutil/cp437.h"
#include "tools/check/source_encoding.h"
#include "tools/lsp/server.h"
#include "tools/mivota/check_findings.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/input.h"
#include "tools/mivota/options.h"
#include "tools/mivota/source_text.h"

namespace mivota::tool {
namespace {

enum OptionId { kStdio };

constexpr Option kOptions[] = {
    {kStdio, 0, "stdio", {}, "talk over standard input and output (the default and only way)"},
};

constexpr CommandLine kCommandLine = {
    "lsp",
    "",
    "Speak the Language Server Protocol on standard input and output, for editors.",
    kOptions,
    "The server publishes the findings of mivota check for every document the editor opens,\n"
    "compared with the base that a translation declares ('; base: FILE'), as diagnostics. It\n"
    "never writes a file. See mivota-lsp(1) for the set-up of editors.\n"
    "\n"
    "Exit status: 0 after the shutdown request and the exit notification, 1 when the input ends\n"
    "or the client exits before shutdown, or a message cannot be read or is longer than 256\n"
    "MiB, 2 for bad usage.\n",
};

// The head of a text in which its declarations stand.
constexpr std::size_t kDeclarationHead = 2048;

// The encoding of an editor's text: what it declares, else `fallback`.
Encoding EncodingOfText(std::string_view text, Encoding fallback) {
  const Declarations declarations = FindDeclarations(text.substr(0, kDeclarationHead));
  if (declarations.coding) {
    if (const std::optional<Encoding> named = EncodingNamed(declarations.coding->value)) {
      return *named;
    }
  }
  return fallback;
}

// A character of an editor's text that code page 437 cannot hold, at the checker's place.
struct Unconvertible {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  std::string text;
};

// The first character of an editor's text that code page 437 cannot hold, at the checker's place
// (lines end at CR, one LF after it belonging to the line end); nothing when every one has a byte.
std::optional<Unconvertible> FirstUnconvertible(std::string_view text) {
  Unconvertible at;
  for (std::size_t pos = 0; pos < text.size();) {
    // ASCII but the CR is its own code page 437 byte, one column (the common case, which every
    // edit checks again).
    if ((text[pos] & 0x80) == 0 && text[pos] != '\r') {
      ++pos;
      ++at.column;
      continue;
    }
    const std::size_t begin = pos;
    const std::optional<char32_t> c = DecodeUtf8(text, pos);
    if (!c || !UnicodeToCp437(*c)) {
      // The conversion's own words for it.
      Utf8ToCp437 conversion;
      std::string ignored;
      const std::string_view piece = text.substr(begin, c ? pos - begin : 1);
      const std::vector<Utf8ToCp437::Problem> problems = conversion.Convert(piece, true, ignored);
      at.text = problems.empty() ? "no code page 437 byte" : problems.front().text;
      return at;
    }
    if (*c == '\r') {
      ++at.line;
      at.column = 1;
      if (pos < text.size() && text[pos] == '\n') ++pos;
    } else {
      ++at.column;
    }
  }
  return std::nullopt;
}

// The code page 437 bytes of an editor's text whose every character has one, character by
// character as they are read (line ends as they are), so that the text is not held twice.
class Cp437Bytes final : public ByteSource {
 public:
  explicit Cp437Bytes(std::string_view text) : text_(text) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    std::size_t n = 0;
    while (n < size && pos_ < text_.size()) {
      // A run of ASCII bytes is the run of its code page 437 bytes.
      if ((text_[pos_] & 0x80) == 0) {
        buffer[n++] = text_[pos_++];
        continue;
      }
      const std::optional<char32_t> c = DecodeUtf8(text_, pos_);
      const std::optional<unsigned char> byte = c ? UnicodeToCp437(*c) : std::nullopt;
      if (!byte) return std::nullopt;  // FirstUnconvertible finds none
      buffer[n++] = static_cast<char>(*byte);
    }
    return n;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The identity of the regular file at `path`, if there is one.
std::optional<FileIdentity> IdentityOfFile(Platform& platform, const std::string& path) {
  const std::optional<FileStatus> status = platform.StatusOf(path);
  if (!status || status->kind != FileKind::kRegular) return std::nullopt;
  return status->identity;
}

lsp::LineModel ModelOf(Encoding encoding) {
  return encoding == Encoding::kUtf8 ? lsp::LineModel::kAnyEnd : lsp::LineModel::kCarriageReturn;
}

// The checker of `mivota check`, over the editor's texts and the files.
class Checker final : public lsp::SourceChecker {
 public:
  explicit Checker(Platform& platform) : platform_(platform) {}

  lsp::CheckResult Check(const std::string& path, std::string_view text,
                         lsp::SourceTexts& texts) override {
    std::map<std::string, Encoding> encodings;  // of each source read, for its places
    const SourceOpener open = [&](const std::string& p, FindingSink& sink, Encoding fallback) {
      const std::string* other = p == path ? nullptr : texts.OpenText(p);
      std::unique_ptr<SourceCheck> check;
      if (p != path && other == nullptr) {
        check = CheckSource(platform_, p, sink, Input::Naming::kOwn, std::nullopt, fallback);
      } else {
        const std::string_view open_text = other != nullptr ? std::string_view(*other) : text;
        const Encoding encoding = EncodingOfText(open_text, fallback);
        std::optional<Unconvertible> problem;
        if (encoding == Encoding::kCp437) problem = FirstUnconvertible(open_text);
        if (problem) {
          check = std::make_unique<SourceCheck>();
          check->path = p;
          check->unlined.push_back(
              {FindingCode::kEncoding, p, problem->line, problem->column, problem->text, {}});
        } else {
          // UTF-8 as it is, which the check converts as it reads it; else character by
          // character.
          MemorySource utf8(open_text);
          Cp437Bytes cp437(open_text);
          ByteSource& bytes = encoding == Encoding::kUtf8 ? static_cast<ByteSource&>(utf8) : cp437;
          check = CheckSource(platform_, p, bytes, IdentityOfFile(platform_, p), {}, sink,
                              std::nullopt, fallback, nullptr, KeepBytes::kAlways);
        }
        check->encoding = encoding;
      }
      encodings[p] = check->encoding;
      return check;
    };
    const SourceFindings found = CheckFindings(platform_, path, open);

    lsp::CheckResult result;
    result.base = found.declared_base;
    const auto place = [&](const std::string& file, std::uint64_t line, std::uint64_t column) {
      const auto it = encodings.find(file);
      return lsp::CheckedPlace{file, line, column,
                               ModelOf(it != encodings.end() ? it->second : Encoding::kCp437)};
    };
    for (const Finding& f : found.findings) {
      lsp::CheckFinding finding;
      finding.place = place(f.file, f.line, f.column);
      finding.error = f.severity() == Severity::kError;
      finding.code = std::string(KindOf(f.code).name);
      finding.message = f.text;
      for (const RelatedPlace& r : f.related) {
        finding.related.push_back({place(r.file, r.line, r.column), r.text});
      }
      result.findings.push_back(std::move(finding));
    }
    const Declarations declarations = FindDeclarations(text.substr(0, kDeclarationHead));
    if (declarations.base) {
      result.base_declaration = place(path, declarations.base->line, declarations.base->column);
    }
    return result;
  }

  std::optional<std::string> FileText(const std::string& path) override {
    Input input = Input::Open(platform_, path);
    std::string bytes;
    if (!input.is_open() || !input.ReadAll(bytes, kFileTextLimit)) return std::nullopt;
    if (EncodingOfText(bytes, Encoding::kCp437) == Encoding::kUtf8) return bytes;
    std::string text;
    for (const char c : bytes) AppendUtf8(text, Cp437ToUnicode(static_cast<unsigned char>(c)));
    return text;
  }

 private:
  // A file read for the places in it: a base, which is at most a few hundred kilobytes.
  static constexpr std::size_t kFileTextLimit = std::size_t{16} << 20;
  Platform& platform_;
};

// The files of the workspace, for what the server knows of the program's other languages.
class Files final : public lsp::WorkspaceFiles {
 public:
  explicit Files(Platform& platform) : platform_(platform) {}

  std::vector<Entry> List(const std::string& dir) override {
    std::vector<Entry> entries;
    for (std::string& name : platform_.ListMatches(dir, "*")) {
      const std::optional<FileStatus> status = platform_.StatusOf(dir + "/" + name);
      if (!status) continue;
      if (status->kind != FileKind::kRegular && status->kind != FileKind::kDirectory) continue;
      entries.push_back({std::move(name), status->kind == FileKind::kDirectory});
    }
    return entries;
  }

  std::optional<std::string> Read(const std::string& path, std::size_t limit) override {
    // As a match of a pattern: a regular file only, never a FIFO that would wait for a writer.
    Input input = Input::Open(platform_, path, Input::Naming::kMatch);
    std::string bytes;
    if (!input.is_open() || !input.ReadAll(bytes, limit + 1) || bytes.size() > limit) {
      return std::nullopt;
    }
    return bytes;
  }

 private:
  Platform& platform_;
};

// The server's messages, each written and flushed whole.
class StandardOutput final : public lsp::MessageWriter {
 public:
  explicit StandardOutput(Stream& out) : out_(out) {}
  bool Write(std::string_view bytes) override {
    out_.Write(bytes, Text::kUtf8);
    return out_.Flush();
  }

 private:
  Stream& out_;
};

}  // namespace

int RunLsp(Context& context, std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kCommandLine, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  if (!parsed.operands.empty()) return UsageError(kCommandLine, "lsp takes no operands");
  Input input = Input::Open(context.platform, "-");
  if (!input.is_open()) return 1;
  Checker checker(context.platform);
  Files files(context.platform);
  StandardOutput out(context.out);
  return lsp::Serve(input.bytes(), out, checker, files, MIVOTA_VERSION_STRING);
}

}  // namespace mivota::tool
