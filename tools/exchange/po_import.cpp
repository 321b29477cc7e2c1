// The import: the translation source that a PO file describes, with the marks of the workflow.
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <new>
#include <set>
#include <tuple>
#include <utility>

#include "langdata/language_file.h"
#include "langdata/layout.h"
#include "source/escapes.h"
#include "source/keywords.h"
#include "source/line_scanner.h"
#include "source/placeholders.h"
#include "textutil/path.h"
#include "tools/dump/source_writer.h"
#include "tools/exchange/po_exchange.h"
#include "tools/exchange/po_mapping.h"
#include "tools/workflow/workflow.h"

namespace mivota::exchange {
namespace {

using workflow::MarkKind;
using workflow::State;
using workflow::Tag;

// The most text lines an import writes: as many as Count can count.
constexpr std::size_t kMaxTextLines = 65535;

// A PO string as a message quotes it: control characters and the quote escaped, cut after 40
// characters.
std::string Shown(std::string_view text) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so the cut falls before the first byte
    // of the 41st character and does not split one. A text of exactly 40 characters is returned
    // whole, without the dots. An escaped control character such as "\x09" counts as one.
    if ((c & 0xC0) != 0x80 && ++characters > 40) return out + "...";
    if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Whether two texts are the same letters, whatever their case.
bool SameLetters(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

std::string EntryName(const po::PoEntry& entry) {
  std::string name = entry.msgctxt ? "entry \"" + Shown(*entry.msgctxt) + "\""
                                   : "entry msgid \"" + Shown(entry.msgid) + "\"";
  return name;
}

// What a text of a part means as its mark holds it, from the text in canonical form.
std::string MeaningOf(const Tag& tag, std::string_view text) {
  // A keyword takes two steps: its text is reduced as any text is, and KeywordMeaning then applies
  // what is particular to that keyword. The result is for marks; the live line of a keyword gets
  // its value from ValueOf instead.
  switch (tag.kind) {
    case Tag::Kind::kText:
      return workflow::TextMeaning(text);
    case Tag::Kind::kKey:
      return workflow::KeyMeaning(text);
    case Tag::Kind::kKeyword:
      return workflow::KeywordMeaning(tag.keyword, workflow::TextMeaning(text));
  }
  return "";
}

// A keyword's value from its text in canonical form: the escapes expanded and nothing else, as
// a keyword line holds its value raw and has no placeholders. "^@" gives a 0x00, which a value
// (of ENTER:) may hold.
std::string ValueOf(std::string_view text) {
  std::string value;
  for (std::size_t i = 0; i < text.size();) {
    const EscapeStep step = ExpandStep(text, i);
    value += static_cast<char>(step.produced);
    i += step.used;
  }
  return value;
}

// One part as the import writes it: its marks, its live lines and the comments above them.
struct Piece {
  PartName name;
  const po::PoEntry* entry = nullptr;  // nothing for a part that no entry carries
  bool obsolete = false;
  State state = State::kTranslated;
  std::string base;                     // the base text, as the marks hold it
  std::optional<std::string> previous;  // under review: the text the translation was made from
  std::vector<std::string> values;      // of its live lines, as they stand between the quotes
  // The texts of its comment lines (CommentLine); let go as they are rendered the last time.
  mutable po::TextList comments;
  std::size_t stored = 0;  // the bytes its live lines add to the stored text
};

// Counts the bytes that would be appended.
struct Counter {
  std::size_t size = 0;
  Counter& operator+=(std::string_view bytes) {
    size += bytes.size();
    return *this;
  }
};

// The parts of one string, either its live ones or its obsolete ones. The same number can have a
// group in both lists.
struct Group {
  std::uint16_t number = 0;
  std::vector<Piece> pieces;  // in the order of their entries
};

class Importer {
 public:
  Importer(const ImportOptions& options, std::vector<Finding>& findings)
      : options_(options), findings_(findings) {}

  // Takes the entries of `file` into parts; with `release` (which is `file`), the comments of
  // each entry go once taken, as its part holds them.
  bool Take(const po::PoFile& file, po::PoFile* release) {
    const std::size_t errors_before = Errors();
    if (options_.base) {
      if (auto fault = workflow::ReadMarkedSource(*options_.base, base_)) {
        findings_.push_back({Finding::Input::kBase, Finding::Severity::kError, fault->line,
                             fault->column, ToUtf8(fault->text)});
        return false;
      }
    }
    Header(file);
    line_break_ = LineBreakOf(file);
    lines_comments_ =
        std::any_of(file.entries.begin(), file.entries.end(), [](const po::PoEntry& e) {
          return std::any_of(e.translator_comments.begin(), e.translator_comments.end(),
                             [](std::string_view c) { return c.starts_with(kLinesComment); });
        });
    for (std::size_t i = 0; i < file.entries.size(); ++i) {
      Take(file.entries[i]);
      if (release != nullptr) po::TextList().swap(release->entries[i].translator_comments);
    }
    if (Errors() > errors_before) return false;
    FillParts();
    WarnOfCuts();
    return true;
  }

  // The source made: to a string, a Counter of its size, or a check of its lines.
  // `release`: the comments of each part go once rendered, which is then the last time.
  template <class Out>
  void RenderTo(Out& out, bool release = false) const {
    Render(out, release);
  }

  // The parts let go, once rendered.
  void Release() {
    std::vector<Piece>().swap(keywords_);
    std::vector<Group>().swap(live_);
    std::vector<Group>().swap(obsolete_);
  }

  // Reports a fault of the source made, which its check found.
  void Refused(const workflow::SourceFault& fault) {
    Internal("the source made is refused at its line " + std::to_string(fault.line) + ": " +
             ToUtf8(fault.text));
  }
  void NotInStep(const workflow::Error& error) {
    Internal("the source made cannot be brought in step with the base: " + error.text);
  }

 private:
  std::size_t Errors() const {
    return static_cast<std::size_t>(std::count_if(
        findings_.begin(), findings_.end(),
        [](const Finding& finding) { return finding.severity == Finding::Severity::kError; }));
  }

  void Report(Finding::Severity severity, po::PoPlace at, std::string text) {
    findings_.push_back({Finding::Input::kPo, severity, at.line, at.column, std::move(text)});
  }
  void Error(po::PoPlace at, const po::PoEntry& entry, std::string_view text) {
    std::string message = EntryName(entry);
    message += ": ";
    message += text;
    Report(Finding::Severity::kError, at, std::move(message));
  }
  void Internal(std::string text) {
    // The place is left empty because the fault lies in the text made here, which has no position
    // in the PO file.
    Report(Finding::Severity::kError, {}, "cannot make the source (a fault of mivota): " + text);
  }

  // The line break of the program, as its base texts (the msgids) break lines: CR LF, which a
  // PO editor's "\n" stands for, unless they break them with lone LFs ("^J") only.
  static std::string LineBreakOf(const po::PoFile& file) {
    bool lone_lf = false;
    for (const po::PoEntry& entry : file.entries) {
      if (entry.obsolete) continue;
      std::string problem;
      const std::optional<std::string> bytes = ToCp437(entry.msgid, problem);
      if (!bytes) continue;
      if (bytes->find('\n') != std::string::npos) return "\r\n";
      const std::string meaning = workflow::TextMeaning(*bytes);
      for (std::size_t i = meaning.find('\n'); i != std::string::npos;
           i = meaning.find('\n', i + 1)) {
        if (i == 0 || meaning[i - 1] != '\r') {
          lone_lf = true;
        } else {
          return "\r\n";
        }
      }
    }
    return lone_lf ? "\n" : "\r\n";
  }

  // Where an entry's fault is shown: at its keyword, or else at its first line.
  static po::PoPlace At(const po::PoEntry& entry, po::PoPlace keyword) {
    // A line of 0 stands for a keyword without a place. The entry's first line is then shown with
    // column 1, or 0 and 0 when the entry has no line either.
    return keyword.line != 0 ? keyword : po::PoPlace{entry.line, entry.line != 0 ? 1u : 0u};
  }

  std::optional<std::string> Decode(const po::PoEntry& entry, po::PoPlace at, std::string_view what,
                                    std::string_view text) {
    std::string problem;
    std::optional<std::string> bytes = ToCp437(text, problem);
    // The error is reported here, so a caller that gets nothing back has only to stop.
    if (!bytes) Error(at, entry, std::string(what) + ": " + problem);
    return bytes;
  }

  // A keyword's value, which the line holds raw: its bytes must fit the field and the line.
  bool CheckValue(const po::PoEntry& entry, po::PoPlace at, std::string_view what, Keyword keyword,
                  std::string_view value) {
    const KeywordInfo& info = InfoOf(keyword);
    const std::string shown = "'" + Shown(ToUtf8(value)) + "'";
    if (HoldsLineEndByte(value)) {
      Error(at, entry,
            std::string(what) + ": " + shown + " holds " + NamedLineEndBytes() +
                ", which a keyword line cannot hold (its value knows no escapes)");
      return false;
    }
    if (value.size() > info.capacity || (info.capacity == 1 && value.size() != 1)) {
      Error(at, entry,
            std::string(what) + ": " + shown + " is " + std::to_string(value.size()) +
                (value.size() == 1 ? " byte" : " bytes") + ", and " + std::string(info.field_name) +
                (info.capacity == 1 ? " takes exactly one"
                                    : " keeps " + std::to_string(info.capacity)));
      return false;
    }
    return true;
  }

  // A placeholder that the compiler would refuse in a translation.
  bool CheckPlaceholders(const po::PoEntry& entry, std::string_view text) {
    for (std::size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i)) {
      const std::optional<Message> fault = PlaceholderFault(text, i);
      if (!fault) {
        i += 2;  // the identifier is never itself the start of a placeholder
        continue;
      }
      std::string message = "msgstr: ";
      if (*fault == Message::kMissingArgument) {
        message += "'%' ends the text: a placeholder needs its identifier (#25 is a percent sign)";
      } else {
        message += "unknown placeholder '%" + ToUtf8(text.substr(i + 1, 1)) +
                   "': the placeholders are " + ListedPlaceholders() + " (#25 is a percent sign)";
      }
      Error(At(entry, entry.msgstr_at), entry, message);
      return false;
    }
    return true;
  }

  // An escape in the translation that its base text does not hold, and that is not written as
  // po export writes one, is taken for a "#" or "^" that a translator typed for the character
  // itself, and refused: it would give another byte, or none. Sound are the spellings of the
  // export (^G, #23, #25, "^" and 0x9E; "^@" for the 0x00 of a keyword value), #5E for a "^", and
  // those that give a byte that an escape of the base text gives too.
  bool CheckEscapes(const po::PoEntry& entry, bool keyword, std::string_view msgid,
                    std::string_view msgstr) {
    const auto each_escape = [](std::string_view text, const auto& take) {
      for (std::size_t i = 0; i < text.size();) {
        const EscapeStep step = ExpandStep(text, i);
        if (text[i] == '#' || (text[i] == '^' && step.used == 2)) {
          if (!take(text.substr(i, step.used), step.produced)) return false;
        }
        i += step.used;
      }
      return true;
    };
    const auto as_exported = [&](std::string_view spelling, unsigned char produced) {
      if (produced == 0) return keyword && spelling == "^@";
      const std::string one(1, static_cast<char>(produced));
      std::string before_another = dump::EncodeText(one + ' ');
      before_another.pop_back();
      if (spelling == dump::EncodeText(one) || spelling == before_another) {
        return true;  // as the export writes the byte at the end of a text, or before another
      }
      return (produced == '^' || produced == '#' || produced == '%') && spelling.size() == 3 &&
             spelling[0] == '#';
    };
    std::set<std::string_view> spellings;
    std::set<unsigned char> bytes;
    each_escape(msgid, [&](std::string_view spelling, unsigned char produced) {
      spellings.insert(spelling);
      if (produced != 0) bytes.insert(produced);
      return true;
    });
    return each_escape(msgstr, [&](std::string_view spelling, unsigned char produced) {
      if (as_exported(spelling, produced) || spellings.contains(spelling) ||
          bytes.contains(produced)) {
        return true;
      }
      Error(At(entry, entry.msgstr_at), entry,
            "msgstr: '" + Shown(ToUtf8(spelling)) +
                "' is an escape that the msgid does not hold: '#' and '^' begin escapes, so "
                "write #23 for a '#' itself and #5E for a '^' (as #25 for a percent sign)");
      return false;
    });
  }

  void Header(const po::PoFile& file) {
    const po::PoEntry empty;
    const po::PoEntry& header = file.header ? *file.header : empty;
    const po::PoPlace at = At(header, header.msgstr_at);
    const auto fail = [&](std::string text) {
      Report(Finding::Severity::kError, at, "the header: " + std::move(text));
    };
    if (const std::optional<std::string> charset = po::HeaderCharset(file)) {
      std::string upper = *charset;
      for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
      if (upper != "UTF-8" && upper != "UTF8") {
        fail("the charset is " + Shown(*charset) +
             ", and only UTF-8 is read (msgconv --to-code=UTF-8 converts the file)");
      }
    }
    for (const std::string_view comment : header.translator_comments) {
      std::string problem;
      const std::optional<std::string> text = ToCp437(comment, problem);
      if (!text) {
        Report(Finding::Severity::kError, {header.line, 1}, "the header: a comment: " + problem);
        continue;
      }
      header_comments_.push_back(CommentLine(*text));
    }
    // The fields that a translator or a tool set, kept as comment lines; not the placeholders of
    // a template.
    for (std::string_view fields = header.msgstr; !fields.empty();) {
      const std::size_t end = std::min(fields.find('\n'), fields.size());
      const std::string_view field = fields.substr(0, end);
      fields.remove_prefix(std::min(end + 1, fields.size()));
      const std::size_t colon = field.find(':');
      if (colon == std::string_view::npos || colon == 0) continue;
      const std::string_view name = field.substr(0, colon);
      std::string_view value = field.substr(colon + 1);
      while (value.starts_with(' ')) value.remove_prefix(1);
      if (IsMadeField(name) || value.empty() || value == "YEAR-MO-DA HO:MI+ZONE" ||
          value == "FULL NAME <EMAIL@ADDRESS>" || value == "LANGUAGE <LL@li.org>") {
        continue;
      }
      header_comments_.push_back(KeptFieldLine(name, value));
    }

    // The value of an X- field: a text in canonical form.
    const auto field = [&](std::string_view name) -> std::optional<std::string> {
      const std::optional<std::string> value = po::HeaderField(file, name);
      if (!value) return std::nullopt;
      std::string problem;
      const std::optional<std::string> bytes = ToCp437(*value, problem);
      if (!bytes) {
        fail(std::string(name) + ": " + problem);
        return std::nullopt;
      }
      return ValueOf(*bytes);
    };
    const auto check = [&](Keyword keyword, std::string_view what, const std::string& value) {
      const KeywordInfo& info = InfoOf(keyword);
      if (HoldsLineEndByte(value)) {
        fail(std::string(what) + " holds " + NamedLineEndBytes() +
             ", which a keyword line cannot hold");
        return false;
      }
      if (value.size() > info.capacity) {
        fail(std::string(what) + " '" + Shown(ToUtf8(value)) + "' is longer than the " +
             std::to_string(info.capacity) + " bytes that " + std::string(info.tag) + " keeps");
        return false;
      }
      return true;
    };

    const std::string language_field = po::HeaderField(file, "Language").value_or("");
    if (options_.langid) {
      std::string problem;
      const std::optional<std::string> langid = ToCp437(*options_.langid, problem);
      if (!langid) {
        findings_.push_back(
            {Finding::Input::kOptions, Finding::Severity::kError, 0, 0, "--langid: " + problem});
      } else {
        langid_ = *langid;
      }
    } else if (po::HeaderField(file, kLangIdField)) {
      langid_ = field(kLangIdField);
      const std::optional<PoLanguage> language = FromLanguageField(language_field);
      if (langid_ && language && !SameLetters(language->code, *langid_) &&
          !SameLetters(language->letters, *langid_)) {
        Report(Finding::Severity::kWarning, at,
               "the header: Language '" + Shown(language_field) + "' (" + language->code +
                   ") is not the language of " + std::string(kLangIdField) + " '" +
                   Shown(ToUtf8(*langid_)) + "', which the source takes");
      }
    } else {
      // A PO file that msginit made of a template names its language in Language only.
      const std::optional<PoLanguage> language = FromLanguageField(language_field);
      if (!language) {
        fail(language_field.empty()
                 ? "no " + std::string(kLangIdField) +
                       " or Language names the language: give it with --langid"
                 : "no " + std::string(kLangIdField) + " names the language, and Language '" +
                       Shown(language_field) + "' has no ISO 639 code: give it with --langid");
      } else {
        langid_ = language->code;
        dropped_ = language->dropped;
      }
    }
    if (langid_) {
      if (langid_->empty()) {
        if (options_.langid) {
          findings_.push_back({Finding::Input::kOptions, Finding::Severity::kError, 0, 0,
                               "--langid: the language is empty"});
        } else {
          fail(std::string(kLangIdField) + " is empty: give the language with --langid");
        }
      } else if (options_.langid) {
        const KeywordInfo& info = InfoOf(Keyword::kLangId);
        if (HoldsLineEndByte(*langid_) || langid_->size() > info.capacity) {
          findings_.push_back({Finding::Input::kOptions, Finding::Severity::kError, 0, 0,
                               "--langid: '" + QuotedName(*options_.langid) +
                                   "' is longer than the 3 bytes that LANGID: keeps, or holds " +
                                   NamedLineEndBytes()});
        }
      } else {
        check(Keyword::kLangId, kLangIdField, *langid_);
      }
    }
    progname_ = field(kProgNameField);
    if (progname_) check(Keyword::kProgName, kProgNameField, *progname_);
    if (!dropped_.empty() && langid_) {
      LanguageHeader named;
      AssignKeyword(named, Keyword::kLangId, *langid_);
      AssignKeyword(named, Keyword::kProgName,
                    progname_ ? std::string_view(*progname_) : base_.header.ProgName.view());
      Report(Finding::Severity::kWarning, at,
             "the header: Language '" + Shown(language_field) + "' is taken as the language '" +
                 *langid_ + "': LANGID: has no room for '" + Shown(dropped_) +
                 "', and the output name is " + Shown(ToUtf8(OutputName(named))));
    }
    progname_untranslated_ = po::HeaderField(file, kProgNameStateField) == kUntranslatedState;
    EmptyParts(po::HeaderField(file, kEmptyPartsField).value_or(""), at);
  }

  // The parts of kEmptyPartsField; a text that names none is left out with a warning.
  void EmptyParts(std::string_view field, po::PoPlace at) {
    std::size_t lines = 0;
    for (std::size_t start = 0; start < field.size();) {
      const std::size_t end = std::min(field.find(' ', start), field.size());
      const std::string_view text = field.substr(start, end - start);
      start = end + 1;
      if (text.empty()) continue;
      const std::optional<EmptyPart> part = EmptyPart::Parse(text);
      const bool named = part && !(part->name.tag.kind == Tag::Kind::kKeyword &&
                                   (part->name.tag.keyword == Keyword::kLangId ||
                                    part->name.tag.keyword == Keyword::kProgName));
      if (!named) {
        Report(Finding::Severity::kWarning, at,
               "the header: " + std::string(kEmptyPartsField) + ": '" + Shown(text) +
                   "' names no part (\"5:=1\": its tag, = or ?, its number of lines) and is left "
                   "out");
        continue;
      }
      if (part->name.tag.kind == Tag::Kind::kText) lines += part->lines;
      empty_parts_.push_back(*part);
    }
    text_lines_ = std::min(lines, kMaxTextLines);
  }

  // The translator comments of `entry` as comment lines, and the number of live lines that its
  // last "mivota-lines: N" gives.
  bool Comments(const po::PoEntry& entry, Piece& piece, std::optional<std::size_t>& lines) {
    std::optional<std::size_t> counted;
    bool garbled = false;
    const po::PoPlace at{entry.line, entry.line != 0 ? 1u : 0u};
    std::size_t i = 0;
    for (const std::string_view comment : entry.translator_comments) {
      const std::size_t index = i++;
      if (!comment.starts_with(kLinesComment.substr(0, kLinesComment.size() - 1))) continue;
      const std::string_view digits =
          comment.substr(std::min(kLinesComment.size(), comment.size()));
      if (comment.starts_with(kLinesComment) && !digits.empty() && digits.size() <= 9 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        counted = index;
        lines = std::stoul(std::string(digits));
      } else {
        garbled = true;
        Report(Finding::Severity::kWarning, at,
               EntryName(entry) + ": the comment '" + Shown(comment) +
                   "' gives no number of text lines ('mivota-lines: 2'), and is kept as a comment");
      }
    }
    // Missing in a file whose other texts have it: it was lost on the way.
    if (!counted && !garbled && piece.name.tag.kind == Tag::Kind::kText && lines_comments_) {
      Report(Finding::Severity::kWarning, at,
             EntryName(entry) +
                 ": no comment 'mivota-lines: N' gives its number of text lines: it takes as many "
                 "as it needs, and the language file may count other text lines than before");
    }
    bool sound = true;
    i = 0;
    for (const std::string_view comment : entry.translator_comments) {
      if (counted == i++) continue;
      const std::optional<std::string> text = Decode(entry, {entry.line, 1}, "a comment", comment);
      if (!text) {
        sound = false;
        continue;
      }
      piece.comments.push_back(*text);
    }
    piece.comments.shrink_to_fit();  // of a large block, no room left over from its growth
    return sound;
  }

  // The live lines of a part whose text (a meaning) is `value`.
  bool Values(const po::PoEntry& entry, po::PoPlace at, std::string_view what, Piece& piece,
              const std::string& value, std::optional<std::size_t> lines) {
    const Tag& tag = piece.name.tag;
    // A count of 0 means that the part had no live line, so the piece keeps its mark and gets no
    // copy of the base text. A missing count is not equal to 0 and leads to a copy.
    if (piece.state == State::kUntranslated && lines == 0u) return true;
    switch (tag.kind) {
      case Tag::Kind::kText: {
        piece.values = dump::EncodeTextLines(tag.number, value);
        // The count can add lines but not take them away. A text that needs 2 lines with a count
        // of 4 gets 2 empty lines after it; one that needs 3 with a count of 1 keeps its 3.
        const std::size_t count = std::max(piece.values.size(), lines.value_or(0));
        // Compared with what is left rather than by a sum: after 65,000 lines there is room for
        // 535, and 600 are refused. As text_lines_ stays within the limit, the subtraction cannot
        // wrap. The test has to come before the resize, or a huge count in a comment would be
        // allocated first.
        if (count > kMaxTextLines - text_lines_) {
          Error(At(entry, entry.msgstr_at), entry,
                "more than 65,535 text lines in all, more than a language file counts (see its "
                "mivota-lines comment)");
          return false;
        }
        text_lines_ += count;
        piece.values.resize(count);
        piece.stored = value.size();
        return true;
      }
      case Tag::Kind::kKey: {
        std::optional<std::string> line = dump::EncodeKeyLine(tag.number, value);
        if (!line) {
          Error(at, entry,
                std::string(what) + ": the key text of " + std::to_string(value.size()) +
                    " bytes does not fit the one key line that holds it");
          return false;
        }
        piece.values = {std::move(*line)};
        // A key text takes one byte more than its own size in the string: 5 bytes count as 6.
        // FillParts reckons in the same way, where an empty key counts as 1.
        piece.stored = value.size() + 1;
        return true;
      }
      case Tag::Kind::kKeyword:
        // A keyword gets one line whatever the count says, unless it is untranslated with a count
        // of 0, which has returned above.
        if (!CheckValue(entry, at, what, tag.keyword, value)) return false;
        piece.values = {value};
        return true;
    }
    return false;
  }

  void Take(const po::PoEntry& entry) {
    if (entry.IsPlural()) {
      Error(At(entry, entry.msgid_at), entry,
            "a plural entry (msgid_plural): a language source has no plural forms");
      return;
    }
    if (!entry.msgctxt) {
      Error(At(entry, entry.msgid_at), entry,
            "no msgctxt: each entry is named by the tag of its part, such as \"12:\"");
      return;
    }
    const std::optional<PartName> name = ParseContext(*entry.msgctxt);
    if (!name) {
      Error(At(entry, entry.msgctxt_at), entry,
            "msgctxt is no tag: \"N:\" for a text, \"N+\", \"N+2\", ... for key lines (N from 1 "
            "to 500), or a keyword such as \"YESDEF:\"");
      return;
    }
    if (name->tag.kind == Tag::Kind::kKeyword &&
        (name->tag.keyword == Keyword::kLangId || name->tag.keyword == Keyword::kProgName)) {
      const bool langid = name->tag.keyword == Keyword::kLangId;
      Error(At(entry, entry.msgctxt_at), entry,
            std::string(langid ? "LANGID:" : "PROGNAME:") + " travels in the header, as " +
                std::string(langid ? kLangIdField : kProgNameField));
      return;
    }

    Piece piece;
    piece.name = *name;
    piece.entry = &entry;
    piece.obsolete = entry.obsolete && name->tag.kind != Tag::Kind::kKeyword;
    std::optional<std::size_t> lines;
    bool sound = Comments(entry, piece, lines);
    const po::PoPlace msgid_at = At(entry, entry.msgid_at);
    const po::PoPlace msgstr_at = At(entry, entry.msgstr_at);
    const auto decode = [&](po::PoPlace at, std::string_view what, std::string_view text) {
      std::optional<std::string> bytes = Decode(entry, at, what, text);
      if (bytes) *bytes = LineBreaks(*bytes, line_break_);
      return bytes;
    };
    const std::optional<std::string> msgid = decode(msgid_at, "msgid", entry.msgid);
    const std::optional<std::string> msgstr = decode(msgstr_at, "msgstr", entry.msgstr);
    std::optional<std::string> previous;
    if (entry.previous_msgid) {
      previous = decode({entry.line, 1}, "#| msgid", *entry.previous_msgid);
      sound = sound && previous.has_value();
    }
    if (!sound || !msgid || !msgstr) return;

    piece.state = msgstr->empty()          ? State::kUntranslated
                  : entry.HasFlag("fuzzy") ? State::kReview
                                           : State::kTranslated;
    const Tag& tag = name->tag;
    piece.base = MeaningOf(tag, *msgid);
    if (piece.state == State::kReview) piece.previous = MeaningOf(tag, previous.value_or(*msgid));
    bool valued;
    if (piece.state == State::kUntranslated) {
      // A copy of the base text.
      const std::string copy = tag.kind == Tag::Kind::kKeyword ? ValueOf(*msgid) : piece.base;
      valued = Values(entry, msgid_at, "msgid", piece, copy, lines);
    } else if (!CheckEscapes(entry, tag.kind == Tag::Kind::kKeyword, *msgid, *msgstr)) {
      valued = false;
    } else if (tag.kind == Tag::Kind::kKeyword) {
      valued = Values(entry, msgstr_at, "msgstr", piece, ValueOf(*msgstr), lines);
    } else {
      valued = CheckPlaceholders(entry, *msgstr) &&
               Values(entry, msgstr_at, "msgstr", piece, MeaningOf(tag, *msgstr), lines);
    }
    if (!valued) return;
    Place(std::move(piece));
  }

  // The group of string `number` among the live or the obsolete ones.
  Group& GroupOf(std::uint16_t number, bool obsolete) {
    std::vector<Group>& groups = obsolete ? obsolete_ : live_;
    std::map<std::uint16_t, std::size_t>& index = obsolete ? obsolete_index_ : live_index_;
    // The next free position is offered as the index. emplace leaves an existing one alone, so
    // groups stand in the order in which their numbers first came up. The positions are kept for
    // good: a group may lose its pieces but must not be removed. The reference returned holds
    // until another group is added to the same list.
    const auto [it, added] = index.emplace(number, groups.size());
    if (added) groups.push_back({number, {}});
    return groups[it->second];
  }

  // The piece of part `name` among the keywords, or the live or obsolete strings.
  Piece* Find(const PartName& name, bool obsolete) {
    // Keywords have one list for both cases, so `obsolete` plays no part for them. The pointer
    // returned is good until the list it points into changes.
    if (name.tag.kind == Tag::Kind::kKeyword) {
      for (Piece& piece : keywords_) {
        if (piece.name == name) return &piece;
      }
      return nullptr;
    }
    const std::map<std::uint16_t, std::size_t>& index = obsolete ? obsolete_index_ : live_index_;
    const auto it = index.find(name.tag.number);
    if (it == index.end()) return nullptr;
    for (Piece& piece : (obsolete ? obsolete_ : live_)[it->second].pieces) {
      if (piece.name == name) return &piece;
    }
    return nullptr;
  }

  void LeftOut(const po::PoEntry& entry, const po::PoEntry& other) {
    Report(Finding::Severity::kWarning, At(entry, entry.msgctxt_at),
           EntryName(entry) + ": an obsolete entry of a part that the entry of line " +
               std::to_string(other.line) + " has too is left out");
  }

  // Whether `old`, an obsolete entry, holds the translation of the untranslated live entry
  // `live` of its part: what msgmerge makes of an entry whose base text changed beyond its fuzzy
  // match.
  static bool Moved(const Piece& live, const Piece& old) {
    return !live.entry->obsolete && live.state == State::kUntranslated && old.entry->obsolete &&
           old.state != State::kUntranslated;
  }

  // Such a pair taken as an update takes a changed base text: the old translation live, with its
  // comments and lines, the new base text its memory and the old one (or the one it was under
  // review from) its review mark.
  static Piece Merged(const Piece& live, const Piece& old) {
    Piece merged = old;
    merged.entry = live.entry;
    merged.obsolete = false;
    merged.state = State::kReview;
    merged.base = live.base;
    merged.previous = old.previous.value_or(old.base);
    return merged;
  }

  // Puts a piece in its place. A second live entry of one part is an error; an obsolete one
  // beside another entry of its part is left out, as both would come back were it revived,
  // unless it holds the translation of an untranslated live one (Moved). (A keyword, never
  // obsolete, is written live from an obsolete entry too.)
  void Place(Piece piece) {
    const po::PoEntry& entry = *piece.entry;
    const bool keyword = piece.name.tag.kind == Tag::Kind::kKeyword;
    Piece* live = Find(piece.name, false);
    Piece* obsolete = keyword ? nullptr : Find(piece.name, true);
    Piece* before = live != nullptr ? live : obsolete;
    if (before != nullptr) {
      const po::PoEntry& other = *before->entry;
      if (entry.obsolete) {
        if (Moved(*before, piece)) {
          *before = Merged(*before, piece);
          return;
        }
        LeftOut(entry, other);
        return;
      }
      if (!other.obsolete) {
        Error(At(entry, entry.msgctxt_at), entry,
              "a second entry of this part, whose first is in line " + std::to_string(other.line));
        return;
      }
      if (Moved(piece, *before)) {
        piece = Merged(piece, *before);
      } else {
        LeftOut(other, entry);
      }
      if (keyword) {
        *before = std::move(piece);
        return;
      }
      Group& group = GroupOf(piece.name.tag.number, true);
      std::erase_if(group.pieces, [&](const Piece& p) { return p.name == piece.name; });
    }
    if (keyword) {
      keywords_.push_back(std::move(piece));
      return;
    }
    GroupOf(piece.name.tag.number, piece.obsolete).pieces.push_back(std::move(piece));
  }

  // A part that no entry carries: translated, its base text and its live lines as given.
  static Piece Made(const PartName& name, State state, std::string base,
                    std::vector<std::string> values, std::size_t stored) {
    // The entry stays null, so WarnOfCuts counts the bytes of such a piece but does not take it
    // for a translation or name it in a warning.
    Piece piece;
    piece.name = name;
    piece.state = state;
    piece.base = std::move(base);
    piece.values = std::move(values);
    piece.stored = stored;
    return piece;
  }

  // The parts whose base text is empty have no entries: the header lists those the translation
  // has, each in its state and number of lines (a source lacks the others, as an update leaves
  // it). A key line missing between two others (which keep their places only so) is one of
  // them, or with the base an untranslated copy of its key line.
  void FillParts() {
    for (const EmptyPart& empty : empty_parts_) {
      if (Find(empty.name, false) != nullptr) continue;
      const Tag& tag = empty.name.tag;
      const State state =
          empty.state == MarkKind::kUntranslated ? State::kUntranslated : State::kTranslated;
      const std::size_t lines =
          tag.kind == Tag::Kind::kText ? empty.lines : std::min<std::size_t>(empty.lines, 1);
      Piece piece = Made(empty.name, state, "", std::vector<std::string>(lines),
                         tag.kind == Tag::Kind::kKey ? lines : 0);
      if (tag.kind == Tag::Kind::kKeyword) {
        keywords_.push_back(std::move(piece));
      } else {
        GroupOf(tag.number, false).pieces.push_back(std::move(piece));
      }
    }
    for (std::vector<Group>* groups : {&live_, &obsolete_}) {
      for (Group& group : *groups) {
        std::vector<bool> present;
        for (const Piece& piece : group.pieces) {
          if (piece.name.tag.kind != Tag::Kind::kKey) continue;
          present.resize(std::max(present.size(), piece.name.key + 1), false);
          present[piece.name.key] = true;
        }
        for (std::size_t k = 0; k < present.size(); ++k) {
          if (present[k]) continue;
          const PartName key{{Tag::Kind::kKey, group.number}, k};
          const workflow::SourceString* string = base_.Find(group.number);
          const std::vector<const workflow::Part*> keys =
              options_.base && string != nullptr && groups == &live_
                  ? workflow::LiveKeys(*string)
                  : std::vector<const workflow::Part*>{};
          const std::string base = k < keys.size() ? base_.Meaning(*keys[k]) : "";
          if (base.empty()) {
            group.pieces.push_back(Made(key, State::kTranslated, "", {""}, 1));
          } else {
            // As short as the base's own line, which fits.
            const std::string value =
                dump::EncodeKeyLine(group.number, base)
                    .value_or(std::string(base_.lines[keys[k]->lines.front()].value));
            group.pieces.push_back(Made(key, State::kUntranslated, base, {value}, base.size() + 1));
          }
          group.pieces.back().obsolete = groups == &obsolete_;
        }
      }
    }
  }

  // A translated string whose stored text, its key texts included, the compiler would cut.
  void WarnOfCuts() {
    for (const Group& group : live_) {
      std::size_t stored = 0;
      const Piece* named = nullptr;
      bool translated = false;
      for (const Piece& piece : group.pieces) {
        stored += piece.stored;
        // A string that holds nothing but untranslated copies draws no warning, however long it
        // is: its length comes from the base and not from a translator.
        translated = translated || (piece.entry != nullptr && piece.state != State::kUntranslated);
        // The warning is attached to the text's entry if the string has one, or else to the first
        // entry of its keys.
        if (piece.entry != nullptr &&
            (named == nullptr || piece.name.tag.kind == Tag::Kind::kText)) {
          named = &piece;
        }
      }
      // A text of 200 bytes with keys of 30 and 26 stores 200 + 31 + 27 = 258 bytes and is
      // reported, though each of its parts fits.
      if (stored <= Str255::kCapacity || !translated || named == nullptr) continue;
      Report(Finding::Severity::kWarning, At(*named->entry, named->entry->msgstr_at),
             EntryName(*named->entry) + ": string " + std::to_string(group.number) + " stores " +
                 std::to_string(stored) +
                 " bytes, its key texts included, and mivotac keeps the first 255");
    }
  }

  // Puts the value between the quotes as it is, so it must already be encoded for its line. Tag 12
  // gives 12: "..." for a text and 12+ "..." for a key; a keyword's tag brings its own colon.
  static std::string LineOf(const Tag& tag, std::string_view value) {
    std::string line;
    switch (tag.kind) {
      case Tag::Kind::kText:
        line = std::to_string(tag.number) + ":";
        break;
      case Tag::Kind::kKey:
        line = std::to_string(tag.number) + "+";
        break;
      case Tag::Kind::kKeyword:
        line = std::string(InfoOf(tag.keyword).tag);
        break;
    }
    line += " \"";
    line += value;
    line += '"';
    return line;
  }

  // The comments, marks and live lines of a piece; `prefix` before the marks and lines.
  template <class Out>
  static void RenderPiece(const Piece& piece, std::string_view prefix, Out& out, bool release) {
    const Tag& tag = piece.name.tag;
    for (const std::string_view comment : piece.comments) {
      out += CommentLine(comment);
      out += "\r\n";
    }
    if (release) po::TextList().swap(piece.comments);
    const auto add = [&](const std::string& line) {
      out += prefix;
      out += line;
      out += "\r\n";
    };
    if (piece.state == State::kUntranslated) {
      add(workflow::MarkLine(MarkKind::kUntranslated, tag, piece.base));
    } else {
      add(workflow::MarkLine(MarkKind::kMemory, tag, piece.base));
      if (piece.previous) add(workflow::MarkLine(MarkKind::kReview, tag, *piece.previous));
    }
    for (const std::string& value : piece.values) add(LineOf(tag, value));
  }

  // The pieces of a string in the order of their entries, its key lines in their order.
  template <class Out>
  static void RenderGroup(const Group& group, std::string_view prefix, Out& out, bool release) {
    std::vector<const Piece*> keys;
    for (const Piece& piece : group.pieces) {
      if (piece.name.tag.kind == Tag::Kind::kKey) keys.push_back(&piece);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Piece* a, const Piece* b) { return a->name.key < b->name.key; });
    std::size_t next_key = 0;
    for (const Piece& piece : group.pieces) {
      const bool key = piece.name.tag.kind == Tag::Kind::kKey;
      RenderPiece(key ? *keys[next_key++] : piece, prefix, out, release);
    }
  }

