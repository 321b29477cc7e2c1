// Every command that reads a language source, on every kind of input (code page 437 or UTF-8,
// CR LF or LF line ends, a byte order mark), in every way of giving its encoding (none,
// --encoding utf-8, a "; coding: utf-8" line): the real binary, and in each cell what it must
// do. A source is read as it is meant, or a warning or a refusal says how it is read: none is
// read wrongly without a word.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run.h"
#include "textutil/cp437.h"

namespace mivota::test {
namespace {

enum class Kind { kCp437CrLf, kCp437Lf, kUtf8CrLf, kUtf8Lf, kUtf8Bom };
enum class Mode { kNone, kOption, kDeclared };
constexpr Kind kKinds[] = {Kind::kCp437CrLf, Kind::kCp437Lf, Kind::kUtf8CrLf, Kind::kUtf8Lf,
                           Kind::kUtf8Bom};
constexpr Mode kModes[] = {Mode::kNone, Mode::kOption, Mode::kDeclared};

bool IsUtf8(Kind kind) { return kind >= Kind::kUtf8CrLf; }
bool HasLf(Kind kind) { return kind == Kind::kCp437Lf || kind == Kind::kUtf8Lf; }

std::string KindName(Kind kind) {
  constexpr const char* kNames[] = {"cp437 CR LF", "cp437 LF", "UTF-8 CR LF", "UTF-8 LF",
                                    "UTF-8 with BOM"};
  return kNames[static_cast<int>(kind)];
}
std::string ModeName(Mode mode) {
  constexpr const char* kNames[] = {"no option", "--encoding utf-8", "declared"};
  return kNames[static_cast<int>(mode)];
}

// `text` (UTF-8, lines ended by LF) stored as `kind`, declaring UTF-8 on line 1 when `mode` says.
std::string Stored(std::string text, Kind kind, Mode mode) {
  if (mode == Mode::kDeclared) text = "; coding: utf-8\n" + text;
  std::string bytes;
  if (IsUtf8(kind)) {
    bytes = text;
  } else {
    Utf8ToCp437 converter;
    EXPECT_TRUE(converter.Convert(text, true, bytes).empty());
    std::string lf;
    for (const char c : bytes) {
      if (c != '\r') lf += c;
    }
    bytes = lf;
  }
  if (HasLf(kind)) return bytes;
  std::string crlf = kind == Kind::kUtf8Bom ? "\xEF\xBB\xBF" : "";
  for (const char c : bytes) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// The translation, and the base it follows: both hold a letter beyond ASCII.
const std::string kTranslation =
    "; EDIT, die deutschen Texte.\n"
    "LANGID: \"deu\"\n"
    "PROGNAME: \"edit\"\n"
    ";= 1: \"Save the changes?\"\n"
    "1: \"\xC3\x84nderungen speichern?\"\n";
const std::string kBase =
    "; EDIT, the English texts.\n"
    "LANGID: \"eng\"\n"
    "PROGNAME: \"edit\"\n"
    "1: \"Save the changes?\"\n"
    "2: \"Caf\xC3\xA9 closed.\"\n";

// The warning of a source read as code page 437 that is UTF-8, at `line` and `column`.
std::string Utf8Warning(const std::string& file, int line, int column, bool bom) {
  const std::string fix =
      " (read the file as UTF-8 with --encoding utf-8 or a '; coding: utf-8' line, or convert it "
      "with 'mivota convert --to-cp437')\n";
  if (bom) {
    return file +
           ":1:1: warning: UTF-8 byte order mark: mivotac reads code page 437, and these bytes "
           "become part of the first tag" +
           fix;
  }
  const bool base = file.starts_with("BASE");
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) +
         ": warning: the bytes of UTF-8 '" + (base ? "\xC3\xA9" : "\xC3\x84") +
         "': mivotac reads code page 437, where they are '" +
         (base ? "\xE2\x94\x9C\xE2\x8C\x90" : "\xE2\x94\x9C\xC3\xA4") + "'" + fix;
}

// One command, run on one input.
struct Command {
  std::string name;
  bool input_is_base;  // the kinds are those of the base; else of the translation
  std::vector<std::string> args;
  // In each cell, kinds by mode (three letters a kind, in the order of kKinds):
  //   o  read as meant: status 0, nothing on standard error, and what it writes means the text
  //   w  read as code page 437, as mivotac reads it, with the one warning that it is UTF-8
  //   l  refused: LF line ends, which mivotac reads as one line, named with the conversion that
  //      mends them (check and compile: mivotac's own refusal, with that as the warning)
  //   u  refused: invalid UTF-8 (a code page 437 byte read as UTF-8)
  //   U  the same of the base, read as UTF-8 too: --encoding is that of every source read
  //   b  a byte order mark read as code page 437: refused as mivotac refuses line 1, with the
  //      warning of the mark
  std::string expected;
};

class Cell {
 public:
  Cell(const Command& command, Kind kind, Mode mode)
      : command_(command), kind_(kind), mode_(mode) {}

