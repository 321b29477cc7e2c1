/*
 * Opens sources through the platform, decodes them with SourceReading, and turns what goes wrong
 * into report lines or findings. ReadSourceText holds a source whole within two size limits, while
 * CheckSource streams the decoded bytes to the line checker and can keep a copy on the way. In
 * both, Begin comes before the first Read and may already end the job. FormedSourceWriter works
 * the other way: code page 437 text comes in by pieces and goes out in blocks in the form of a
 * given source, the last block only at Finish.
 */
#include "tools/mivota/source_text.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "tools/mivota/report.h"

namespace mivota::tool {

std::optional<std::string> TakeEncoding(std::string_view value, std::optional<Encoding>& encoding) {
  // Assigned before the test, so an unknown name also clears an encoding that an earlier
  // --encoding had set.
  encoding = EncodingNamed(value);
  if (encoding) return std::nullopt;
  return "unknown encoding '" + NameForErrors(value) + "' (cp437 or utf-8)";
}

std::string LineTooLong(std::string_view path, std::uint64_t line) {
  return AtPlace(path, line, 1, Severity::kError,
                 "a line longer than 64 MiB, which no line of a language source or PO file means: "
                 "it is not read on");
}

std::string InputTooLarge(std::string_view path) {
  return OfFile(path, Severity::kError,
                "longer than 1 GiB, which is held whole to be rewritten: it is not read on");
}

std::optional<std::string> ReadSourceText(Platform& platform, const std::string& path,
                                          std::optional<Encoding> option, bool needs_lines,
                                          SourceText& text, Encoding fallback) {
  text.path = path;
  Input input = Input::Open(platform, path);
  if (!input.is_open()) return SystemFailure(path, input.open_failure());
  text.identity = input.identity();
  SourceReading reading(input.bytes(), path, option, fallback);
  if (const std::optional<Finding> fault = reading.Begin()) {
    return reading.read_failed() ? SystemFailure(path, "cannot read", input.read_error())
                                 : ReportLine(*fault);
  }
  // Held whole, in room of its size: a string that grows by doubling would need up to three
  // times its size while it moves.
  if (input.size_hint() != 0) {
    // The hint is capped first, so a huge stated size reserves no more than kMostHeld and one
    // byte. It is only a hint: the loop below counts what really arrives.
    text.bytes.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(input.size_hint(), kMostHeld)) + 1);
  }
  char block[65536];
  // The line being read, as mivotac cuts lines: its number and its length so far.
  std::uint64_t line = 1;
  std::size_t length = 0;
  // Kept outside the read loop, so that a CR at the end of one block still pairs with an LF at the
  // start of the next.
  bool after_cr = false;  // an LF directly after a CR belongs to its line end
  for (;;) {
    const std::optional<std::size_t> n = reading.Read(block, sizeof block);
    // Read gives nothing both for a character that cannot be converted and for a failed read. The
    // conversion is asked about first, or a bad character would be reported as a system error.
    if (!n) {
      if (auto failure = ConversionFailure(reading)) return failure;
      return SystemFailure(path, "cannot read", input.read_error());
    }
    if (*n == 0) break;
    for (std::size_t i = 0; i < *n; ++i) {
      if (block[i] == '\r') {
        ++line;
        length = 0;
        after_cr = true;
        continue;
      }
      if (!(after_cr && block[i] == '\n') && ++length > kLongestHeldLine) {
        return LineTooLong(path, line);
      }
      after_cr = false;
    }
    // Tested before the append, so the text held never exceeds kMostHeld; exactly that size is
    // accepted.
    if (text.bytes.size() + *n > kMostHeld) return InputTooLarge(path);
    text.bytes.append(block, *n);
  }
  text.form = reading.form();
  text.declarations = reading.declarations();
  // The checks below concern only code page 437: a source read as UTF-8 may have any line ends,
  // which are converted as it is read.
  if (reading.encoding() == Encoding::kUtf8) return std::nullopt;
  if (!reading.stated()) {
    if (const std::optional<Finding> finding = FirstEncodingFinding(path, text.bytes)) {
      text.warning = ReportLine(*finding);
    }
  }
  if (needs_lines) {
    if (const std::optional<LoneLf> lone_lf = FindLoneLf(text.bytes)) {
      // The warning is joined to the error, so that the one returned report carries both.
      return AtPlace(path, lone_lf->line, lone_lf->column, Severity::kError, LoneLfText(*lone_lf)) +
             text.warning;
    }
  }
  return std::nullopt;
}