  // To a string, a Counter of its size, or a check of its lines.
  template <class Out>
  void Render(Out& out, bool release) const {
    const auto line = [&](std::string_view bytes) {
      out += bytes;
      out += "\r\n";
    };
    for (const std::string& comment : header_comments_) line(comment);
    line(LineOf({Tag::Kind::kKeyword, 0, Keyword::kLangId}, langid_.value_or("")));
    if (progname_) {
      const Tag tag{Tag::Kind::kKeyword, 0, Keyword::kProgName};
      if (progname_untranslated_) {
        line(workflow::MarkLine(MarkKind::kUntranslated, tag,
                                workflow::KeywordMeaning(Keyword::kProgName, *progname_)));
      }
      line(LineOf(tag, *progname_));
    }
    for (const Piece& piece : keywords_) RenderPiece(piece, "", out, release);
    if (!live_.empty()) line("");
    for (const Group& group : live_) RenderGroup(group, "", out, release);
    if (!obsolete_.empty()) line("");
    for (const Group& group : obsolete_) {
      RenderGroup(group, workflow::kObsoletePrefix, out, release);
    }
  }

  const ImportOptions& options_;
  std::vector<Finding>& findings_;
  workflow::MarkedSource base_;
  std::optional<std::string> langid_, progname_;
  bool progname_untranslated_ = false;
  std::string dropped_;  // of the Language field that gave the language: its region, variant
  std::string line_break_ = "\r\n";
  bool lines_comments_ =
      false;  // an entry of the file has a comment "mivota-lines: N"  // what a LF of a PO string
              // (a line break) stands for  // a copy of the base's, under its untranslated mark
  std::vector<std::string> header_comments_;
  std::vector<EmptyPart> empty_parts_;
  std::vector<Piece> keywords_;
  std::vector<Group> live_, obsolete_;
  std::map<std::uint16_t, std::size_t> live_index_, obsolete_index_;
  std::size_t text_lines_ = 0;  // written for the entries so far
};

// The lines of a source made, read as the compiler reads them as they are made, a piece at a
// time: the first fault, the header they fill and whether a PROGNAME: line is there. Of the bytes
// it holds the line not yet whole.
class MadeLines {
 public:
  MadeLines& operator+=(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) Byte(bytes[i]);
    return *this;
  }
  // After the last piece.
  void Finish() {
    if (cr_) {
      Line("\r");
    } else if (!line_.empty()) {
      Line("");
    }
  }
  const std::optional<workflow::SourceFault>& fault() const { return fault_; }
  const LanguageHeader& header() const { return record_->header; }
  bool names_program() const { return names_program_; }