  // What the run gave, as one of the letters of Command::expected; "?" and the run otherwise.
  std::string Outcome() {
    TempDir dir;
    const std::string base = command_.input_is_base ? Stored(kBase, kind_, mode_)
                                                    : Stored(kBase, Kind::kCp437CrLf, Mode::kNone);
    WriteFile(dir / "BASE.TXT", base);
    WriteFile(dir / "GERMAN.TXT", command_.input_is_base
                                      ? Stored(kTranslation, Kind::kCp437CrLf, Mode::kNone)
                                      : Stored(kTranslation, kind_, mode_));
    WriteFile(dir / "de.po", kPo);
    std::vector<std::string> args = command_.args;
    if (mode_ == Mode::kOption)
      args.insert(args.begin() + 1 + (args[0] == "po"), "--encoding=utf-8");
    run_ = RunMivota(dir.path(), args);
    const std::string file = command_.input_is_base ? "BASE.TXT" : "GERMAN.TXT";
    const int shift = mode_ == Mode::kDeclared ? 1 : 0;
    // The line and column of the first letter beyond ASCII.
    const int line = 5 + shift;
    const int column = command_.input_is_base ? 8 : 5;
    if (run_.status == 0 && run_.err.empty() && Meant(dir)) return "o";
    if (run_.status == 1 && HasLf(kind_) && run_.err.find(file + ":1:") != std::string::npos &&
        run_.err.find("line end LF without CR: mivotac reads the rest of the file as one line (") !=
            std::string::npos &&
        run_.err.find("'mivota convert --crlf FILE -o FILE'") != std::string::npos) {
      return "l";
    }
    const auto refused_as_utf8 = [&](const std::string& name, int at_column, const char* byte) {
      return run_.status == 1 && run_.err == name + ":" + std::to_string(line) + ":" +
                                                 std::to_string(at_column) +
                                                 ": error: invalid UTF-8: the byte " + byte + "\n";
    };
    if (refused_as_utf8(file, column, command_.input_is_base ? "0x82" : "0x8E")) return "u";
    if (!command_.input_is_base && refused_as_utf8("BASE.TXT", 8, "0x82")) return "U";
    // check shows the line and a caret under the column after the warning.
    const std::string warning = Utf8Warning(file, line, column, false);
    if (run_.status == 0 &&
        (run_.err == warning || (command_.name == "check" && run_.err.starts_with(warning) &&
                                 run_.err.find("warning:", warning.size()) == std::string::npos))) {
      return "w";
    }
    if (run_.status == 1 && kind_ == Kind::kUtf8Bom &&
        run_.err.find(Utf8Warning(file, 1, 1, true)) != std::string::npos) {
      return "b";
    }
    return "?";
  }
  const RunResult& run() const { return run_; }

  static constexpr std::string_view kPo =
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\"X-Mivota-LangId: deu\\n\"\n"
      "\"X-Mivota-ProgName: edit\\n\"\n"
      "\n"
      "msgctxt \"1:\"\n"
      "msgid \"Save the changes?\"\n"
      "msgstr \"\xC3\x84nderungen speichern?\"\n"
      "\n"
      "msgctxt \"2:\"\n"
      "msgid \"Caf\xC3\xA9 closed.\"\n"
      "msgstr \"Caf\xC3\xA9 zu.\"\n";

