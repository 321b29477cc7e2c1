/*
 * Turns golden case text into a GoldenCase and back, makes the inputs of a case on disk and shows
 * how two texts differ by line. ParseCase keeps the current section while it walks the lines: a
 * header changes it, and other lines are decoded by UnescapeLine or ParseHexLine into the body
 * that the header chose. RenderCase and RenderRun write the same layout through Escape and
 * HexListing, so a change to one side needs its match on the other. RewriteCase relies on the
 * offset that ParseCase stored, so parsing comes first.
 */
#include "tests/support/case_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

// A byte repeated this often or more is written as one \{N*B}.
constexpr std::size_t kRunLength = 12;

constexpr std::string_view kSectionMark = "--- ";

bool IsPrintable(char c) { return c >= 0x20 && c <= 0x7E; }

// Takes both cases, since AppendHexEscape writes upper-case digits and HexListing lower-case ones.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The unsigned parameter keeps both indexes within 0 to 15, where a negative char would not: 0xE9
// gives 14 and 9, so \xE9.
void AppendHexEscape(std::string& out, unsigned char c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[c >> 4];
  out += kDigits[c & 0xF];
}

// The escape of one byte as it stands inside a run's \{N*B}, where a space and a brace would be
// hard to read or would end the run.
void AppendByte(std::string& out, char c, bool in_run) {
  switch (c) {
    case '\\':
      out += "\\\\";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    // No digits follow the 0 of this escape: a NUL and then a '7' is written \07 and read back as
    // those two bytes.
    case '\0':
      out += "\\0";
      return;
    default:
      break;
  }
  if (IsPrintable(c) && !(in_run && (c == ' ' || c == '}'))) {
    out += c;
  } else {
    AppendHexEscape(out, static_cast<unsigned char>(c));
  }
}

// Escapes `bytes`; with `lines`, a line break of the layout follows every LF byte.
std::string Escape(std::string_view bytes, bool lines) {
  std::string out;
  std::size_t line_start = 0;  // where the current layout line begins in `out`
  auto end_line = [&] {
    // A space that ends a line would be invisible, and a line that begins like a section
    // header would be one.
    if (out.size() > line_start && out.back() == ' ') {
      // Only the last line can need this: before a layout break `out` ends in \n or a brace, so a
      // space in front of an LF byte stays visible.
      out.pop_back();
      AppendHexEscape(out, ' ');
    }
    if (std::string_view(out).substr(line_start).starts_with(kSectionMark)) {
      out.replace(line_start, 1, "\\x2D");
    }
  };
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
    if (run >= kRunLength) {
      out += "\\{" + std::to_string(run) + "*";
      AppendByte(out, bytes[i], true);
      out += "}";
    } else {
      // A short run goes out byte by byte. The next pass measures what is left of it, which is
      // shorter still and so stays under the limit.
      run = 1;
      AppendByte(out, bytes[i], false);
    }
    // A run of LF bytes gets one layout break after the whole of it: twelve give \{12*\n} on a
    // single line.
    if (lines && bytes[i] == '\n') {
      end_line();
      out += '\n';
      line_start = out.size();
    }
    i += run;
  }
  end_line();
  if (lines && out.size() > line_start) out += '\n';
  return out;
}

// Reads one byte or escape at `line[pos]`, advancing `pos`.
bool UnescapeOne(std::string_view line, std::size_t& pos, std::string& bytes, std::string& error) {
  const char c = line[pos];
  if (c != '\\') {
    bytes += c;
    ++pos;
    return true;
  }
  if (pos + 1 >= line.size()) {
    error = "a \\ ends the line";
    return false;
  }
  const char kind = line[pos + 1];
  pos += 2;
  switch (kind) {
    case '\\':
      bytes += '\\';
      return true;
    case 'r':
      bytes += '\r';
      return true;
    case 'n':
      bytes += '\n';
      return true;
    case 't':
      bytes += '\t';
      return true;
    case '0':
      bytes += '\0';
      return true;
    case 'x': {
      const int high = pos < line.size() ? HexValue(line[pos]) : -1;
      const int low = pos + 1 < line.size() ? HexValue(line[pos + 1]) : -1;
      if (high < 0 || low < 0) {
        error = "\\x needs two hex digits";
        return false;
      }
      bytes += static_cast<char>(high * 16 + low);
      pos += 2;
      return true;
    }
    default:
      error = std::string("unknown escape \\") + kind;
      return false;
  }
}