 private:
  // A line ends at a CR, and an LF directly after it belongs to its end.
  void Byte(char c) {
    if (cr_) {
      cr_ = false;
      if (c == '\n') return Line("\r\n");
      Line("\r");
    }
    if (c == '\r') {
      cr_ = true;
      return;
    }
    line_ += c;
  }
  void Line(std::string_view ending) {
    if (!fault_) {
      workflow::SourceLine line;
      line.bytes = line_;
      line.ending = ending;
      line.number = ++number_;
      bool langid = false;
      fault_ =
          workflow::ReadSourceLine(*record_, static_cast<std::uint16_t>(number_), line, langid);
      names_program_ = names_program_ || (!fault_ && line.kind == workflow::LineKind::kKeyword &&
                                          line.tag.keyword == Keyword::kProgName);
    }
    line_.clear();
  }

  std::unique_ptr<LanguageRecord> record_ = std::make_unique<LanguageRecord>();
  std::string line_;
  bool cr_ = false;
  std::size_t number_ = 0;
  std::optional<workflow::SourceFault> fault_;
  bool names_program_ = false;
};

// Lines given a piece at a time, handed on whole.
struct SinkOut {
  const workflow::Sink& sink;
  SinkOut& operator+=(std::string_view bytes) {
    sink(bytes);
    return *this;
  }
};

}  // namespace