 private:
  // What a run that succeeded wrote means the texts.
  bool Meant(TempDir& dir) const {
    const std::string& n = command_.name;
    if (n == "check") return true;
    if (n == "compile") {
      // The text of string 1 with its 0x8E, as the code page 437 source gives it.
      return ReadFile(dir / "EDIT.DEU").value_or("").find("\x8Enderungen") != std::string::npos;
    }
    if (n == "status") {
      const auto json = nlohmann::json::parse(run_.out, nullptr, false);
      return !json.is_discarded() && json["sources"][0]["translated"] == 1 &&
             json["sources"][0]["total"] == 2;
    }
    if (n == "po") {
      return run_.out.find("msgstr \"\xC3\x84nderungen speichern?\"") != std::string::npos;
    }
    // init, update and po import write a source in the form of the file they replace or of
    // the base: the letters as that encoding has them, the same line ends, the declaration.
    const std::string written = n == "update" ? ReadFile(dir / "GERMAN.TXT").value_or("")
                                : n == "init" ? run_.out
                                              : ReadFile(dir / "NEW.TXT").value_or("");
    const bool utf8 = IsUtf8(kind_);
    const std::string letter =
        n == "update" ? (utf8 ? "\xC3\x84" : "\x8E") : (utf8 ? "\xC3\xA9" : "\x82");
    const bool crlf = !HasLf(kind_);
    const bool declared = written.find("; coding: utf-8") != std::string::npos;
    return written.find(letter) != std::string::npos &&
           (written.find("\r\n") != std::string::npos) == crlf &&
           written.starts_with("\xEF\xBB\xBF") == (kind_ == Kind::kUtf8Bom) &&
           declared == (utf8 && (n != "update" || mode_ == Mode::kDeclared));
  }

  const Command& command_;
  Kind kind_;
  Mode mode_;
  RunResult run_;
};

TEST(Encodings, EveryCommandOnEveryKindOfInputInEveryMode) {
  // Kinds, in the order of kKinds: code page 437 CR LF, code page 437 LF, UTF-8 CR LF, UTF-8 LF,
  // UTF-8 with a byte order mark; for each, the cell without option, with --encoding utf-8 and
  // with the declaration. The base of the translation is code page 437 with a letter beyond ASCII:
  // --encoding utf-8 refuses it where the command reads it before the translation (status,
  // update; po export reads the translation first).
  const std::vector<Command> commands = {
      {"check", false, {"check", "GERMAN.TXT"}, "ouu luu woo loo boo"},
      {"compile", false, {"compile", "GERMAN.TXT"}, "ouu luu woo loo boo"},
      {"status",
       false,
       {"status", "-r", "BASE.TXT", "--format=json", "GERMAN.TXT"},
       "oUu lUu wUo lUo bUo"},
      {"update", false, {"update", "-r", "BASE.TXT", "GERMAN.TXT"}, "oUu lUu wUo lUo bUo"},
      {"po", false, {"po", "export", "-r", "BASE.TXT", "GERMAN.TXT"}, "ouu luu wUo lUo bUo"},
      {"init", true, {"init", "-r", "BASE.TXT", "-l", "fra"}, "ouu luu woo loo boo"},
      {"po import",
       true,
       {"po", "import", "-r", "BASE.TXT", "-o", "NEW.TXT", "de.po"},
       "ouu luu woo loo boo"},
  };
  for (const Command& command : commands) {
    std::string actual;
    for (const Kind kind : kKinds) {
      if (!actual.empty()) actual += ' ';
      for (const Mode mode : kModes) {
        Cell cell(command, kind, mode);
        const std::string outcome = cell.Outcome();
        actual += outcome;
        const std::size_t at = actual.size() - 1;
        if (at < command.expected.size() && command.expected[at] != outcome[0]) {
          ADD_FAILURE() << command.name << ", " << KindName(kind) << ", " << ModeName(mode)
                        << ": expected '" << command.expected[at] << "', got '" << outcome
                        << "'\nstatus " << cell.run().status << "\nstderr:\n"
                        << cell.run().err << "stdout:\n"
                        << cell.run().out.substr(0, 400);
        }
      }
    }
    EXPECT_EQ(actual, command.expected) << command.name;
  }
}

}  // namespace
}  // namespace mivota::test