// Decodes the unit once with UnescapeOne and then appends it `count` times, so \{3*a\n} gives six
// bytes, "a" and LF three times over. `bytes` is untouched until the whole run has been read
// without a fault.
bool UnescapeRun(std::string_view line, std::size_t& pos, std::string& bytes, std::string& error) {
  // At "\{": the count, "*", the unit, "}".
  pos += 2;
  std::size_t count = 0;
  const auto [end, ec] = std::from_chars(line.data() + pos, line.data() + line.size(), count);
  if (ec != std::errc() || end == line.data() + pos || *end != '*' || count == 0 ||
      count > (std::size_t{1} << 24)) {
    error = "\\{ needs a count from 1 and a \"*\"";
    return false;
  }
  pos = static_cast<std::size_t>(end - line.data()) + 1;
  std::string unit;
  // UnescapeOne takes each escape whole, so only a bare brace ends the unit; a brace that belongs
  // to it is written \x7D.
  while (pos < line.size() && line[pos] != '}') {
    if (line.substr(pos).starts_with("\\{")) {
      error = "a \\{ inside a \\{";
      return false;
    }
    if (!UnescapeOne(line, pos, unit, error)) return false;
  }
  if (pos >= line.size() || unit.empty()) {
    error = "\\{ needs a unit and a closing brace on its line";
    return false;
  }
  ++pos;
  for (std::size_t i = 0; i < count; ++i) bytes += unit;
  return true;
}

// A path below the run's directory: no empty part, no "." or "..", not absolute.
bool IsPlainPath(std::string_view path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    // For the last part `slash` is npos, and the huge length is cut to what is left. A leading,
    // doubled or trailing slash shows up as an empty part, so /a, a//b and a/ are refused. A NUL,
    // which a name can hold through \0, would end the path early in system calls.
    const std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != part.npos) return false;
    if (slash == path.npos) return true;
    start = slash + 1;
  }
}

// In ParseCase kNone is both the state before the first header and the mark of a header whose kind
// is unknown.
enum class Section {
  kNone,
  kFile,
  kBinary,
  kDir,
  kLink,
  kMode,
  kStatus,
  kConsole,
  kStderr,
  kOutput
};

// Inputs (files, binary files, directories, links and modes, mixed) come first, then the
// status, the console, standard error and the outputs.
bool MayFollow(Section next, Section section) {
  const bool in_inputs = section == Section::kNone || section == Section::kFile ||
                         section == Section::kBinary || section == Section::kDir ||
                         section == Section::kLink || section == Section::kMode;
  switch (next) {
    case Section::kFile:
    case Section::kBinary:
    case Section::kDir:
    case Section::kLink:
    case Section::kMode:
    case Section::kStatus:
      return in_inputs;
    // The console must come straight after the status, and the status only after inputs, so
    // neither can stand twice.
    case Section::kConsole:
      return section == Section::kStatus;
    case Section::kStderr:
      return section == Section::kConsole;
    case Section::kOutput:
      return section == Section::kConsole || section == Section::kStderr ||
             section == Section::kOutput;
    case Section::kNone:
      break;
  }
  return false;
}

}  // namespace

std::string EscapeText(std::string_view bytes) { return Escape(bytes, true); }

std::string EscapeLine(std::string_view bytes) { return Escape(bytes, false); }

bool UnescapeLine(std::string_view line, std::string& bytes, std::string& error) {
  for (std::size_t pos = 0; pos < line.size();) {
    // The run is tested first because UnescapeOne has no case for the brace. A backslash byte
    // before a brace is written \\{, which does not match here and is read as those two bytes.
    const bool ok = line.substr(pos).starts_with("\\{") ? UnescapeRun(line, pos, bytes, error)
                                                        : UnescapeOne(line, pos, bytes, error);
    if (!ok) return false;
  }
  return true;
}