std::string Utf8Warning(Platform& platform, const std::string& path, const SourceReading& reading) {
  if (reading.encoding() != Encoding::kCp437 || !reading.may_hold_utf8()) return "";
  // A stream cannot be read twice, so only other inputs are opened again. If that second opening
  // or its Begin fails, the signs gathered by the first reading serve instead.
  if (!Input::NamesStream(platform, path)) {
    Input input = Input::Open(platform, path);
    if (input.is_open()) {
      SourceReading again(input.bytes(), path, Encoding::kCp437);
      if (!again.Begin()) {
        const std::optional<Finding> finding = FirstEncodingFinding(path, again);
        return finding ? ReportLine(*finding) : "";
      }
    }
  }
  const Utf8Signs& signs = reading.signs();
  if (signs.at_start() && signs.first() == kByteOrderMark) {
    return OfFile(path, Severity::kWarning, EncodingFindings(path, 1, kByteOrderMark)[0].text);
  }
  std::vector<Finding> found = EncodingFindings(path, 2, signs.first());
  return found.empty() ? "" : OfFile(path, Severity::kWarning, found.front().text);
}

std::optional<std::string> BasePathFrom(Platform& platform, const std::string& translation,
                                        const std::string& base) {
  namespace fs = std::filesystem;
  if (base == "-" || Input::NamesStream(platform, base)) return std::nullopt;
  // A base named from the root stays so: the translation may move without it.
  if (base.starts_with('/')) return base;
  const std::string cwd = platform.WorkingDirectory();
  if (cwd.empty()) return std::nullopt;
  // A translation on standard input counts as lying in the working directory. A bare file name has
  // an empty parent path, which becomes "." below.
  const fs::path dir = translation == "-" ? fs::path(".") : fs::path(translation).parent_path();
  const fs::path from = (fs::path(cwd) / (dir.empty() ? fs::path(".") : dir)).lexically_normal();
  // Both paths are compared as text, without resolving symbolic links. With working directory /w,
  // translation "de/GERMAN.TXT" and base "en/ENGLISH.TXT", `from` is /w/de, `to` is
  // /w/en/ENGLISH.TXT and the result is "../en/ENGLISH.TXT".
  const fs::path to = (fs::path(cwd) / base).lexically_normal();
  const fs::path relative = to.lexically_relative(from);
  if (relative.empty()) return std::nullopt;
  return relative.string();
}

std::optional<std::string> ConversionFailure(const SourceReading& reading) {
  if (const std::optional<Finding> finding = reading.ConversionFinding()) {
    return ReportLine(*finding);
  }
  return std::nullopt;
}

SourceIdentity IdentityOf(Platform& platform, const std::optional<FileIdentity>& identity) {
  if (!identity) return {};
  // The file identity is copied into the function, but the platform is held by reference and must
  // outlive the SourceIdentity returned.
  return {[&platform, file = *identity](const std::string& other) {
    return platform.IsSameFile(other, file);
  }};
}

std::unique_ptr<SourceCheck> CheckSource(Platform& platform, const std::string& path,
                                         FindingSink& sink, Input::Naming naming,
                                         std::optional<Encoding> encoding, Encoding fallback,
                                         std::string* kept, KeepBytes keep) {
  Input input = Input::Open(platform, path, naming);
  if (!input.is_open()) {
    auto check = std::make_unique<SourceCheck>();
    check->path = path;
    check->unlined.push_back({FindingCode::kCannotOpen, path, 0, 0, input.open_failure(), {}});
    return check;
  }
  // The callback borrows `input`, which lives until this call has returned.
  return CheckSource(
      platform, path, input.bytes(), input.identity(), [&input] { return input.read_error(); },
      sink, encoding, fallback, kept, keep);
}

