// Random bases and their translations for the round trips through PO files: strings with key
// lines, texts over several lines with escapes and placeholders in several spellings, accents,
// control bytes, empty text lines and long joined texts, keywords and comments; and a
// translation of the same parts in every state of the workflow, with an obsolete string.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "source/keywords.h"
#include "tools/dump/source_writer.h"
#include "tools/workflow/marked_source.h"

namespace mivota::exchange {

struct RandomPair {
  std::string base, translation;  // code page 437, CR LF
  // A string has key lines only: a language file keeps no number of it (Id 0), so that its
  // dump numbers it anew.
  bool key_only_string = false;
};

class RandomTranslation {
 public:
  explicit RandomTranslation(unsigned seed) : random_(seed) {}

  // A base and a translation of each of its parts; with `marks` the translation is in every
  // state of the workflow, else it is plain lines that translate each part. With
  // `empty_texts`, some texts of the base are empty.
  RandomPair Next(bool marks, bool empty_texts = true) {
    marks_ = marks;
    RandomPair pair;
    std::string& base = pair.base;
    std::string& out = pair.translation;
    Comments(base);
    Comments(out);
    base += "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n";
    out += "LANGID: \"deu\"\r\n";
    if (marks && OneIn(2)) out += ";= PROGNAME: \"EDIT\"\r\n";
    out += "PROGNAME: \"edit\"\r\n";
    for (const KeywordInfo& info : kKeywords) {
      if (info.keyword == Keyword::kLangId || info.keyword == Keyword::kProgName || OneIn(2)) {
        continue;
      }
      const std::size_t size = info.capacity == 1 ? 1 : 1 + Below(info.capacity);
      const std::string tag(info.tag);
      const std::string line = tag + " \"" + KeywordValue(size) + "\"";
      base += line + "\r\n";
      Part(out, tag, {line}, {tag + " \"" + KeywordValue(size) + "\""},
           workflow::KeywordMeaning(info.keyword, KeywordValue(size)), true);
    }
    base += "\r\n";
    out += "\r\n";

    int number = 0;
    for (std::size_t strings = 1 + Below(12); strings > 0; --strings) {
      number += 1 + static_cast<int>(OneIn(4) ? Below(60) : 0);
      if (number > 490) break;
      const std::string n = std::to_string(number);
      if (OneIn(3)) Comments(base);
      if (marks && OneIn(3)) Comments(out);
      const std::size_t keys = OneIn(3) ? 1 + Below(3) : 0;
      for (std::size_t k = 0; k < keys; ++k) {
        const std::string line = n + "+ \"" + KeyText(false) + "\"";
        base += line + "\r\n";
        Part(out, n + "+", {line}, {n + "+ \"" + KeyText(true) + "\""},
             workflow::KeyMeaning(KeyText(true)), false);
      }
      if (keys > 0 && OneIn(3)) {
        pair.key_only_string = true;
        continue;
      }
      std::vector<std::string> lines;
      const bool empty = empty_texts && OneIn(8);
      for (std::size_t i = OneIn(4) ? 2 + Below(3) : 1; i > 0; --i) {
        const bool first = lines.empty();
        lines.push_back(n + ": \"" + (empty ? "" : LineText(OneIn(6), first && !empty_texts)) +
                        "\"");
      }
      for (const std::string& line : lines) base += line + "\r\n";
      std::vector<std::string> translated;
      for (std::size_t i = OneIn(3) ? 1 + Below(3) : 1; i > 0; --i) {
        translated.push_back(n + ": \"" + LineText(false, translated.empty()) + "\"");
      }
      Part(out, n + ":", lines, translated, workflow::TextMeaning(LineText(false, true)), false);
    }
    if (marks && OneIn(2)) {
      const std::string n = std::to_string(number + 1 + static_cast<int>(Below(5)));
      out +=
          ";~ ;= " + n + ": \"" + dump::EncodeText(LineMeaning(LineText(false, true))) + "\"\r\n";
      out += ";~ " + n + ": \"" + LineText(false, true) + "\"\r\n";
    }
    return pair;
  }

 private:
  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  bool OneIn(std::size_t n) { return Below(n) == 0; }

  static std::string Hex(unsigned char c, bool lower) {
    char hex[4];
    std::snprintf(hex, sizeof hex, lower ? "#%02x" : "#%02X", c);
    return hex;
  }

  // A byte of a text that stands for itself.
  char PlainByte() {
    static const std::string kPlain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ,.:;!?-'\"/()"
        "\x81\x82\x84\x8E\x94\x99\x9A\xA0\xA4\xE1\xC4\xB3\xFF";
    return kPlain[Below(kPlain.size())];
  }

  // A keyword's value of `size` bytes, held raw: now and then a control byte, but none that
  // ends a line or the source.
  std::string KeywordValue(std::size_t size) {
    std::string value;
    for (std::size_t i = 0; i < size; ++i) value += OneIn(10) ? '\x07' : PlainByte();
    return value;
  }

