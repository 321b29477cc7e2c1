// Test support for the exchange with PO files: sources written with LF for CR LF, the findings as
// one line each, and the export and import as texts.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run.h"
#include "tools/dump/source_writer.h"
#include "tools/exchange/po_exchange.h"
#include "tools/po/po_file.h"

namespace mivota::exchange {

// `text` with each LF made CR LF: the sources of the tables are written with LF.
inline std::string Crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

inline std::string Repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// One line for each finding: "base|source|po|options:LINE:COL: error|warning: TEXT".
inline std::string Described(const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& finding : findings) {
    static const char* const kInputs[] = {"base", "source", "po", "options"};
    out += kInputs[static_cast<int>(finding.input)];
    out += ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column) + ": ";
    out += finding.severity == Finding::Severity::kError ? "error: " : "warning: ";
    out += finding.text + "\n";
  }
  return out;
}

// The PO-Revision-Date that the exports of the tests give a translation that keeps none.
inline constexpr const char* kRevisionDate = "2026-12-22 12:00+0000";

// The PO text exported; the findings go to `findings` when given, and must be none otherwise.
inline std::string ExportText(std::string_view base, std::optional<std::string_view> source,
                              std::vector<Finding>* findings = nullptr,
                              std::string base_name = "BASE.TXT") {
  std::vector<Finding> found;
  po::PoFile file;
  const bool exported = ExportPo(base, source, {std::move(base_name), kRevisionDate}, file, found);
  if (findings != nullptr) {
    *findings = found;
  } else {
    EXPECT_EQ(Described(found), "");
  }
  if (!exported) return "";
  std::string text;
  const std::optional<std::string> fault = po::WritePo(file, text);
  EXPECT_FALSE(fault) << *fault;
  return text;
}

// The source imported from the PO text; the findings as with ExportText. "" when refused.
inline std::string ImportText(std::string_view po_text, ImportOptions options = {},
                              std::vector<Finding>* findings = nullptr) {
  std::vector<Finding> found;
  std::string source;
  const bool imported = ImportPoText(po_text, options, source, found);
  if (findings != nullptr) {
    *findings = found;
  } else {
    EXPECT_EQ(Described(found), "");
  }
  EXPECT_EQ(imported, !HasError(found));
  return imported ? source : "";
}

// A base whose texts break lines with CR LF, and a translation of it whose breaks agree with the
// base's at the beginning and end of a text, or not (string 3 and 4), with a lone CR and LF.
inline const std::string kBreaksBase = Crlf(
    "LANGID: \"eng\"\nPROGNAME: \"t\"\n1: \"One#0D#0Atwo#0D#0A\"\n2: \"a#0Ab#0Dc\"\n"
    "3: \"#0D#0AThree\"\n4: \"Four\"\n4: \"#0D#0A\"\n5: \"Five#0D#0A\"\n");
inline const std::string kBreaksTranslation = Crlf(
    "LANGID: \"deu\"\nPROGNAME: \"t\"\n;= 1: \"One^M^Jtwo^M^J\"\n1: \"Eins^M^J^M^Jzwei^M^J\"\n"
    ";= 2: \"a^Jb^Mc\"\n2: \"x^Jy^Mz\"\n;= 3: \"^M^JThree\"\n3: \"Drei\"\n"
    ";= 4: \"Four^M^J\"\n4: \"^M^JVier\"\n;= 5: \"Five^M^J\"\n;! 5: \"Fiv^M^J\"\n5: \"F\x81nf\"\n");

// The bytes of the bundled example `name`.
inline std::string Example(const std::string& name) {
  const std::optional<std::string> bytes =
      test::ReadFile(std::string(MIVOTA_EXAMPLES_DIR) + "/" + name);
  EXPECT_TRUE(bytes) << name;
  return bytes.value_or("");
}

// The language file that `source` compiles to.
inline std::string Compiled(std::string_view source) {
  std::vector<std::uint8_t> image;
  const std::optional<std::string> failure = dump::CompileSource(source, image);
  EXPECT_FALSE(failure) << *failure;
  return {image.begin(), image.end()};
}

}  // namespace mivota::exchange
