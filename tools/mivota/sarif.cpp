/*
 * Builds one JSON log from a list of findings: first the table of rules, then the results that
 * point into it by index, then the tool and root directory around both. The values of FindingCode,
 * the entries of kFindingKinds and the texts in RuleTexts must share one order, or a result would
 * name the wrong rule or a rule carry the wrong text. File paths are made absolute first and then
 * written relative to %SRCROOT% where they lie below the root. The log is returned as a string;
 * nothing is written here.
 */
#include "tools/mivota/sarif.h"

#include <array>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "langdata/layout.h"
#include "mivota/version.h"
#include "source/placeholders.h"

namespace mivota::tool {
namespace {

using Json = nlohmann::ordered_json;

// The rules' texts, in the order of kFindingKinds; those that name the format's facts are made
// from them, at the first call rather than before main, where no allocation may fail.
const std::array<RuleText, kFindingKinds.size()>& RuleTexts() {
  // RuleText holds only views, so the strings built here must be static to live as long as the
  // table that points into them. They also have to be initialised before it.
  static const std::string string_range = "1 to " + std::to_string(kMaxStringNumber);
  static const std::string outside_range_short = "A string number outside " + string_range + ".";
  static const std::string outside_range_full = "Strings are numbered from " + string_range + ".";
  static const std::string unknown_placeholder_full =
      "A '%' followed by a byte that is no placeholder letter (" + ListedPlaceholders("") + ").";
  // A text is found by position alone. A new kind needs its entry at the same place as in
  // kFindingKinds: one left out shifts those after it and leaves the last entry empty, which the
  // compiler accepts, while one too many does not compile.
  static const std::array<RuleText, kFindingKinds.size()> texts = {{
      {"A source that cannot be opened.", "The source cannot be opened as a file for reading."},
      {"A source that cannot be read.", "Reading the source failed before its end."},
      {"A pattern that matches nothing.",
       "No file matches the pattern of the wildcards '*' and '?'."},
      {"A line without its double quotes.",
       "The value of a keyword or string line must stand between double quotes."},
      {"A tag that is no keyword and no string number.",
       "The tag before the value is neither a header keyword nor a string number."},
      {outside_range_short, outside_range_full},
      {"A '%' at the end of a text.", "A '%' at the end of a text has no placeholder letter."},
      {"An unknown placeholder.", unknown_placeholder_full},
      {"A line the compiler refuses.", "The compiler refuses this line and stops."},
      {"An output name that cannot be written.",
       "The output name holds a '/' or a 0x00 byte, or begins with a dot (as an empty program "
       "name gives)."},
      {"An output name that is the source itself.",
       "The language file would be written over the source it is compiled from."},
      {"Texts beyond the offset limit.",
       "The texts pass the 65,535-byte offset limit of the language file."},
      {"A wrong encoding.",
       "A declared encoding is wrong or disagrees with --encoding, or a character of a UTF-8 "
       "source "
       "cannot be converted to code page 437."},
      {"LF line ends without CR.", "The compiler reads on past an LF without CR as one line."},
      {"A UTF-8 byte order mark.", "A UTF-8 byte order mark in a source read as code page 437."},
      {"UTF-8 text.", "UTF-8 text in a source read as code page 437."},
      {"Text lines of one string that stand apart.",
       "Text lines of one string number with other lines between them, as a copy and paste "
       "leaves them: the compiler joins their texts."},
      {"A keyword given twice.", "A header keyword given twice: the later value counts."},
      {"A value cut at its capacity.", "A keyword value longer than the compiler keeps of it."},
      {"A text cut at 255 bytes.", "The stored text of a string is cut at 255 bytes."},
      {"A tag without terminator.", "A string tag without ':' or '+': '12' is string 1."},
      {"A string number past 65,535.", "A string number of 65,536 or more wraps around."},
      {"A line longer than 255 bytes.", "The compiler keeps the first 255 bytes of a line."},
      {"Bytes after the end-of-file mark.", "The compiler reads nothing after the byte 0x1A."},
      {"A missing PROGNAME: or LANGID:.",
       "The output name is made of PROGNAME: and LANGID:; one of them is missing."},
      {"Two sources with the same output file.",
       "The language file of one source replaces that of the other."},
      {"The output name of the base language.",
       "Compiling this source replaces the base language's file."},
      {"Texts near the offset limit.", "The texts use over 90% of the offset limit."},
      {"A string of the base language is missing.",
       "A string number that the base language has and the translation lacks."},
      {"A string the base language lacks.",
       "A string number that the translation has and the base language lacks."},
      {"Placeholders that differ from the base text.",
       "The placeholders of a text (as a multiset) differ from those of its base text."},
      {"A translation typed on an untranslated mark.",
       "An untranslated mark whose text is neither the base text nor that of its lines."},
      {"A line break at one end that the base text lacks.",
       "A translation begins or ends with a line break (CR LF) where its base text does not, or "
       "the other way round."},
      {"Other punctuation at the end than the base text's.",
       "The punctuation that ends the text ('.', ':', '?', '!') differs from the base text's."},
      {"Other spaces at the beginning than the base text's.",
       "The spaces at the beginning of the text differ in number from the base text's."},
      {"Other spaces at the end than the base text's.",
       "The spaces at the end of the text differ in number from the base text's."},
      {"Two spaces in a row, other than the base text's.",
       "The text holds two spaces in a row a different number of times than the base text."},
      {"Another number of line breaks than the base text's.",
       "The text holds a different number of line breaks (CR LF), or of lone CR or LF bytes, than "
       "the base text."},
      {"Control bytes that differ from the base text's.",
       "A control byte (tab, bell, ...) of the base text is missing, or one is added."},
      {"Numbers that differ from the base text's.",
       "A number of the base text stands fewer or more times in the translation."},
      {"Brackets that differ from the base text's.",
       "The text holds a different number of ( ) [ ] { } than the base text."},
      {"Key texts that differ from the base string's.",
       "Another number of key lines than the base string's, or a key given twice in a string."},
      {"A text left as the base text.",
       "A translated text that is the base text, letter case aside."},
      {"A length far from the base text's.",
       "One byte where the base text has more, or the other way round, or less than a tenth of "
       "the other's length."},
  }};
  return texts;
}

// The section of the manual that describes the codes.
constexpr std::string_view kHelpUri = "man:mivota-source(5)";

// `bytes` as a part of a URI: the unreserved bytes and '/' as themselves, every other byte as
// %HH.
std::string UriEscaped(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    // Where char is signed, a byte such as 0xE9 would be negative and print as FFFFFFE9. As
    // unsigned char it gives %E9, which with its final zero byte just fills the four bytes of hex.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// `path` made absolute against `cwd`, its "." and ".." steps taken.
std::string Absolute(std::string_view path, std::string_view cwd) {
  // The steps are views into joined, so joined must stay unchanged until out is put together. The
  // work is on the text alone and follows no symbolic links: "../po/./a.txt" against "/home/x"
  // pushes home and x, drops x, then pushes po and a.txt, which gives "/home/po/a.txt".
  std::vector<std::string_view> steps;
  const std::string joined =
      path.starts_with('/') ? std::string(path) : std::string(cwd) + "/" + std::string(path);
  std::string_view rest = joined;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view step = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      // A ".." at the root has nothing to take back and is dropped, so "/../a" becomes "/a".
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  std::string out;
  for (const std::string_view step : steps) out += "/" + std::string(step);
  return out.empty() ? "/" : out;
}

// The artifact location of `file`.
Json ArtifactOf(const std::string& file, std::string_view root, std::string_view cwd) {
  if (file == "-") return {{"description", {{"text", "standard input"}}}};
  const std::string absolute = Absolute(file, cwd);
  std::string base(root);
  // The slash at the end keeps the prefix test to whole directory names: with the root "/a/src",
  // the file "/a/src2/x" must not count as below it.
  if (!base.ends_with('/')) base += '/';
  // The root directory itself lacks that slash and would fail the prefix test below, so it is
  // matched apart.
  if (absolute + "/" == base) return {{"uri", "./"}, {"uriBaseId", "%SRCROOT%"}};
  if (absolute.starts_with(base)) {
    // Escaping also covers ':', so a name such as "a:b" becomes "a%3Ab" and cannot be read as a
    // URI with the scheme "a".
    return {{"uri", UriEscaped(absolute.substr(base.size()))}, {"uriBaseId", "%SRCROOT%"}};
  }
  return {{"uri", "file://" + UriEscaped(absolute)}};
}

Json LocationOf(const std::string& file, std::uint64_t line, std::uint64_t column,
                std::string_view root, std::string_view cwd) {
  Json physical = {{"artifactLocation", ArtifactOf(file, root, cwd)}};
  // Lines and columns count from 1, and 0 means none. A finding of no line gets no region, and a
  // line without a column gets a region without startColumn.
  if (line != 0) {
    Json region = {{"startLine", line}};
    if (column != 0) region["startColumn"] = column;
    physical["region"] = std::move(region);
  }
  return {{"physicalLocation", std::move(physical)}};
}

// The rule's name: its code as one word of capitalised parts ("MissingQuote").
std::string RuleName(std::string_view code) {
  std::string name;
  bool upper = true;
  for (const char c : code) {
    if (c == '-') {
      upper = true;
      continue;
    }
    // Only a lower-case letter at the start of a part changes, so "utf8-bom" becomes "Utf8Bom".
    name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return name;
}

}  // namespace

// The code is used as an index without a range check, so it must be one of the enumerators.
const RuleText& RuleTextOf(FindingCode code) { return RuleTexts()[static_cast<std::size_t>(code)]; }

std::string DirectoryUri(std::string_view directory) {
  std::string uri = "file://" + UriEscaped(directory);
  if (!uri.ends_with('/')) uri += '/';
  return uri;
}

std::string SarifLog(const std::vector<Finding>& findings, std::string_view root_dir,
                     std::string_view cwd) {
  // The root goes through the same Absolute as each file does, so that the prefix test in
  // ArtifactOf compares paths of the same shape.
  const std::string root = Absolute(root_dir.empty() ? cwd : root_dir, cwd);
  Json rules = Json::array();
  // Rules are added in the order of kFindingKinds and none is skipped, even one without a finding,
  // because ruleIndex below counts on their positions.
  for (const FindingKind& kind : kFindingKinds) {
    const RuleText& text = RuleTextOf(kind.code);
    const bool error = kind.severity == Severity::kError;
    Json rule = {{"id", kind.name}};
    // A code of one word would be its own name, which a log leaves out.
    if (kind.name.find('-') != std::string_view::npos) rule["name"] = RuleName(kind.name);
    rule["shortDescription"] = {{"text", text.short_text}};
    rule["fullDescription"] = {{"text", text.full_text}};
    rule["defaultConfiguration"] = {{"level", error ? "error" : "warning"}};
    // The fragment is escaped by hand already. Passing it through UriEscaped would turn each "%20"
    // into "%2520".
    rule["helpUri"] = std::string(kHelpUri) + "#" +
                      (error ? "CHECK%20CODES%20Errors" : "CHECK%20CODES%20Warnings");
    rule["help"] = {{"text", std::string(text.full_text) + " See mivota-source(5), CHECK CODES."}};
    rules.push_back(std::move(rule));
  }
  Json results = Json::array();
  for (const Finding& f : findings) {
    const bool error = f.severity() == Severity::kError;
    // The enum value serves as ruleIndex because AtTheirIndex holds each kind at the index of its
    // code. Json::array makes the single location an array in so many words, where plain braces
    // would leave the shape to the library's reading of them.
    Json result = {{"ruleId", KindOf(f.code).name},
                   {"ruleIndex", static_cast<std::size_t>(f.code)},
                   {"level", error ? "error" : "warning"},
                   {"message", {{"text", f.text}}},
                   {"locations", Json::array({LocationOf(f.file, f.line, f.column, root, cwd)})}};
    if (!f.related.empty()) {
      Json related = Json::array();
      // The ids start again from 0 in each result, so they tell places apart only within that
      // result.
      for (std::size_t i = 0; i < f.related.size(); ++i) {
        const RelatedPlace& place = f.related[i];
        Json location = LocationOf(place.file, place.line, place.column, root, cwd);
        location["id"] = i;
        location["message"] = {{"text", place.text}};
        related.push_back(std::move(location));
      }
      result["relatedLocations"] = std::move(related);
    }
    results.push_back(std::move(result));
  }
  Json driver = {{"name", "mivota check"},
                 {"version", MIVOTA_VERSION_STRING},
                 {"informationUri", std::string(kHelpUri)},
                 {"rules", std::move(rules)}};
  Json run = Json::object();
  run["tool"] = {{"driver", std::move(driver)}};
  // The key must be spelt as the uriBaseId that ArtifactOf writes, or the relative URIs would have
  // no base.
  run["originalUriBaseIds"] = {{"%SRCROOT%", {{"uri", DirectoryUri(root)}}}};
  run["columnKind"] = "unicodeCodePoints";
  run["results"] = std::move(results);
  Json log = Json::object();
  log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
  log["version"] = "2.1.0";
  log["runs"] = Json::array({std::move(run)});
  return log.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace mivota::tool