std::string HexListing(std::string_view bytes) {
  std::string out;
  for (std::size_t row = 0; row < bytes.size(); row += 16) {
    char field[32];
    std::snprintf(field, sizeof field, "%08zx ", row);
    out += field;
    std::string ascii;
    for (std::size_t i = row; i < row + 16 && i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      std::snprintf(field, sizeof field, " %02x", c);
      if (i == row + 8) out += ' ';
      out += field;
      ascii += IsPrintable(static_cast<char>(c)) ? static_cast<char>(c) : '.';
    }
    const std::size_t shown = std::min<std::size_t>(16, bytes.size() - row);
    // Pads the bytes to 49 columns, three for each of 16 and one for the gap before the ninth, so
    // that the ASCII column lines up. Five bytes fill 15 columns and get 11 * 3 + 1 = 34 spaces.
    out.append((16 - shown) * 3 + (shown <= 8 ? 1 : 0), ' ');
    out += "  |" + ascii + "|\n";
  }
  return out;
}

bool ParseHexLine(std::string_view line, std::string& bytes, std::string& error) {
  std::size_t offset = 0;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), offset, 16);
  // The offset must take exactly eight characters and equal the count of bytes read so far, which
  // catches a lost, doubled or moved row: after one full row the next begins 00000010.
  if (ec != std::errc() || end != line.data() + 8 || offset != bytes.size()) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%08zx", bytes.size());
    error = "a hex line begins with its offset, " + std::string(expected);
    return false;
  }
  std::size_t pos = 8;
  while (true) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    // The ASCII column after the bar is not compared with the bytes, so an edit by hand needs to
    // change only the digits. A row may also end without a bar.
    if (pos >= line.size() || line[pos] == '|') return true;
    const int high = HexValue(line[pos]);
    const int low = pos + 1 < line.size() ? HexValue(line[pos + 1]) : -1;
    // A space or the end of the line must follow each pair, so 4142 is a fault, and so is a bar
    // right after a byte.
    if (high < 0 || low < 0 || (pos + 2 < line.size() && line[pos + 2] != ' ')) {
      error = "a hex line holds bytes of two hex digits, then \"|\"";
      return false;
    }
    bytes += static_cast<char>(high * 16 + low);
    pos += 2;
  }
}