std::unique_ptr<SourceCheck> CheckSource(Platform& platform, const std::string& path,
                                         ByteSource& raw,
                                         const std::optional<FileIdentity>& identity,
                                         const std::function<int()>& read_error, FindingSink& sink,
                                         std::optional<Encoding> encoding, Encoding fallback,
                                         std::string* kept, KeepBytes keep) {
  const auto failed = [&path](Finding finding) {
    auto check = std::make_unique<SourceCheck>();
    check->path = path;
    check->unlined.push_back(std::move(finding));
    return check;
  };
  SourceReading reading(raw, path, encoding, fallback);
  if (std::optional<Finding> fault = reading.Begin()) {
    if (!reading.read_failed()) return failed(std::move(*fault));
    // Without a callback, or when it gives 0, EIO stands in, so the text names a real reason.
    const int error = read_error ? read_error() : 0;
    fault->text = WithReason("cannot read", error != 0 ? error : EIO);
    return failed(std::move(*fault));
  }
  // Known as soon as Begin has succeeded, and needed before the first Read, because it can decide
  // whether a copy is kept.
  const std::optional<std::string> declared_base = DeclaredBase(path, reading.declarations());
  // Hands on what it reads, and keeps a copy.
  class Keeping final : public ByteSource {
   public:
    Keeping(ByteSource& from, std::string& kept) : from_(from), kept_(kept) {}
    std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
      const std::optional<std::size_t> read = from_.Read(buffer, size);
      // A failed read adds nothing to the copy, but what earlier reads delivered stays in it.
      if (read) kept_.append(buffer, *read);
      return read;
    }

   private:
    ByteSource& from_;
    std::string& kept_;
  };
  std::optional<Keeping> keeping;
  if (kept != nullptr && (keep == KeepBytes::kAlways || declared_base)) {
    // Wraps `reading` and not `raw`, so the copy holds converted bytes, the same ones the checker
    // sees.
    keeping.emplace(reading, *kept);
  }
  std::unique_ptr<SourceCheck> check =
      CheckSource(path, IdentityOf(platform, identity),
                  keeping ? static_cast<ByteSource&>(*keeping) : reading, sink, read_error);
  check->encoding = reading.encoding();
  check->declared_base = declared_base;
  // To the line checker a failed conversion is just a failed read. Its kReadError finding is
  // therefore replaced by the real cause, put first.
  if (std::optional<Finding> problem = reading.ConversionFinding()) {
    std::erase_if(check->unlined,
                  [](const Finding& f) { return f.code == FindingCode::kReadError; });
    check->unlined.insert(check->unlined.begin(), std::move(*problem));
  }
  return check;
}

FormedSourceWriter::FormedSourceWriter(const SourceForm& form, bool keep_coding,
                                       std::optional<std::string> base,
                                       std::function<void(std::string_view)> out)
    : form_(form), keep_coding_(keep_coding), base_(std::move(base)), out_(std::move(out)) {}

FormedSourceWriter::FormedSourceWriter(const SourceForm& form,
                                       std::function<void(std::string_view)> out)
    : form_(form), keep_coding_(false), out_(std::move(out)), head_done_(true) {}

void FormedSourceWriter::Write(std::string_view piece) {
  // A block at a time, so that neither the lines held nor a block converted grow with the piece.
  constexpr std::size_t kBlock = 64 * 1024;
  while (!piece.empty()) {
    const std::string_view block = piece.substr(0, std::min(piece.size(), kBlock));
    piece.remove_prefix(block.size());
    if (head_done_) {
      Formed(block, false);
      continue;
    }
    head_ += block;
    // The declarations make way for what the first two lines declare, so those wait until whole.
    const std::size_t first = head_.find("\r\n");
    // The second search starts after the first line end. In "A\r\nB\r\nC" the first is at 1 and
    // the next is found at 4, so two lines are whole. Whatever follows them in head_ goes out with
    // them.
    if (first == std::string::npos || head_.find("\r\n", first + 2) == std::string::npos) continue;
    head_done_ = true;
    Formed(WithDeclarations(head_, form_, keep_coding_, base_), false);
    head_ = std::string();
  }
}

void FormedSourceWriter::Finish() {
  // A source with fewer than two line ends is still in head_ and gets its declarations here.
  // Otherwise the empty text only tells the converter that the input has ended.
  Formed(head_done_ ? std::string() : WithDeclarations(head_, form_, keep_coding_, base_), true);
  if (!block_.empty()) out_(block_);
  block_.clear();
}

void FormedSourceWriter::Formed(std::string_view cp437, bool last) {
  if (form_.encoding == Encoding::kCp437) return Out(cp437);
  // Written once, before any converted text; Finish reaches this even for empty input.
  if (!started_ && form_.bom) Out(kByteOrderMark);
  started_ = true;
  converted_.clear();
  converter_.Convert(cp437, last, converted_);
  std::string_view rest = converted_;
  // Each LF of the converted text becomes CR LF: "a\nb" goes out as "a", "\r\n", "b". What follows
  // the last LF is written after the loop.
  while (form_.crlf && !rest.empty()) {
    const std::size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) break;
    Out(rest.substr(0, lf));
    Out("\r\n");
    rest.remove_prefix(lf + 1);
  }
  Out(rest);
}

void FormedSourceWriter::Out(std::string_view bytes) {
  block_ += bytes;
  // Bytes are added whole before the size is tested, so a block can exceed 64 KiB. The view given
  // to out_ is good only during the call, since block_ is then cleared.
  if (block_.size() >= 64 * 1024) {
    out_(block_);
    block_.clear();
  }
}

}  // namespace mivota::tool