struct ImportedSource::State {
  State(const ImportOptions& options, std::vector<Finding>& findings)
      : importer(options, findings) {}
  po::PoFile owned;
  const po::PoFile* file = nullptr;  // its entries, which the parts name
  Importer importer;
  std::optional<std::string> rendered;  // with a base: the source before it is brought in step
  workflow::UpdatedSource updated;
  bool brought_in_step = false;
};

ImportedSource::ImportedSource() = default;
ImportedSource::~ImportedSource() = default;

bool ImportedSource::Make(po::PoFile&& file, const ImportOptions& options,
                          std::vector<Finding>& findings) {
  state_ = std::make_unique<State>(options, findings);
  state_->owned = std::move(file);
  state_->file = &state_->owned;
  return Make(options, true);
}

bool ImportedSource::Make(const po::PoFile& file, const ImportOptions& options,
                          std::vector<Finding>& findings) {
  state_ = std::make_unique<State>(options, findings);
  state_->file = &file;
  return Make(options, false);
}

bool ImportedSource::Make(const ImportOptions& options, bool release) {
  State& state = *state_;
  if (!state.importer.Take(*state.file, release ? &state.owned : nullptr)) return false;
  if (options.base) {
    // Brought in step, which needs the source whole: the comments of the parts go as it is
    // rendered, the parts once it is.
    Counter counter;
    state.importer.RenderTo(counter);
    std::string& rendered = state.rendered.emplace();
    rendered.reserve(counter.size);
    state.importer.RenderTo(rendered, true);
    state.importer.Release();
    if (const auto error = state.updated.Make(*options.base, rendered, {})) {
      state.importer.NotInStep(*error);
      return false;
    }
    state.brought_in_step = true;
  }
  MadeLines lines;
  Write([&lines](std::string_view bytes) { lines += bytes; });
  lines.Finish();
  if (lines.fault()) {
    state.importer.Refused(*lines.fault());
    return false;
  }
  header_ = lines.header();
  names_program_ = lines.names_program();
  return true;
}

