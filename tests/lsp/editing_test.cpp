// Completion and the code actions of the language server, judged by the real `mivota`: each fix
// is asked for with the diagnostics that `mivota check --format json` gives for a source on disk,
// applied to the editor's text as a client applies it, and the edited source must have exactly the
// expected bytes and no longer give the finding; the workflow's actions must leave the state that
// `mivota status` counts, and "bring in step" must make the very bytes `mivota update` writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tools/lsp/code_actions.h"
#include "tools/lsp/completion.h"
#include "tools/lsp/edits.h"
#include "tools/lsp/index.h"
#include "tools/workflow/marked_source.h"

namespace mivota::lsp {
namespace {

using test::RunMivota;
using test::TempDir;

// The key under which CodeActions files its edits. Each query below sets it and EditsOf looks it
// up again, so both must use the same string. The text travels in the query itself, so it need not
// match the temporary directory's path.
constexpr std::string_view kUri = "file:///GERMAN.TXT";

// The text after the TextEdits `edits`, applied as a client does: all against the text before.
std::string Apply(std::string text, const std::vector<OrderedJson>& edits,
                  PositionEncoding encoding) {
  // `from` and `to` are byte offsets into the text before any edit; `index` is the edit's place in
  // the list, needed to order edits that start at the same offset.
  struct Edit {
    std::size_t from, to, index;
    std::string text;
  };
  std::vector<Edit> sorted;
  for (const OrderedJson& edit : edits) {
    // Reads `text` by reference, so all offsets must be worked out before the first replacement
    // below changes it.
    const auto at = [&](const char* end) {
      const OrderedJson& p = edit["range"][end];
      return OffsetOf(text, {p["line"].get<std::uint64_t>(), p["character"].get<std::uint64_t>()},
                      encoding);
    };
    // `sorted.size()` is taken before the element is added, so the first edit gets index 0, the
    // second 1.
    sorted.push_back({at("start"), at("end"), sorted.size(), edit["newText"].get<std::string>()});
  }
  // Going from the back to the front keeps the offsets of the edits still to come valid. At equal
  // offsets the later edit goes first: with "A" (index 0) and "B" (index 1) both inserted at 5, B
  // is put in, then A at 5 pushes it right, which gives "AB", the order of the list, as the
  // protocol asks. Ranges that overlap would break this; the protocol rules them out.
  std::sort(sorted.begin(), sorted.end(), [](const Edit& a, const Edit& b) {
    return a.from != b.from ? a.from > b.from : a.index > b.index;
  });
  for (const Edit& e : sorted) text.replace(e.from, e.to - e.from, e.text);
  return text;
}

// The findings of `mivota check --format json FILE` in `dir`.
Json Findings(const TempDir& dir, const std::string& file) {
  // The exit status is left aside, since only the JSON on the output matters here. Output that is
  // not JSON makes the parse throw, which fails the test.
  const test::RunResult run = RunMivota(dir.path(), {"check", "--format", "json", file});
  return Json::parse(run.out)["findings"];
}

// The findings as the server publishes them, for a client to hand back: code, message and the
// range of the place, in the editor's positions of `text` (the source's characters).
std::vector<Json> Diagnostics(const Json& findings, std::string_view text) {
  std::vector<Json> diagnostics;
  for (const Json& f : findings) {
    // A finding whose line is not a number belongs to no place and keeps the default position.
    Position start;
    if (f["line"].is_number()) {
      // Two steps: the checker's line and column become a byte offset in `text`, and that offset
      // becomes a UTF-16 position. `text` must therefore be the converted text and not the
      // source's bytes, since a letter such as \x81 takes two bytes in UTF-8.
      CheckerPlaces places(text, LineModel::kCarriageReturn);
      start = PositionOf(
          text, places.OffsetOf(f["line"].get<std::uint64_t>(), f["column"].get<std::uint64_t>()),
          PositionEncoding::kUtf16);
    }
    // Start and end are the same point, so the range is empty and marks only where the finding
    // begins.
    const Json at = {{"line", start.line}, {"character", start.character}};
    diagnostics.push_back(
        {{"range", {{"start", at}, {"end", at}}}, {"code", f["code"]}, {"message", f["message"]}});
  }
  return diagnostics;
}

bool HasCode(const Json& findings, std::string_view code) {
  return std::any_of(findings.begin(), findings.end(),
                     [&](const Json& f) { return f["code"] == code; });
}

// The action is const, so the lookups cannot create a missing key: the action must carry an edit
// for kUri. The order of the edits is kept, because Apply uses it for edits at the same offset.
std::vector<OrderedJson> EditsOf(const OrderedJson& action) {
  std::vector<OrderedJson> edits;
  for (const OrderedJson& e : action["edit"]["changes"][std::string(kUri)]) edits.push_back(e);
  return edits;
}

// The actions for the diagnostics of `code` (all of the source's without one), over the whole
// of the first line of the finding (or of the document).
OrderedJson ActionsFor(const TempDir& dir, std::string_view source, std::string_view base,
                       std::string_view code, const Json& findings) {
  // The query gets the source in two forms: this text, which positions and edits refer to, and the
  // raw code page 437 bytes.
  const std::string text = TextOfCp437(source);
  Json diagnostics = Json::array();
  Position start;
  for (const Json& d : Diagnostics(findings, text)) {
    if (!code.empty() && d["code"] != code) continue;
    if (diagnostics.empty()) {
      start = {d["range"]["start"]["line"].get<std::uint64_t>(), 0};
    }
    diagnostics.push_back(d);
  }
  (void)dir;
  ActionQuery query;
  query.uri = kUri;
  query.text = text;
  query.start = start;
  query.end = {start.line, 999};
  // Passed as a pointer to a local, which must stay alive and unchanged until CodeActions returns.
  query.diagnostics = &diagnostics;
  query.bytes = source;
  // An empty `base` leaves the field unset, which stands for a source without a base and not for a
  // base that is an empty file.
  if (!base.empty()) query.base_bytes = base;
  return CodeActions(query);
}

// Matches the beginning of the title, so a case can leave out the rest, and the first match wins.
// The result points into `actions`, which must outlive it; nullptr means that no title fits.
const OrderedJson* Titled(const OrderedJson& actions, std::string_view title) {
  for (const OrderedJson& action : actions) {
    if (action["title"].get<std::string>().starts_with(title)) return &action;
  }
  return nullptr;
}

std::string Titles(const OrderedJson& actions) {
  std::string titles;
  for (const OrderedJson& action : actions) titles += action["title"].get<std::string>() + "\n";
  return titles;
}

// The cases depend on these exact bytes: string 1 has one placeholder, string 2 none, and string 3
// two and a key line. The key line shows up in two forms in the expected results: the mark has it
// upper-cased, `;? 3+ "YN"`, while the inserted line keeps the base's `yn`.
constexpr std::string_view kBase =
    "LANGID: \"eng\"\r\n"
    "PROGNAME: \"edit\"\r\n"
    "1: \"Hello %s\"\r\n"
    "2: \"Bye\"\r\n"
    "3: \"Press %E or %y\"\r\n"
    "3+ \"yn\"\r\n";

// `source` and `fixed` are bytes in code page 437, where \x81 is a u with umlaut, and not the
// UTF-8 that the edits work on.
struct FixCase {
  const char* name;
  std::string source;  // GERMAN.TXT, which declares ENGLISH.TXT (kBase) its base where it names it
  std::string code;    // the finding that is mended
  std::string title;   // how the action's title begins
  std::string fixed;   // the source after it
};

TEST(LspCodeActions, EachQuickFixMendsItsFindingToTheExpectedBytes) {
  const std::string head = "; base: ENGLISH.TXT\r\nLANGID: \"ger\"\r\nPROGNAME: \"edit\"\r\n";
  // The literal is split after \x81 because a hex escape takes every hex digit that follows: in
  // "\x81cke" the `c` would become part of the number. "Tsch\x81ss" needs no split, as `s` is no
  // hex digit.
  const std::string rest =
      "2: \"Tsch\x81ss\"\r\n3: \"Dr\x81"
      "cke %E oder %y\"\r\n3+ \"jn\"\r\n";
  // Besides the plain fixes, the cases pin where text goes and which line ends come with it. A
  // missing string goes after the one before it in the base, or after the header if it is the
  // first, with a `;?` mark above each inserted line. Where the last line has no line end, the fix
  // supplies the CR LF first. In the `%\x82` case the replaced letter is one byte in the source
  // but two in UTF-8, and the result must again be the single byte `E`.
  const FixCase cases[] = {
      {"a lone LF, twice in its line", "LANGID: \"ger\"\n1: \"a\nb\"\r\n", "lone-lf",
       "Insert a CR before each of the 2", "LANGID: \"ger\"\r\n1: \"a\r\nb\"\r\n"},
      {"a lone LF at the end", "LANGID: \"ger\"\r\n1: \"a\"\n", "lone-lf",
       "Insert a CR before the lone LF", "LANGID: \"ger\"\r\n1: \"a\"\r\n"},
      {"an unknown placeholder", head + "1: \"Hallo %x\"\r\n" + rest, "unknown-placeholder",
       "Write the placeholder %S", head + "1: \"Hallo %S\"\r\n" + rest},
      {"an unknown placeholder that is a code page 437 letter",
       "LANGID: \"ger\"\r\n1: \"%\x82 f\x81r\"\r\n", "unknown-placeholder",
       "Write the placeholder %E", "LANGID: \"ger\"\r\n1: \"%E f\x81r\"\r\n"},
      {"placeholders the base has", head + "1: \"Hallo\"\r\n" + rest, "placeholders", "Insert %s",
       head + "1: \"Hallo %s\"\r\n" + rest},
      {"placeholders the base has, over two text lines",
       head + "2: \"Tsch\x81ss\"\r\n3: \"Dr\x81"
              "cke\"\r\n3: \" oder\"\r\n3+ \"jn\"\r\n1: \"Hallo %s\"\r\n",
       "placeholders", "Insert %E %y",
       head + "2: \"Tsch\x81ss\"\r\n3: \"Dr\x81"
              "cke\"\r\n3: \" oder %E %y\"\r\n3+ \"jn\"\r\n1: \"Hallo %s\"\r\n"},
      {"a text line apart from its earlier ones",
       head + "1: \"Hallo \"\r\n2: \"Tsch\x81ss\"\r\n1: \"%s\"\r\n3: \"Dr\x81"
              "cke %E oder %y\"\r\n3+ \"jn\"\r\n",
       "repeated-text", "Join this text line",
       head + "1: \"Hallo \"\r\n1: \"%s\"\r\n2: \"Tsch\x81ss\"\r\n3: \"Dr\x81"
              "cke %E oder %y\"\r\n3+ \"jn\"\r\n"},
      {"a text line apart, the last line without a line end",
       head + "1: \"Hallo \"\r\n" + rest + "1: \"%s\"", "repeated-text", "Join this text line",
       head + "1: \"Hallo \"\r\n1: \"%s\"\r\n" + rest},
      {"a missing string, after the base's string before it",
       head + "1: \"Hallo %s\"\r\n3: \"Dr\x81"
              "cke %E oder %y\"\r\n3+ \"jn\"\r\n",
       "missing-string", "Insert string 2 from the base",
       head + "1: \"Hallo %s\"\r\n;? 2: \"Bye\"\r\n2: \"Bye\"\r\n3: \"Dr\x81"
              "cke %E oder %y\"\r\n3+ \"jn\"\r\n"},
      {"a missing string with a key line, at the end without a line end",
       head + "1: \"Hallo %s\"\r\n2: \"Tsch\x81ss\"", "missing-string",
       "Insert string 3 from the base",
       head + "1: \"Hallo %s\"\r\n2: \"Tsch\x81ss\"\r\n;? 3: \"Press %E or %y\"\r\n3: \"Press %E "
              "or %y\"\r\n"
              ";? 3+ \"YN\"\r\n3+ \"yn\"\r\n"},
      {"a missing first string, after the header", head + rest, "missing-string",
       "Insert string 1 from the base", head + ";? 1: \"Hello %s\"\r\n1: \"Hello %s\"\r\n" + rest},
  };
  for (const FixCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::WriteFile(dir / "ENGLISH.TXT", kBase);
    test::WriteFile(dir / "GERMAN.TXT", c.source);
    const Json before = Findings(dir, "GERMAN.TXT");
    // The finding has to be there first, or its absence after the fix would prove nothing.
    ASSERT_TRUE(HasCode(before, c.code)) << before.dump(2);
    // Follows what the source itself declares. The lone LF cases and the `%\x82` case name no
    // base, so none is handed to the query either.
    const bool with_base = c.source.starts_with("; base:");
    const OrderedJson actions = ActionsFor(dir, c.source, with_base ? kBase : "", c.code, before);
    const OrderedJson* action = Titled(actions, c.title);
    ASSERT_NE(action, nullptr) << Titles(actions);
    EXPECT_EQ((*action)["kind"], "quickfix");
    // The edits apply to the UTF-8 text; the result is converted back because both the expected
    // bytes and the file on disk are in code page 437.
    const std::optional<std::string> fixed =
        Cp437OfText(Apply(TextOfCp437(c.source), EditsOf(*action), PositionEncoding::kUtf16));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(*fixed, c.fixed) << test::HexDiff(c.fixed, *fixed);
    // Overwrites the same file, so that the command judges the mended source beside the same base.
    // Only the finding in question must be gone; others are not looked at.
    test::WriteFile(dir / "GERMAN.TXT", *fixed);
    const Json after = Findings(dir, "GERMAN.TXT");
    EXPECT_FALSE(HasCode(after, c.code)) << after.dump(2);
  }
}

// The counts of `mivota status --format json FILE`.
Json Status(const TempDir& dir, const std::string& file) {
  // One file is named, so its counts are the first and only element of `sources`.
  const test::RunResult run = RunMivota(dir.path(), {"status", "--format", "json", file});
  return Json::parse(run.out)["sources"][0];
}

TEST(LspCodeActions, TheWorkflowsMarkActionsChangeTheStateThatStatusCounts) {
  const std::string head = "; base: ENGLISH.TXT\r\nLANGID: \"ger\"\r\nPROGNAME: \"edit\"\r\n";
  const std::string rest =
      "3: \"Dr\x81"
      "cke %E oder %y\"\r\n3+ \"jn\"\r\n";
  struct Case {
    const char* name;
    std::string source;
    std::size_t line;  // the editor's line the action is asked on, from 0
    std::string title;
    std::string fixed;
    const char* count;  // the status count that takes the string
  };
  const Case cases[] = {
      {"a review mark, asked on the translated line",
       head + ";= 1: \"Hello %s\"\r\n;! 1: \"Hi %s\"\r\n1: \"Hallo %s\"\r\n2: \"Tsch\x81ss\"\r\n" +
           rest,
       5, "Mark string 1 reviewed",
       head + ";= 1: \"Hello %s\"\r\n1: \"Hallo %s\"\r\n2: \"Tsch\x81ss\"\r\n" + rest,
       "translated"},
      {"an untranslated mark, asked on the mark",
       head + "1: \"Hallo %s\"\r\n;? 2: \"Bye\"\r\n2: \"Bye\"\r\n" + rest, 4,
       "Keep string 2 as the base's", head + "1: \"Hallo %s\"\r\n2: \"Bye\"\r\n" + rest,
       "translated"},
      {"a review mark of a key line",
       head + "1: \"Hallo %s\"\r\n2: \"Tsch\x81ss\"\r\n" +
           "3: \"Dr\x81"
           "cke %E oder %y\"\r\n;! 3+ \"JA\"\r\n3+ \"jn\"\r\n",
       7, "Mark the key line of string 3 reviewed",
       head + "1: \"Hallo %s\"\r\n2: \"Tsch\x81ss\"\r\n" + rest, "translated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::WriteFile(dir / "ENGLISH.TXT", kBase);
    test::WriteFile(dir / "GERMAN.TXT", c.source);
    const Json before = Status(dir, "GERMAN.TXT");
    const std::string text = TextOfCp437(c.source);
    ActionQuery query;
    query.uri = kUri;
    query.text = text;
    // Start and end coincide, like a cursor without a selection, and no diagnostics are given: the
    // action has to follow from the marks at that line alone.
    query.start = {c.line, 0};
    query.end = {c.line, 0};
    query.bytes = c.source;
    query.base_bytes = kBase;
    const OrderedJson actions = CodeActions(query);
    const OrderedJson* action = Titled(actions, c.title);
    ASSERT_NE(action, nullptr) << Titles(actions);
    const std::optional<std::string> fixed =
        Cp437OfText(Apply(text, EditsOf(*action), PositionEncoding::kUtf16));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(*fixed, c.fixed) << test::HexDiff(c.fixed, *fixed);
    test::WriteFile(dir / "GERMAN.TXT", *fixed);
    const Json after = Status(dir, "GERMAN.TXT");
    // Exactly one string may change its state. With the next check this also fixes the count
    // before at 2 of the base's 3 strings, so in the last case a mark on the key line alone kept
    // all of string 3 from counting as translated.
    EXPECT_EQ(after[c.count].get<int>(), before[c.count].get<int>() + 1) << after.dump(2);
    EXPECT_EQ(after["translated"].get<int>(), 3) << after.dump(2);
  }
}

TEST(LspCodeActions, BringingASourceOfUtf8InStepMakesTheBytesOfUpdateInItsOwnForm) {
  // UTF-8 with LF line ends, as update writes it back.
  const std::string source =
      "; coding: utf-8\n; base: ENGLISH.TXT\nLANGID: \"ger\"\nPROGNAME: \"edit\"\n"
      "1: \"Gr\xC3\xBC\xC3\x9F"
      "e %s\"\n4: \"weg\"\n";
  TempDir dir;
  test::WriteFile(dir / "ENGLISH.TXT", kBase);
  test::WriteFile(dir / "GERMAN.TXT", source);
  // The command rewrites the file on disk and so supplies the expected result. The query below
  // works from `source` in memory, which is still the text before the update.
  ASSERT_EQ(RunMivota(dir.path(), {"update", "GERMAN.TXT"}).status, 0);
  const std::string updated = *test::ReadFile(dir / "GERMAN.TXT");
  // Makes sure there was something to bring in step: strings 2 and 3 are missing here, and 4 is
  // not in the base.
  ASSERT_NE(updated, source);
  // Supplies the source's bytes together with the line model that belongs to them. The query needs
  // both, since this text ends its lines with LF alone, while its edits still refer to the UTF-8
  // `source`.
  const std::optional<SourceBytes> bytes = BytesOfText(source);
  ASSERT_TRUE(bytes);
  ActionQuery query;
  query.uri = kUri;
  query.text = source;
  query.model = bytes->model;
  query.bytes = bytes->bytes;
  query.base_bytes = kBase;
  const OrderedJson actions = CodeActions(query);
  const OrderedJson* action = Titled(actions, "Bring this file in step");
  ASSERT_NE(action, nullptr) << Titles(actions);
  // Compared without a conversion to code page 437, unlike in the other tests, because the updated
  // file is itself UTF-8.
  const std::string fixed = Apply(source, EditsOf(*action), PositionEncoding::kUtf16);
  EXPECT_EQ(fixed, updated) << test::HexDiff(updated, fixed);
}

TEST(LspCodeActions, BringingInStepWithTheBaseMakesTheBytesOfUpdate) {
  struct Case {
    const char* name;
    std::string source;
  };
  const std::string head = "; base: ENGLISH.TXT\r\nLANGID: \"ger\"\r\nPROGNAME: \"edit\"\r\n";
  // In the first case the `;=` line records "Hello" while the base now has "Hello %s", string 2 is
  // missing and 4 is not in the base. The third has two letters, \x81\xE1, that are two bytes in
  // the source but four in the text, so offsets taken from the bytes would put the edits in the
  // wrong place.
  const Case cases[] = {
      {"strings new and gone, a changed base text",
       head + ";= 1: \"Hello\"\r\n1: \"Hallo %s\"\r\n4: \"Alt\"\r\n3: \"Dr\x81"
              "cke %E oder %y\"\r\n"},
      {"the last line without a line end", head + "2: \"Tsch\x81ss\""},
      {"a UTF-8 character's line among them", head + "1: \"Gr\x81\xE1"
                                                     "e %s\"\r\n9: \"weg\"\r\n2: \"x\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::WriteFile(dir / "ENGLISH.TXT", kBase);
    test::WriteFile(dir / "GERMAN.TXT", c.source);
    ASSERT_EQ(RunMivota(dir.path(), {"update", "GERMAN.TXT"}).status, 0);
    const std::string updated = *test::ReadFile(dir / "GERMAN.TXT");
    const std::string text = TextOfCp437(c.source);
    // Restricts the answer to actions of the kind `source`, which is why exactly one is expected
    // and no quick fix comes with it. The query points to this value, which also serves the second
    // call below.
    const Json only = Json::array({"source"});
    ActionQuery query;
    query.uri = kUri;
    query.text = text;
    query.only = &only;
    query.bytes = c.source;
    query.base_bytes = kBase;
    const OrderedJson actions = CodeActions(query);
    ASSERT_EQ(actions.size(), 1u) << Titles(actions);
    EXPECT_EQ(actions[0]["kind"], "source");
    const std::optional<std::string> fixed =
        Cp437OfText(Apply(text, EditsOf(actions[0]), PositionEncoding::kUtf16));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(*fixed, updated) << test::HexDiff(updated, *fixed);
    // In step: nothing more to do.
    const std::string updated_text = TextOfCp437(updated);
    // Text and bytes must be replaced together, as they describe the same source; the base and the
    // filter stay.
    query.text = updated_text;
    query.bytes = updated;
    EXPECT_EQ(CodeActions(query).size(), 0u);
  }
}

// The items of a completion at the end of `text`.
OrderedJson CompleteAtEnd(std::string_view text, const workflow::MarkedSource* base = nullptr,
                          std::function<bool(std::uint16_t)> has = {}) {
  CompletionQuery query;
  query.text = text;
  // The cursor goes behind the last character. Its column counts UTF-16 units, so it has to be
  // derived from the text and cannot be the byte length of the line.
  query.position = PositionOf(text, text.size(), PositionEncoding::kUtf16);
  query.base = base;
  query.has_string = std::move(has);
  return Completions(query)["items"];
}

// Compares the whole label, unlike Titled, and returns a pointer into `items`, which must outlive
// it.
const OrderedJson* Labelled(const OrderedJson& items, std::string_view label) {
  for (const OrderedJson& item : items) {
    if (item["label"] == label) return &item;
  }
  return nullptr;
}

std::string Labels(const OrderedJson& items) {
  std::string labels;
  for (const OrderedJson& item : items) labels += item["label"].get<std::string>() + " ";
  return labels;
}

// The text with an item applied: its textEdit and additionalTextEdits.
std::string Applied(std::string_view text, const OrderedJson& item) {
  // The item's own edit comes first and so has the lowest index in Apply. Both kinds of edit refer
  // to the text before the completion, so they must be applied in one call and not one after the
  // other.
  std::vector<OrderedJson> edits = {item["textEdit"]};
  if (item.contains("additionalTextEdits")) {
    for (const OrderedJson& e : item["additionalTextEdits"]) edits.push_back(e);
  }
  return Apply(std::string(text), edits, PositionEncoding::kUtf16);
}

TEST(LspCompletion, KeywordsPlaceholdersAndEscapesWhereTheyAreTyped) {
  struct Case {
    const char* text;     // the cursor at its end
    const char* label;    // an item that is offered
    const char* detail;   // its detail
    const char* applied;  // the text with it chosen
    std::size_t count;    // how many items there are
  };
  // The counts show that what is typed does not narrow the list: "", "la" and "ENT" all give 11
  // items, and `#`, `#0` and `#4` all give 35. The chosen item replaces the part already typed,
  // whatever it is: `#0` with `#22` chosen becomes `#22`, not `#0#22`, and "la" becomes `LANGID:
  // ""` in upper case.
  const Case cases[] = {
      {"LANGID: \"ger\"\r\nPRO", "PROGNAME:", "8 bytes, upper-cased",
       "LANGID: \"ger\"\r\nPROGNAME: \"\"", 11},
      {"la", "LANGID:", "3 bytes, upper-cased", "LANGID: \"\"", 11},
      {"", "BRACKRIGHT", "1 byte", "BRACKRIGHT \"\"", 11},
      {"ENT", "ENTER:", "10 bytes", "ENTER: \"\"", 11},
      {"1: \"Press %", "%E", "placeholder", "1: \"Press %E", 6},
      {"1: \"%E and %", "%Y", "placeholder", "1: \"%E and %Y", 6},
      {"1: \"Bell ^", "^G", "the byte 0x07 (BEL)", "1: \"Bell ^G", 31},
      {"1: \"x #", "#0D", "the byte 0x0D (CR)", "1: \"x #0D", 35},
      {"1: \"x #0", "#22", "the byte 0x22 '\"'", "1: \"x #22", 35},
      {"12+ \"a #4", "#25", "the byte 0x25 '%'", "12+ \"a #25", 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const OrderedJson items = CompleteAtEnd(c.text);
    EXPECT_EQ(items.size(), c.count) << Labels(items);
    const OrderedJson* item = Labelled(items, c.label);
    ASSERT_NE(item, nullptr) << Labels(items);
    EXPECT_EQ((*item)["detail"], c.detail);
    EXPECT_EQ(Applied(c.text, *item), c.applied);
  }
  // A client that takes snippets types the value between the quotes.
  CompletionQuery snippets;
  snippets.text = "YES";
  // The end of "YES" on the only line, written out by hand.
  snippets.position = {0, 3};
  snippets.snippets = true;
  const OrderedJson snippet_items = Completions(snippets)["items"];
  const OrderedJson* yes = Labelled(snippet_items, "YESDEF:");
  ASSERT_NE(yes, nullptr);
  // In the protocol, format 2 marks the text as a snippet, in which `$1` is the first place the
  // cursor stops; without it a client would insert the two characters as they stand.
  EXPECT_EQ((*yes)["insertTextFormat"], 2);
  EXPECT_EQ((*yes)["textEdit"]["newText"], "YESDEF: \"$1\"");
  // Nothing where nothing fits: a comment, an escape or placeholder that is complete, a tag
  // that is neither, the remark of a line without a value begun.
  for (const char* text : {"; a comment %", ";? 1: \"x ^", "1: \"a ^%", "1: \"a %E", "1: \"#41",
                           "1x", "1: x %", "LANGID:"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CompleteAtEnd(text).size(), 0u) << Labels(CompleteAtEnd(text));
  }
}

TEST(LspCompletion, AStringTheBaseHasInsertsItsLinesAsInitFillWritesThem) {
  workflow::MarkedSource base;
  // A false result means no error. The cases below share this one parsed base through a pointer,
  // so it must live until the last completion.
  ASSERT_FALSE(workflow::ReadMarkedSource(kBase, base));
  const std::string head = "; base: ENGLISH.TXT\r\nLANGID: \"ger\"\r\nPROGNAME: \"edit\"\r\n";
  struct Case {
    const char* name;
    std::string before, after;  // the text around the line of the completion, "3" typed on it
    std::string applied;
  };
  // The three cases differ in what follows the typed "3". In the first a line end is already there
  // and must not be doubled; in the second string 2 follows directly, so the insertion has to
  // bring its own; in the third nothing follows, and the last inserted line stays without one.
  const Case cases[] = {
      {"between two strings", head + "1: \"Hallo %s\"\r\n", "\r\n2: \"Tsch\x81ss\"\r\n",
       head + "1: \"Hallo %s\"\r\n;? 3: \"Press %E or %y\"\r\n3: \"Press %E or %y\"\r\n;? 3+ "
              "\"YN\"\r\n"
              "3+ \"yn\"\r\n2: \"Tsch\x81ss\"\r\n"},
      {"before what follows on the line", head + "1: \"Hallo %s\"\r\n", "2: \"Tsch\x81ss\"\r\n",
       head + "1: \"Hallo %s\"\r\n;? 3: \"Press %E or %y\"\r\n3: \"Press %E or %y\"\r\n;? 3+ "
              "\"YN\"\r\n"
              "3+ \"yn\"\r\n2: \"Tsch\x81ss\"\r\n"},
      {"at the end without a line end", head + "2: \"Tsch\x81ss\"\r\n1: \"Hallo %s\"\r\n", "",
       head + "2: \"Tsch\x81ss\"\r\n1: \"Hallo %s\"\r\n;? 3: \"Press %E or %y\"\r\n3: \"Press %E "
              "or %y\"\r\n"
              ";? 3+ \"YN\"\r\n3+ \"yn\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = TextOfCp437(c.before + "3") + TextOfCp437(c.after);
    CompletionQuery query;
    query.text = text;
    // The cursor's offset is the length of the converted part before it, not that of `c.before`:
    // "Tsch\x81ss" is 7 bytes in code page 437 but 8 in UTF-8.
    query.position = PositionOf(text, TextOfCp437(c.before + "3").size(), PositionEncoding::kUtf16);
    query.base = &base;
    // Tells the completion which strings the source already has. All but 3 are reported as
    // present, so 3 is the one item expected, although the base also holds 1 and 2.
    query.has_string = [](std::uint16_t n) { return n != 3; };
    const OrderedJson items = Completions(query)["items"];
    const OrderedJson* item = Labelled(items, "3");
    ASSERT_NE(item, nullptr) << Labels(items);
    EXPECT_EQ(items.size(), 1u) << Labels(items);
    // The insertion is shared between the item's own edit and this one, so the expected bytes come
    // out only when Applied uses both.
    EXPECT_EQ((*item)["additionalTextEdits"].size(), 1u);
    const std::optional<std::string> applied = Cp437OfText(Applied(text, *item));
    ASSERT_TRUE(applied);
    EXPECT_EQ(*applied, c.applied) << test::HexDiff(c.applied, *applied);
    // The string is no longer missing.
    TempDir dir;
    test::WriteFile(dir / "ENGLISH.TXT", kBase);
    test::WriteFile(dir / "GERMAN.TXT", *applied);
    // The command confirms it from the file: with 3 inserted, the source has all the strings of
    // the base.
    const Json findings = Findings(dir, "GERMAN.TXT");
    EXPECT_FALSE(HasCode(findings, "missing-string")) << findings.dump(2);
  }
  // On the first line, the marks go with the rest into the item's own edit.
  const OrderedJson first = CompleteAtEnd("2", &base, [](std::uint16_t n) { return n != 2; });
  ASSERT_EQ(first.size(), 1u) << Labels(first);
  EXPECT_EQ(first[0]["additionalTextEdits"].size(), 0u);
  // String 2 has no key line, so one mark and one text line are all that is inserted, and the
  // typed "2" is replaced by them.
  EXPECT_EQ(Applied("2", first[0]), ";? 2: \"Bye\"\r\n2: \"Bye\"");
}

}  // namespace
}  // namespace mivota::lsp