bool ParseCase(std::string_view text, GoldenCase& parsed, std::string& error) {
  parsed = GoldenCase{};
  std::size_t line_number = 0;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(line_number) + ": " + what;
    return false;
  };
  Section section = Section::kNone;
  std::string* body = nullptr;  // the bytes the current section's lines go to
  std::set<std::string> names;  // of inputs, then of outputs
  bool has_console = false;
  for (std::size_t pos = 0; pos < text.size();) {
    ++line_number;
    const std::size_t eol = text.find('\n', pos);
    if (eol == text.npos) return fail("the file does not end with a line break");
    const std::string_view line = text.substr(pos, eol - pos);
    // Kept because `pos` moves on at once, while the status header needs the place where its own
    // line begins.
    const std::size_t line_at = pos;
    pos = eol + 1;
    if (!std::all_of(line.begin(), line.end(), IsPrintable)) {
      return fail("a case file holds printable ASCII only; write other bytes as escapes");
    }

    // Tested before the section is looked at, so such a line is a header even in the middle of
    // text. Escape writes the first dash as \x2D for this reason.
    if (!line.starts_with(kSectionMark)) {
      std::string why;
      switch (section) {
        case Section::kNone:
          // Blank lines are skipped only here. In a text section one adds no bytes, and in a hex
          // listing it is a fault, as it has no offset.
          if (line.empty()) continue;
          if (line.starts_with("#")) {
            std::string_view comment = line.substr(1);
            // Only one space comes off, so a deeper indent is kept and RenderCase can write it
            // back.
            if (comment.starts_with(" ")) comment.remove_prefix(1);
            parsed.comments.emplace_back(comment);
            continue;
          }
          if (line.starts_with("arg:")) {
            std::string_view value = line.substr(4);
            if (value.starts_with(" ")) value.remove_prefix(1);
            std::string arg;
            if (!UnescapeLine(value, arg, why)) return fail(why);
            parsed.args.push_back(std::move(arg));
            continue;
          }
          return fail("before the first section only comments and \"arg:\" lines may stand");
        case Section::kDir:
        case Section::kMode:
        case Section::kStatus:
          return fail("no lines belong to this section");
        case Section::kBinary:
        case Section::kOutput:
          if (!ParseHexLine(line, *body, why)) return fail(why);
          continue;
        // Files, links, the console and standard error. Lines are joined with nothing between
        // them, so a line break in the data must be written \n.
        default:
          if (!UnescapeLine(line, *body, why)) return fail(why);
          continue;
      }
    }

    std::string_view header = line.substr(kSectionMark.size());
    const std::size_t space = header.find(' ');
    const std::string_view kind = header.substr(0, space);
    // A header without a space leaves this empty, which the kinds that need a number or a name
    // refuse below.
    const std::string_view rest = space == header.npos ? "" : header.substr(space + 1);
    Section next = Section::kNone;
    if (kind == "file") next = Section::kFile;
    if (kind == "binary") next = Section::kBinary;
    if (kind == "dir") next = Section::kDir;
    if (kind == "link") next = Section::kLink;
    if (kind == "mode") next = Section::kMode;
    if (kind == "status") next = Section::kStatus;
    if (kind == "console") next = Section::kConsole;
    if (kind == "stderr") next = Section::kStderr;
    if (kind == "output") next = Section::kOutput;
    if (next == Section::kNone) return fail("unknown section \"" + std::string(kind) + "\"");
    if (!MayFollow(next, section)) {
      return fail(
          "sections stand in the order file, binary and dir, status, console, stderr, output");
    }
    if (next == Section::kStatus) {
      parsed.expectations_at = line_at;
      int status = 0;
      const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
      if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size()) {
        return fail("\"--- status\" takes a number");
      }
      parsed.expected.status = status;
    } else if (next == Section::kMode) {
      const std::size_t gap = rest.find(' ');
      const std::string_view octal = rest.substr(0, gap);
      int mode = 0;
      const auto [end, ec] = std::from_chars(octal.data(), octal.data() + octal.size(), mode, 8);
      std::string name, why;
      if (gap == rest.npos || octal.size() != 4 || ec != std::errc() ||
          end != octal.data() + octal.size() || mode > 07777) {
        return fail("\"--- mode\" takes four octal digits and a name");
      }
      if (!UnescapeLine(rest.substr(gap + 1), name, why)) return fail(why);
      // Both names are compared unescaped, so they match however they are spelled. `names` keeps
      // inputs unique, so at most one fits.
      const auto input = std::find_if(parsed.inputs.begin(), parsed.inputs.end(),
                                      [&](const CaseInput& i) { return i.path == name; });
      // A link is refused because std::filesystem::permissions follows it and would change the
      // target. Mode 0000 counts as given, since the test asks the optional and not its number.
      if (input == parsed.inputs.end() || input->is_link || input->mode) {
        return fail("a mode is given once, to a file or directory above it");
      }
      input->mode = mode;
    } else if (next == Section::kConsole || next == Section::kStderr) {
      if (!rest.empty()) return fail("this section takes no name");
      // This proves that a status stands too, since MayFollow lets the console come only after
      // one.
      has_console = true;
      body = next == Section::kConsole ? &parsed.expected.console : &parsed.expected.errors;
    } else {
      std::string name, why;
      if (!UnescapeLine(rest, name, why)) return fail(why);
      if (!IsPlainPath(name)) return fail("a name is a relative path without \".\" or \"..\"");
      // Clearing at the first output keeps names unique within each group but lets an output bear
      // the name of an input.
      if (next == Section::kOutput && section != Section::kOutput) names.clear();
      if (!names.insert(name).second) return fail("this name stands twice");
      if (next == Section::kOutput) {
        // Indexing makes the entry at once, so an output section without lines still expects an
        // empty file.
        body = &parsed.expected.outputs[name];
      } else {
        parsed.inputs.push_back({name, next == Section::kDir, next == Section::kBinary,
                                 next == Section::kLink, "", std::nullopt});
        // Taken after push_back, which may move the elements and would leave an earlier pointer
        // dangling.
        body = &parsed.inputs.back().bytes;
      }
    }
    section = next;
  }
  if (!has_console) {
    error = "a case needs a \"--- status\" and a \"--- console\" section";
    return false;
  }
  return true;
}