void ImportedSource::Write(const workflow::Sink& sink) const {
  if (state_->brought_in_step) {
    state_->updated.Write(sink);
    return;
  }
  SinkOut out{sink};
  state_->importer.RenderTo(out);
}

// Whether two entries say the same, whatever the references of their lines.
bool SameButReferences(const po::PoEntry& a, const po::PoEntry& b) {
  const auto said = [](const po::PoEntry& e) {
    return std::tie(e.translator_comments, e.extracted_comments, e.flags, e.previous_msgctxt,
                    e.previous_msgid, e.previous_msgid_plural, e.msgctxt, e.msgid, e.msgid_plural,
                    e.msgstr, e.msgstr_plural, e.obsolete);
  };
  return said(a) == said(b);
}

// The options of an export compared with `file`: no names of the base's lines, and the revision
// date of `file` where the source keeps none.
ExportOptions ComparedExport(const po::PoFile& file) {
  return {"", po::HeaderField(file, "PO-Revision-Date").value_or("")};
}

// Whether `file` says what the export of `source` against `base` says: the same entries, comments
// and header, wherever the base's lines are named from and whenever it was made. Each entry of
// the export is compared as it is made.
bool SaysWhatItsExportSays(const po::PoFile& file, std::string_view base, std::string_view source) {
  std::size_t count = 0;
  bool same = true;
  std::optional<po::PoEntry> header;
  std::vector<Finding> findings;
  const auto compare = [&](po::PoEntry&& entry) {
    same = same && count < file.entries.size() && SameButReferences(file.entries[count], entry);
    ++count;
  };
  return ExportPoEntries(base, source, ComparedExport(file), compare, header, findings) && same &&
         count == file.entries.size() && file.header == header;
}