  // A text line's value: a byte in one of its spellings, a placeholder, a control byte as "^"
  // and a letter or as "#" and hex digits, "#", "%" and "^" escaped (a "^" that ends the line
  // raw), 0x7F, a tab. Short, or (`long_line`) near the room of a line.
  std::string LineText(bool long_line, bool not_empty) {
    static const char* const kPlaceholders[] = {"%E", "%L", "%N", "%R", "%S", "%Y",
                                                "%n", "%s", "%y", "%e", "%l", "%r"};
    std::string text;
    const std::size_t pieces = long_line ? 60 + Below(40) : (not_empty ? 1 : 0) + Below(12);
    for (std::size_t i = 0; i < pieces && text.size() + 4 <= 240; ++i) {
      const std::size_t kind = Below(14);
      const auto c = static_cast<unsigned char>(PlainByte());
      const auto control = static_cast<unsigned char>(1 + Below(31));
      if (kind < 6) {
        text += OneIn(6) ? Hex(c, OneIn(2)) : std::string(1, static_cast<char>(c));
      } else if (kind == 6) {
        text += kPlaceholders[Below(12)];
      } else if (kind == 7) {
        if (control <= 26 && OneIn(2)) {
          text += {'^', static_cast<char>(0x60 + control)};  // "^g" is "^G"
        } else if (OneIn(2)) {
          text += {'^', static_cast<char>(0x40 + control)};
        } else {
          text += control == '\t' ? std::string("\t") : Hex(control, false);
        }
      } else if (kind == 8) {
        text += "#23";
      } else if (kind == 9) {
        text += "#25";
      } else if (kind == 10) {
        text += i + 1 == pieces ? "^" : OneIn(2) ? "^\x9E" : "#5E";
      } else if (kind == 11) {
        text += "#7F";
      } else {
        text += ' ';
      }
    }
    return text;
  }

  static std::string LineMeaning(const std::string& text) { return workflow::TextMeaning(text); }

  // A key text, upper-cased by the compiler; a translation's is never empty.
  std::string KeyText(bool not_empty) {
    static const std::string kKeyBytes = "abcyzABCXYZ09\x81\x84\x8E\x9A";
    std::string text;
    for (std::size_t i = (not_empty ? 1 : 0) + Below(4); i > 0; --i) {
      const auto c = static_cast<unsigned char>(kKeyBytes[Below(kKeyBytes.size())]);
      text += OneIn(5) ? Hex(c, false) : std::string(1, static_cast<char>(c));
    }
    return text;
  }

  // Comment lines, some of the kinds that a PO comment cannot hold as they are.
  void Comments(std::string& out) {
    static const char* const kComments[] = {
        ";", "; a comment", ";no space", "; ends in C:\\", "; a bell \x07 in it", "; \x84 umlaut"};
    for (std::size_t i = Below(3); i > 0; --i) out += std::string(kComments[Below(6)]) + "\r\n";
  }

  // The translation of one part whose base lines are `base_lines`: `translated` are its lines
  // when translated, `old` (a meaning) an older base text. A part whose base text is empty is
  // translated by a copy of its lines, as nothing else can travel.
  void Part(std::string& out, const std::string& tag, const std::vector<std::string>& base_lines,
            const std::vector<std::string>& translated, const std::string& old, bool keyword) {
    workflow::MarkedSource base;
    std::string bytes;
    for (const std::string& line : base_lines) bytes += line + "\r\n";
    std::string meaning;
    if (!workflow::ReadMarkedSource(bytes, base)) {
      for (const workflow::SourceLine& line : base.lines) meaning += line.meaning;
      if (keyword) meaning = base.lines.back().meaning;
    }
    const auto mark = [&](char kind, const std::string& text) {
      out += std::string(";") + kind + " " + tag + " \"" + dump::EncodeText(text) + "\"\r\n";
    };
    const auto lines = [&](const std::vector<std::string>& which) {
      for (const std::string& line : which) out += line + "\r\n";
    };
    // A key line without marks that follows the untranslated mark of a key line without live
    // line would be taken for that one's: in a marked source every key line has its marks.
    const bool key = tag.back() == '+';
    if (meaning.empty() && !keyword) {
      if (marks_ && key) mark('=', meaning);
      lines(base_lines);
      return;
    }
    switch (marks_ ? (key ? 1 + Below(5) : Below(6)) : 0) {
      case 0:  // translated before the marks
        lines(translated);
        break;
      case 1:
        mark('=', meaning);
        lines(translated);
        break;
      case 2:  // an untranslated copy
        mark('?', meaning);
        lines(base_lines);
        break;
      case 3:  // untranslated without lines; a keyword is always live
        mark('?', meaning);
        if (keyword) lines(base_lines);
        break;
      case 4:  // under review
        mark('=', meaning);
        mark('!', old);
        lines(translated);
        break;
      default:  // translated from an older base text
        mark('=', old);
        lines(translated);
        break;
    }
  }

  std::mt19937 random_;
  bool marks_ = false;
};

}  // namespace mivota::exchange
