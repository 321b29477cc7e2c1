// Generated corpora of translation work for the tests of the translation memory: bases drawn from
// one pool of texts (placeholders, escapes, line breaks and accents among them), translations of
// them in every state of the workflow (translated, under review, untranslated, obsolete), and a
// translation of an older base to be brought in step with a new one.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "source/keywords.h"
#include "tools/dump/source_writer.h"
#include "tools/workflow/marked_source.h"

namespace mivota::memory {

// The texts of the bases, as a text line writes them.
inline const std::vector<std::string> kPool = {
    "Save the file %S?",
    "File not found.",
    "Press %E to go on.",
    "Yes or no?^G",
    "Disk full",
    "Out of memory",
    "Cannot open %S",
    "Line %N of %N",
    "Done.",
    "Copy #23%N",
    "Print^M^Jthe page",
    "B\x84r und Ma\x94",
    "Quit",
    "Ready",
    "%Y items",
    "Delete %S?",
    "Really quit?",
    "Close all windows",
    "Tab\there",
    "50#25 off",
    "Overwrite %S?",
    "Read error on %S",
    "^",
    "Insert disk %N",
    "Files not found.",
    "Press %E to continue.",
    "Save the files %S?",
    "Quit now",
};
// The key texts, which no text of the pool equals.
inline const std::vector<std::string> kKeyPool = {"YN", "JN", "ABC", "XQ", "Q", "ZZ"};

class Corpus {
 public:
  explicit Corpus(unsigned seed) : random_(seed) {}

  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  bool OneIn(std::size_t n) { return Below(n) == 0; }

  // A base: some texts of the pool at rising numbers, each once, some with a key line.
  std::string Base() {
    std::string out =
        "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\nYESDEF: \"Y\"\r\nENTER: \"Enter\"\r\n";
    std::vector<std::size_t> order(kPool.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random_);
    std::vector<std::string> keys = kKeyPool;
    std::shuffle(keys.begin(), keys.end(), random_);
    int number = 0;
    for (std::size_t i = 0, n = 6 + Below(12); i < n; ++i) {
      number += 1 + static_cast<int>(Below(3));
      const std::string tag = std::to_string(number);
      if (!keys.empty() && OneIn(4)) {
        out += tag + "+ \"" + keys.back() + "\"\r\n";
        keys.pop_back();
      }
      out += tag + ": \"" + kPool[order[i]] + "\"\r\n";
    }
    return out;
  }

  // A translation of `base` into the language `language`, each part in a random state; with
  // `obsolete`, strings the base lacks too. Every translation keeps the placeholders and control
  // bytes of its base text.
  std::string Translation(const std::string& base_bytes, const std::string& language,
                          bool obsolete = true) {
    workflow::MarkedSource base;
    if (workflow::ReadMarkedSource(base_bytes, base)) return {};
    std::string out = "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n";
    const auto part = [&](const workflow::Tag& tag, const std::string& meaning,
                          const std::string& line_of_base, const std::string& translated_line) {
      const std::size_t state = Below(5);
      if (state <= 1) {
        out += workflow::MarkLine(workflow::MarkKind::kMemory, tag, meaning) + "\r\n";
        out += translated_line + "\r\n";
      } else if (state == 2) {
        out += workflow::MarkLine(workflow::MarkKind::kMemory, tag, meaning) + "\r\n";
        out += workflow::MarkLine(workflow::MarkKind::kReview, tag,
                                  workflow::TextMeaning(kPool[Below(kPool.size())])) +
               "\r\n";
        out += translated_line + "\r\n";
      } else {
        out += workflow::MarkLine(workflow::MarkKind::kUntranslated, tag, meaning) + "\r\n";
        out += line_of_base + "\r\n";
      }
    };
    for (const Keyword keyword : {Keyword::kYesDef, Keyword::kEnter}) {
      const workflow::Part& p = base.KeywordPart(keyword);
      const std::string tag(InfoOf(keyword).tag);
      const std::string value = keyword == Keyword::kYesDef ? language.substr(0, 1) : language;
      part({workflow::Tag::Kind::kKeyword, 0, keyword}, base.Meaning(p),
           std::string(base.lines[p.lines.back()].bytes), tag + " \"" + value + "\"");
    }
    for (const workflow::SourceString& string : base.strings) {
      const std::string n = std::to_string(string.number);
      for (const workflow::Part& key : string.keys) {
        const std::string meaning = base.Meaning(key);
        part({workflow::Tag::Kind::kKey, string.number, {}}, meaning,
             std::string(base.lines[key.lines.front()].bytes),
             n + "+ \"" + language.substr(0, 1) + meaning + "\"");
      }
      const std::string text(base.lines[string.text.lines.front()].value);
      part({workflow::Tag::Kind::kText, string.number, {}}, base.Meaning(string.text),
           std::string(base.lines[string.text.lines.front()].bytes),
           n + ": \"" + Translated(text, language) + "\"");
    }
    for (std::size_t i = obsolete ? Below(4) : 0; i > 0; --i) {
      const std::string text = kPool[Below(kPool.size())];
      const std::string n = std::to_string(400 + Below(100));
      if (base.Find(static_cast<std::uint16_t>(std::stoi(n))) != nullptr) continue;
      if (out.find(";~ " + n + ":") != std::string::npos) continue;
      const workflow::Tag tag{
          workflow::Tag::Kind::kText, static_cast<std::uint16_t>(std::stoi(n)), {}};
      out += ";~ " +
             workflow::MarkLine(workflow::MarkKind::kMemory, tag, workflow::TextMeaning(text)) +
             "\r\n";
      out += ";~ " + n + ": \"" + Translated(text, language + "-old") + "\"\r\n";
    }
    return out;
  }

  // A text line's value in the language `language`: the base text's with a word in front, so
  // that its placeholders and escapes stay.
  static std::string Translated(const std::string& text, const std::string& language) {
    return "<" + language + "> " + text;
  }

 private:
  std::mt19937 random_;
};

}  // namespace mivota::memory