// SHA-256 of what an export says, its entries added one by one as they are made: the same for two
// exports only where they say the same, the names of the base's lines aside.
class ExportDigest {
 public:
  ExportDigest() : context_(EVP_MD_CTX_new()) {
    const EVP_MD* md = EVP_sha256();
    if (context_ == nullptr || md == nullptr || EVP_DigestInit_ex(context_, md, nullptr) != 1) {
      throw std::bad_alloc();
    }
  }
  ExportDigest(const ExportDigest&) = delete;
  ExportDigest& operator=(const ExportDigest&) = delete;
  ~ExportDigest() { EVP_MD_CTX_free(context_); }

  void Add(const po::PoEntry& e) {
    List(e.translator_comments);
    List(e.extracted_comments);
    List(e.flags);
    for (const std::optional<std::string>* text :
         {&e.previous_msgctxt, &e.previous_msgid, &e.previous_msgid_plural, &e.msgctxt}) {
      Item(*text ? "1" : "0");
      if (*text) Item(**text);
    }
    Item(e.msgid);
    Item(e.msgid_plural ? "1" : "0");
    if (e.msgid_plural) Item(*e.msgid_plural);
    Item(e.msgstr);
    List(e.msgstr_plural);
    Item(e.obsolete ? "1" : "0");
  }

