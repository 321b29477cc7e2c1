// The semantic tokens of sources: each line of a table shown as its tokens, each token its type
// and the bytes it covers, so that a piece given the wrong type, a piece cut at the wrong byte and
// a piece left out all show; then the protocol's relative encoding of them in an editor's text.
#include "tools/lsp/semantic_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivota::lsp {
namespace {

// The tokens of a source of one line, as "type[bytes]" each ("~" after the type for deprecated,
// "=" for documentation), and the bytes no token covers as they are.
std::string Shown(std::string_view line) {
  const std::vector<SourceToken> tokens = SourceTokens(line);
  std::string shown;
  std::size_t at = 0;
  for (const SourceToken& token : tokens) {
    EXPECT_EQ(token.line, 1u) << line;
    const std::size_t from = token.column - 1;
    EXPECT_GE(from, at) << line;
    shown += std::string(line.substr(at, from - at));
    shown += TokenTypeNames()[static_cast<std::size_t>(token.type)];
    if ((token.modifiers & kDeprecated) != 0) shown += "~";
    if ((token.modifiers & kDocumentation) != 0) shown += "=";
    shown += "[" + std::string(line.substr(from, token.length)) + "]";
    at = from + token.length;
  }
  return shown + std::string(line.substr(std::min(at, line.size())));
}

TEST(SemanticTokens, EachPieceOfALineAsTheCompilerSplitsIt) {
  const struct {
    std::string_view line;
    std::string_view shown;
  } cases[] = {
      // Keywords in any case; BRACKRIGHT matches whatever follows its ten letters.
      {R"(LANGID: "eng")", R"(keyword[LANGID:] string["]string[eng]string["])"},
      {R"(progname: "edit")", R"(keyword[progname:] string["]string[edit]string["])"},
      {R"(BrackRight: "]")", R"(keyword[BrackRight:] string["]string[]]string["])"},
      // A keyword's value knows no placeholders and no escapes.
      {R"(ENTER: "%x^G#41")", R"(keyword[ENTER:] string["]string[%x^G#41]string["])"},
      // String tags of both kinds, and the forms the string lines take as a number too.
      {R"(12: "Yes")", R"(number[12:] string["]string[Yes]string["])"},
      {R"(12+ "yn")", R"(number[12+] string["]string[yn]string["])"},
      {R"(007. "x")", R"(number[007.] string["]string[x]string["])"},
      // Placeholders the check accepts; escapes with the bytes they take.
      {R"(1: "Save %s?^G")",
       R"(number[1:] string["]string[Save ]parameter[%s]string[?]macro[^G]string["])"},
      {R"(1: "#41#4142")", R"(number[1:] string["]macro[#41]macro[#41]string[42]string["])"},
      {"1: \"#4\"", R"(number[1:] string["]macro[#4]string["])"},
      // An escape takes a "%" before the check's placeholder is seen; "%%" and a "%" at the end
      // are faults, and so no placeholder.
      {R"(1: "^%E")", R"(number[1:] string["]macro[^%]string[E]string["])"},
      {R"(1: "%%E 100%")", R"(number[1:] string["]string[%]parameter[%E]string[ 100%]string["])"},
      {R"(1: "%x%e")", R"(number[1:] string["]string[%x]parameter[%e]string["])"},
      // A "^" that ends the text is a byte of its own; a "#" there takes nothing.
      {R"(1: "a^")", R"(number[1:] string["]string[a^]string["])"},
      {R"(1: "a#")", R"(number[1:] string["]string[a]macro[#]string["])"},
      // Inner double quotes belong to the value; a remark follows the last one.
      {R"(1:   "say "hi"" remark)",
       R"(number[1:]   string["]string[say "hi"]string["]comment[ remark])"},
      {R"(1: "")", R"(number[1:] string["]string["])"},
      // Comments, and lines the compiler stops at: what their split shows.
      {"; a comment", "comment[; a comment]"},
      {"; base: ENGLISH.TXT", "comment[; base: ENGLISH.TXT]"},
      {R"(1: "no end)", R"(number[1:] "no end)"},
      {R"(501: "x")", R"(501: string["]string[x]string["])"},
      {R"(A1: "x")", R"(A1: string["]string[x]string["])"},
      {R"( 1: "x")", R"( 1: "x")"},
      {R"(LANGID:"x")", R"(LANGID:"x")"},
      // Marks: the decorator, then the tag and text as a live line's, the text in canonical form.
      {R"(;= 12: "Save %E#25^G")",
       R"(decorator[;=] number=[12:] string=["]string=[Save ]parameter=[%E]macro=[#25]macro=[^G])"
       R"(string=["])"},
      {R"(;? YESDEF: "Y")", R"(decorator[;?] keyword=[YESDEF:] string=["]string=[Y]string=["])"},
      {R"(;! 3+ "YN")", R"(decorator[;!] number=[3+] string=["]string=[YN]string=["])"},
      // A mark of the language, or with a tag that has no terminator, is a plain comment.
      {R"(;= LANGID: "eng")", R"(comment[;= LANGID: "eng"])"},
      {R"(;= 12 "x")", R"(comment[;= 12 "x"])"},
      {R"(;# 12: "x")", R"(comment[;# 12: "x"])"},
      // Obsolete lines: a string line's or a mark's, all deprecated.
      {R"(;~ 9: "Alter %s")",
       R"(decorator~[;~] number~[9:] string~["]string~[Alter ]parameter~[%s]string~["])"},
      {R"(;~ ;= 9: "Old")",
       R"(decorator~[;~] decorator~[;=] number~=[9:] string~=["]string~=[Old]string~=["])"},
      {R"(;~ junk)", R"(comment[;~ junk])"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.line), c.shown) << c.line;
}

TEST(SemanticTokens, TheBytesBeyondWhatTheCompilerReadsAreAComment) {
  // A line of 255 bytes and more: the value ends at the last quote within the first 255; a mark
  // is read whole.
  const std::string text(247, 'a');
  const std::string line = "1: \"" + text + "\" rem\"xyz\"";  // the second quote is beyond 255
  EXPECT_EQ(Shown(line),
            "number[1:] string[\"]string[" + text + "]string[\"]comment[ re]comment[m\"xyz\"]");
  const std::string mark = ";= 1: \"" + std::string(300, 'b') + "\"";
  EXPECT_EQ(Shown(mark), "decorator[;=] number=[1:] string=[\"]string=[" + std::string(300, 'b') +
                             "]string=[\"]");
}

TEST(SemanticTokens, LinesAsTheScannerCountsThem) {
  // Blank lines count; a lone LF is a byte within its line; 0x1A ends the source.
  const std::vector<SourceToken> tokens = SourceTokens(
      "; c\r\n\r\n1: \"a\nb\"\r\nLANGID: \"x\"\x1A"
      "2: \"y\"\r\n");
  ASSERT_EQ(tokens.size(), 9u);
  EXPECT_EQ(tokens[0], (SourceToken{1, 1, 3, TokenType::kComment, 0}));
  EXPECT_EQ(tokens[1], (SourceToken{3, 1, 2, TokenType::kNumber, 0}));
  EXPECT_EQ(tokens[3], (SourceToken{3, 5, 3, TokenType::kString, 0}));
  EXPECT_EQ(tokens[5], (SourceToken{4, 1, 7, TokenType::kKeyword, 0}));
  EXPECT_EQ(tokens[8].line, 4u);
}

TEST(SemanticTokens, TheRelativeEncodingInTheEditorsUnits) {
  // A code page 437 document as the editor holds it: "Ä" is one UTF-16 unit and two UTF-8 bytes;
  // the lone LF cuts the string's piece in two for the editor.
  const std::string text = "1: \"\xC3\x84%s\"\r\n2: \"a\nb\"\r\n";
  const std::string bytes = "1: \"\x8E%s\"\r\n2: \"a\nb\"\r\n";
  const std::vector<SourceToken> tokens = SourceTokens(bytes);
  const std::vector<std::uint32_t> utf16 =
      EncodeTokens(tokens, text, LineModel::kCarriageReturn, PositionEncoding::kUtf16);
  const std::vector<std::uint32_t> expected16 = {
      0, 0, 2, 1, 0,  // 1:
      0, 3, 1, 2, 0,  // "
      0, 1, 1, 2, 0,  // Ä
      0, 1, 2, 3, 0,  // %s
      0, 2, 1, 2, 0,  // "
      1, 0, 2, 1, 0,  // 2:
      0, 3, 1, 2, 0,  // "
      0, 1, 1, 2, 0,  // a
      1, 0, 1, 2, 0,  // b, on the editor's next line
      0, 1, 1, 2, 0,  // "
  };
  EXPECT_EQ(utf16, expected16);
  const std::vector<std::uint32_t> utf8 =
      EncodeTokens(tokens, text, LineModel::kCarriageReturn, PositionEncoding::kUtf8);
  EXPECT_EQ(utf8[12], 2u);  // "Ä" is two bytes
  EXPECT_EQ(utf8[16], 2u);  // and the placeholder begins two bytes on
  // Only the tokens that begin on the editor's line 2 (of lines from 0), relative to each other.
  const std::vector<std::uint32_t> range = EncodeTokens(tokens, text, LineModel::kCarriageReturn,
                                                        PositionEncoding::kUtf16, LineSpan{2, 2});
  EXPECT_EQ(range, (std::vector<std::uint32_t>{2, 0, 1, 2, 0, 0, 1, 1, 2, 0}));
}

}  // namespace
}  // namespace mivota::lsp