std::string RenderRun(const CaseRun& run) {
  std::string out = "--- status " + std::to_string(run.status) + "\n";
  out += "--- console\n" + EscapeText(run.console);
  if (!run.errors.empty()) out += "--- stderr\n" + EscapeText(run.errors);
  // The map yields names in sorted order, so equal runs give equal text.
  for (const auto& [name, bytes] : run.outputs) {
    out += "--- output " + EscapeLine(name) + "\n" + HexListing(bytes);
  }
  return out;
}

std::string RenderCase(const GoldenCase& golden) {
  std::string out;
  for (const std::string& comment : golden.comments) {
    out += comment.empty() ? "#\n" : "# " + comment + "\n";
  }
  for (const std::string& arg : golden.args) {
    out += arg.empty() ? "arg:\n" : "arg: " + EscapeLine(arg) + "\n";
  }
  for (const CaseInput& input : golden.inputs) {
    if (input.is_directory) {
      out += "--- dir " + EscapeLine(input.path) + "\n";
    } else if (input.is_link) {
      out += "--- link " + EscapeLine(input.path) + "\n" + EscapeLine(input.bytes) + "\n";
    } else if (input.is_binary) {
      out += "--- binary " + EscapeLine(input.path) + "\n" + HexListing(input.bytes);
    } else {
      out += "--- file " + EscapeLine(input.path) + "\n" + EscapeText(input.bytes);
    }
  }
  // ParseCase looks a mode's name up among the inputs read so far, so the modes are written once
  // all inputs stand above them.
  for (const CaseInput& input : golden.inputs) {
    if (!input.mode) continue;
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(*input.mode));
    out += "--- mode " + std::string(octal) + " " + EscapeLine(input.path) + "\n";
  }
  return out + RenderRun(golden.expected);
}

std::string RewriteCase(std::string_view text, const GoldenCase& parsed, const CaseRun& run) {
  // `parsed` must come from this very `text`, or the offset cuts in the wrong place. The first
  // part is copied and not rendered, which keeps blank lines and layout made by hand.
  return std::string(text.substr(0, parsed.expectations_at)) + RenderRun(run);
}