  std::array<unsigned char, EVP_MAX_MD_SIZE> Value() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_, value.data(), &size) != 1) throw std::bad_alloc();
    return value;
  }

 private:
  // Each piece after its length, so that two lists of pieces have one digest only when equal.
  void Item(std::string_view bytes) {
    unsigned char length[8];
    for (std::size_t i = 0; i < 8; ++i) {
      length[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(bytes.size()) >> (8 * i));
    }
    if (EVP_DigestUpdate(context_, length, sizeof length) != 1 ||
        EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) {
      throw std::bad_alloc();
    }
  }
  template <class Texts>
  void List(const Texts& texts) {
    std::size_t size = 0;
    for (const std::string_view text : texts) {
      static_cast<void>(text);
      ++size;
    }
    Item(std::to_string(size));
    for (const std::string_view text : texts) Item(text);
  }

  EVP_MD_CTX* context_;
};

// What the export of `source` against `base` says (see ComparedExport): its header and the
// digest of its entries; nothing where it fails.
std::optional<std::pair<std::optional<po::PoEntry>, std::array<unsigned char, EVP_MAX_MD_SIZE>>>
ExportSays(const po::PoFile& file, std::string_view base, std::string_view source) {
  ExportDigest digest;
  std::optional<po::PoEntry> header;
  std::vector<Finding> findings;
  if (!ExportPoEntries(
          base, source, ComparedExport(file), [&digest](po::PoEntry&& entry) { digest.Add(entry); },
          header, findings)) {
    return std::nullopt;
  }
  return std::make_pair(std::move(header), digest.Value());
}

// The part `name` of `source`; nothing where it has none.
const workflow::Part* PartOf(const workflow::MarkedSource& source, const PartName& name) {
  if (name.tag.kind == Tag::Kind::kKeyword) {
    const workflow::Part& part = source.KeywordPart(name.tag.keyword);
    return part.empty() ? nullptr : &part;
  }
  const workflow::SourceString* string = source.Find(name.tag.number);
  if (string == nullptr) return nullptr;
  if (name.tag.kind == Tag::Kind::kText) return string->text.empty() ? nullptr : &string->text;
  return name.key < string->keys.size() ? &string->keys[name.key] : nullptr;
}

// The lines of a part, its marks and the plain comments directly above its first line, in order.
std::vector<std::size_t> BlockOf(const workflow::MarkedSource& source, const workflow::Part& part) {
  std::vector<std::size_t> block = part.lines;
  block.insert(block.end(), part.marks.begin(), part.marks.end());
  std::sort(block.begin(), block.end());
  for (std::size_t i = block.front(); i-- > 0;) {
    const workflow::SourceLine& line = source.lines[i];
    if (line.obsolete || line.kind != workflow::LineKind::kComment) break;
    block.insert(block.begin(), i);
  }
  return block;
}

// `kept` (a source in step with `base`) with the lines of each part whose entry in `file` says
// something else than its export of `kept` says taken from `imported`, the source that `file`
// gives: only what was edited changes. Nothing where the two do not pair part for part, or where
// the result would not say what `imported` says. The entries of `owned` (where it is `file`) are
// released once paired, and `kept` once the result is made.
std::optional<std::string> Spliced(const po::PoFile& file, po::PoFile* owned, std::string_view base,
                                   std::string& kept, std::string_view imported) {
  const po::PoFile& read = file;
  // The entries of `file` that say something else than their export of `kept` does, found as
  // that export makes its entries; nothing where the two do not pair entry for entry.
  std::vector<std::size_t> edited;
  std::size_t count = 0;
  bool paired = true;
  std::optional<po::PoEntry> our_header;
  {
    std::vector<Finding> findings;
    const auto pair = [&](po::PoEntry&& b) {
      if (!paired) return;
      if (count >= read.entries.size()) {
        paired = false;
        return;
      }
      const po::PoEntry& a = read.entries[count];
      if (a.msgctxt != b.msgctxt || a.obsolete != b.obsolete) {
        paired = false;
        return;
      }
      if (!SameButReferences(a, b)) edited.push_back(count);
      ++count;
    };
    if (!ExportPoEntries(base, kept, ComparedExport(file), pair, our_header, findings)) {
      return std::nullopt;
    }
  }
  if (!paired || count != read.entries.size()) return std::nullopt;
  std::vector<PartName> names;
  for (const std::size_t i : edited) {
    const po::PoEntry& a = read.entries[i];
    const std::optional<PartName> name = a.msgctxt ? ParseContext(*a.msgctxt) : std::nullopt;
    if (a.obsolete || !name) return std::nullopt;
    names.push_back(*name);
  }
  edited = {};
  if (owned != nullptr) owned->entries = {};
  workflow::MarkedSource from, to;
  if (workflow::ReadMarkedSource(kept, from) || workflow::ReadMarkedSource(imported, to)) {
    return std::nullopt;
  }
  std::vector<bool> dropped(from.lines.size(), false);
  std::map<std::size_t, std::vector<std::string_view>> before;
  // A header that a PO editor changed (its fields, its comments) changes the comments above
  // LANGID: and PROGNAME:, where the header's comments and kept fields stand.
  if (read.header != our_header) {
    const workflow::Part& langid = from.KeywordPart(Keyword::kLangId);
    const workflow::Part& new_langid = to.KeywordPart(Keyword::kLangId);
    if (langid.lines.empty() || new_langid.lines.empty()) return std::nullopt;
    std::size_t first = langid.lines.front();
    for (const Keyword keyword : {Keyword::kLangId, Keyword::kProgName}) {
      const workflow::Part& part = from.KeywordPart(keyword);
      if (part.empty()) continue;
      const std::vector<std::size_t> block = BlockOf(from, part);
      for (const std::size_t j : block) {
        const workflow::SourceLine& line = from.lines[j];
        if (line.kind == workflow::LineKind::kComment && !line.obsolete) {
          dropped[j] = true;
          first = std::min(first, j);
        }
      }
    }
    std::vector<std::string_view>& lines = before[first];
    for (const std::size_t j : BlockOf(to, new_langid)) {
      if (to.lines[j].kind == workflow::LineKind::kComment) lines.push_back(to.lines[j].bytes);
    }
  }
  for (const PartName& name : names) {
    const workflow::Part* old_part = PartOf(from, name);
    const workflow::Part* new_part = PartOf(to, name);
    if (old_part == nullptr || new_part == nullptr) return std::nullopt;
    const std::vector<std::size_t> old_block = BlockOf(from, *old_part);
    for (const std::size_t j : old_block) {
      if (dropped[j]) return std::nullopt;
      dropped[j] = true;
    }
    std::vector<std::string_view>& lines = before[old_block.front()];
    for (const std::size_t j : BlockOf(to, *new_part)) lines.push_back(to.lines[j].bytes);
  }
  // Written twice: counted, and then in room of its size, as a string that grows by doubling
  // needs up to three times that.
  const auto write = [&](const auto& add) {
    for (std::size_t j = 0; j < from.lines.size(); ++j) {
      if (const auto it = before.find(j); it != before.end()) {
        for (const std::string_view line : it->second) {
          add(line);
          add("\r\n");
        }
      }
      if (dropped[j]) continue;
      add(from.lines[j].bytes);
      add(from.lines[j].ending.empty() && j + 1 < from.lines.size() ? "\r\n"
                                                                    : from.lines[j].ending);
    }
    add(from.tail);
  };
  std::size_t size = 0;
  write([&size](std::string_view bytes) { size += bytes.size(); });
  std::string out;
  out.reserve(size);
  write([&out](std::string_view bytes) { out += bytes; });
  before.clear();
  dropped = {};
  from = {};
  to = {};
  kept = {};
  // The two exports one after the other, each held as no more than its digest.
  const auto theirs = ExportSays(file, base, imported);
  if (!theirs) return std::nullopt;
  const auto spliced = ExportSays(file, base, out);
  if (!spliced || *theirs != *spliced) return std::nullopt;
  return out;
}

namespace {

// ImportPo, the entries of `owned` (where it is `file`) released once they are no longer needed.
bool Import(const po::PoFile& file, po::PoFile* owned, const ImportOptions& options,
            std::string& source, std::vector<Finding>& findings) {
  {
    ImportedSource made;
    if (!made.Make(file, options, findings)) return false;
    // In room of its size: a string that grows by doubling needs up to three times that.
    std::size_t size = 0;
    made.Write([&size](std::string_view bytes) { size += bytes.size(); });
    std::string out;
    out.reserve(size);
    made.Write([&out](std::string_view bytes) { out += bytes; });
    source = std::move(out);
  }
  if (!options.onto || !options.base || options.langid) return true;
  std::string updated;
  if (workflow::Update(*options.base, *options.onto, {}, updated)) return true;
  if (SaysWhatItsExportSays(file, *options.base, *options.onto)) {
    source = std::move(updated);
  } else if (std::optional<std::string> spliced =
                 Spliced(file, owned, *options.base, updated, source)) {
    source = std::move(*spliced);
  }
  return true;
}

}  // namespace

bool ImportPo(const po::PoFile& file, const ImportOptions& options, std::string& source,
              std::vector<Finding>& findings) {
  return Import(file, nullptr, options, source, findings);
}

bool ImportPo(po::PoFile&& file, const ImportOptions& options, std::string& source,
              std::vector<Finding>& findings) {
  return Import(file, &file, options, source, findings);
}

bool ReadPoText(std::string_view text, po::PoFile& file, std::vector<Finding>& findings) {
  if (const std::optional<po::PoError> error = po::ReadPo(text, file)) {
    findings.push_back(FindingOf(*error));
    return false;
  }
  return true;
}

bool ImportPoText(std::string_view text, const ImportOptions& options, std::string& source,
                  std::vector<Finding>& findings) {
  po::PoFile file;
  return ReadPoText(text, file, findings) && ImportPo(std::move(file), options, source, findings);
}

}  // namespace mivota::exchange