std::string UnifiedDiff(std::string_view expected, std::string_view actual) {
  if (expected == actual) return "";
  auto split = [](std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
      // A final LF opens no further line: "a" and "a\n" both split into one.
      const std::size_t eol = text.find('\n');
      lines.push_back(text.substr(0, eol));
      text.remove_prefix(eol == text.npos ? text.size() : eol + 1);
    }
    return lines;
  };
  const std::vector<std::string_view> a = split(expected), b = split(actual);

  // The lines both share at the start and at the end; the middle is compared line by line
  // (longest common subsequence) when it is small enough, else shown as replaced whole.
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  // Held to what `head` left over, so that no line counts twice: for x, x against x, `head` is 1
  // and `tail` stays 0, which leaves one removed line.
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;
  enum Op : char { kSame = ' ', kRemoved = '-', kAdded = '+' };
  std::vector<std::pair<Op, std::size_t>> script;  // the line of `a` (kSame, kRemoved) or `b`
  for (std::size_t i = 0; i < head; ++i) script.push_back({kSame, i});
  // The table grows with the product: 2000 by 2000 lines just fit and take about 16 MB.
  if (n * m <= 4'000'000) {
    std::vector<std::uint32_t> common((n + 1) * (m + 1), 0);  // of a[i..] and b[j..]
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
      return common[i * (m + 1) + j];
    };
    // Filled from the end, because a cell needs those below it and to its right. The extra row and
    // column stay 0, as an empty rest has no line in common.
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = m; j-- > 0;) {
        at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1
                                              : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    std::size_t i = 0, j = 0;
    // On a tie the removal goes first, so a changed line shows as "-" and then "+". The ends of
    // both sides are tested before the table is read, which keeps at(i + 1, j) and at(i, j + 1)
    // inside it.
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        script.push_back({kSame, head + i++});
        ++j;
      } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
        script.push_back({kRemoved, head + i++});
      } else {
        script.push_back({kAdded, head + j++});
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) script.push_back({kRemoved, head + i});
    for (std::size_t j = 0; j < m; ++j) script.push_back({kAdded, head + j});
  }
  for (std::size_t i = 0; i < tail; ++i) script.push_back({kSame, a.size() - tail + i});

  // Hunks: the changed lines with up to three lines of context around them.
  constexpr std::size_t kContext = 3;
  std::string out = "--- expected\n+++ actual\n";
  // How many lines of each text stand before script entry k. For one kept, one removed and one
  // added line, `line_a` is 0, 1, 2, 2 and `line_b` is 0, 1, 1, 2.
  std::vector<std::size_t> line_a(script.size() + 1), line_b(script.size() + 1);
  for (std::size_t k = 0; k < script.size(); ++k) {
    line_a[k + 1] = line_a[k] + (script[k].first != kAdded);
    line_b[k + 1] = line_b[k] + (script[k].first != kRemoved);
  }
  for (std::size_t k = 0; k < script.size();) {
    if (script[k].first == kSame) {
      ++k;
      continue;
    }
    // A hunk ends where more than twice the context of unchanged lines follows its last change.
    const std::size_t from = k >= kContext ? k - kContext : 0;
    // Six unchanged lines between two changes keep them in one hunk, seven split them. With
    // changes at entries 10 and 18, the first hunk ends with entry 13 and the second begins at 15,
    // so hunks do not overlap.
    std::size_t last = k;
    for (std::size_t t = k + 1; t < script.size(); ++t) {
      if (script[t].first != kSame) {
        last = t;
      } else if (t - last > 2 * kContext) {
        break;
      }
    }
    const std::size_t to = std::min(script.size(), last + 1 + kContext);
    out += "@@ -" + std::to_string(line_a[from] + 1) + "," +
           std::to_string(line_a[to] - line_a[from]) + " +" + std::to_string(line_b[from] + 1) +
           "," + std::to_string(line_b[to] - line_b[from]) + " @@\n";
    for (std::size_t t = from; t < to; ++t) {
      const auto [op, index] = script[t];
      out += static_cast<char>(op);
      out += op == kAdded ? b[index] : a[index];
      out += '\n';
    }
    k = to;
  }
  return out;
}

std::vector<std::string> FindCaseFiles(const std::string& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> cases;
  std::error_code ec;
  // A root that cannot be opened gives the end iterator and so an empty list; an error on a later
  // step ends the walk with the cases found so far.
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".case") {
      cases.push_back(it->path().lexically_relative(root).generic_string());
    }
  }
  std::sort(cases.begin(), cases.end());
  return cases;
}

void MakeCaseInputs(const GoldenCase& golden, const std::string& dir) {
  namespace fs = std::filesystem;
  for (const CaseInput& input : golden.inputs) {
    const fs::path path = fs::path(dir) / input.path;
    if (input.is_directory) {
      fs::create_directories(path);
    } else if (input.is_link) {
      fs::create_directories(path.parent_path());
      // The target is stored as written and need not exist; a relative one is resolved from the
      // link's own directory.
      fs::create_symlink(input.bytes, path);
    } else {
      fs::create_directories(path.parent_path());
      WriteFile(path.string(), input.bytes);
    }
  }
  // Last, so that a directory without write permission could still be filled.
  for (const CaseInput& input : golden.inputs) {
    if (input.mode) {
      fs::permissions(fs::path(dir) / input.path, static_cast<fs::perms>(*input.mode));
    }
  }
}

}  // namespace mivota::test
