#include "tools/check/consistency.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "textutil/cp437.h"

namespace mivota::tool {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// A space as a reader sees one: the space and the no-break space of code page 437.
bool IsSpace(unsigned char c) { return c == 0x20 || c == 0xFF; }

bool IsEndPunctuation(unsigned char c) { return c == '.' || c == ':' || c == '?' || c == '!'; }

// A digit, the superscript two of code page 437 among them.
bool IsDigit(unsigned char c) { return (c >= '0' && c <= '9') || c == 0xFD; }

// A control byte that is no part of a line break.
bool IsControl(unsigned char c) { return (c < 0x20 || c == 0x7F) && c != '\r' && c != '\n'; }

std::string Times(std::size_t n) {
  return n == 0 ? "never" : n == 1 ? "once" : std::to_string(n) + " times";
}

std::string Count(std::size_t n, std::string_view one, std::string_view more) {
  if (n == 0) return "no " + std::string(more);
  return std::to_string(n) + ' ' + std::string(n == 1 ? one : more);
}

// `text` without the spaces and line breaks (CR LF) at its ends.
std::string_view Trimmed(std::string_view text) {
  for (bool more = true; more;) {
    more = false;
    if (!text.empty() && IsSpace(static_cast<unsigned char>(text.front()))) {
      text.remove_prefix(1);
      more = true;
    } else if (text.starts_with(kCrLf)) {
      text.remove_prefix(2);
      more = true;
    }
    if (!text.empty() && IsSpace(static_cast<unsigned char>(text.back()))) {
      text.remove_suffix(1);
      more = true;
    } else if (text.ends_with(kCrLf)) {
      text.remove_suffix(2);
      more = true;
    }
  }
  return text;
}

// The punctuation that ends `text`, after the spaces and line breaks at its end, without the
// spaces between its marks.
std::string EndPunctuation(std::string_view text) {
  std::string_view rest = Trimmed(text);
  std::string marks;
  while (!rest.empty()) {
    const auto c = static_cast<unsigned char>(rest.back());
    if (!IsEndPunctuation(c) && !IsSpace(c)) break;
    if (IsEndPunctuation(c)) marks.insert(marks.begin(), static_cast<char>(c));
    rest.remove_suffix(1);
  }
  return marks;
}

// The spaces and line breaks (CR LF) that begin `text`.
std::string_view LeadingSpaces(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size()) {
    if (IsSpace(static_cast<unsigned char>(text[n]))) {
      ++n;
    } else if (text.substr(n).starts_with(kCrLf)) {
      n += 2;
    } else {
      break;
    }
  }
  return text.substr(0, n);
}

// The spaces and line breaks (CR LF) that end `text`.
std::string_view TrailingSpaces(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size()) {
    if (IsSpace(static_cast<unsigned char>(text[text.size() - 1 - n]))) {
      ++n;
    } else if (text.substr(0, text.size() - n).ends_with(kCrLf)) {
      n += 2;
    } else {
      break;
    }
  }
  return text.substr(text.size() - n);
}

// Such a run as a message names it: "no spaces", "2 spaces", "1 line break and 1 space".
std::string SpacesText(std::string_view run) {
  if (run.empty()) return "no spaces";
  std::string out;
  for (std::size_t i = 0; i < run.size();) {
    const bool space = IsSpace(static_cast<unsigned char>(run[i]));
    std::size_t count = 0;
    while (i < run.size() && IsSpace(static_cast<unsigned char>(run[i])) == space) {
      i += space ? 1 : 2;
      ++count;
    }
    if (!out.empty()) out += " and ";
    out += space ? Count(count, "space", "spaces")
                 : Count(count, "line break (CR LF)", "line breaks (CR LF)");
  }
  return out;
}

// How often `what` stands in `text`, the occurrences apart from each other.
std::size_t Occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

struct Breaks {
  std::size_t pairs = 0, lone_crs = 0, lone_lfs = 0;
  friend bool operator==(const Breaks&, const Breaks&) = default;
};

Breaks BreaksOf(std::string_view text) {
  Breaks breaks;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i).starts_with(kCrLf)) {
      ++breaks.pairs;
      ++i;
    } else if (text[i] == '\r') {
      ++breaks.lone_crs;
    } else if (text[i] == '\n') {
      ++breaks.lone_lfs;
    }
  }
  return breaks;
}

std::string BreaksText(const Breaks& b) {
  std::string out = Count(b.pairs, "line break (CR LF)", "line breaks (CR LF)");
  if (b.lone_crs != 0) out += ", " + Count(b.lone_crs, "lone CR", "lone CRs");
  if (b.lone_lfs != 0) out += ", " + Count(b.lone_lfs, "lone LF", "lone LFs");
  return out;
}

// The numbers of `text`: runs of digits, a point between two digits and a degree sign after them
// included.
std::vector<std::string> Numbers(std::string_view text) {
  std::vector<std::string> numbers;
  std::string number, point;
  bool in_number = false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsDigit(c)) {
      in_number = true;
    } else if (in_number && c != '.' && c != 0xF8) {
      in_number = false;
      if (!number.empty()) numbers.push_back(number);
      number.clear();
    }
    if (in_number) {
      if (c == 0xF8) {
        number += ch;
      } else if (c == '.') {
        point += ch;
      } else {
        number += point;
        number += ch;
        point.clear();
      }
    } else {
      point.clear();
    }
  }
  if (in_number && !number.empty()) numbers.push_back(number);
  return numbers;
}

// The lower-case form of a byte, for a comparison that leaves letter case aside: ASCII and the
// letters of code page 437 that it holds in both cases.
unsigned char Lower(unsigned char c) {
  static constexpr std::array<std::pair<unsigned char, unsigned char>, 10> kPairs = {{
      {0x80, 0x87},  // C cedilla
      {0x9A, 0x81},  // U diaeresis
      {0x90, 0x82},  // E acute
      {0x8E, 0x84},  // A diaeresis
      {0x8F, 0x86},  // A ring
      {0x92, 0x91},  // AE
      {0x99, 0x94},  // O diaeresis
      {0xA5, 0xA4},  // N tilde
      {0xE4, 0xE5},  // sigma
      {0xE8, 0xED},  // phi
  }};
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  for (const auto& [upper, lower] : kPairs) {
    if (c == upper) return lower;
  }
  return c;
}

// Whether `c` is a lower-case letter: ASCII, the accented and Greek small letters of code page
// 437, and the sharp s.
bool IsLower(unsigned char c) {
  if (c >= 'a' && c <= 'z') return true;
  if ((c >= 0x81 && c <= 0x8D && c != 0x8E && c != 0x8F) || c == 0x91 || (c >= 0x93 && c <= 0x98) ||
      (c >= 0xA0 && c <= 0xA4)) {
    return true;
  }
  return c == 0xE0 || c == 0xE1 || c == 0xE3 || c == 0xE5 || c == 0xE6 || c == 0xEB || c == 0xED ||
         c == 0xEE;
}

bool SameButCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return Lower(static_cast<unsigned char>(x)) == Lower(static_cast<unsigned char>(y));
         });
}

// A control byte as the source writes it: ^G, or #7F for the one that no caret writes.
std::string ControlName(unsigned char c) {
  if (c == 0x7F) return "#7F";
  return std::string("^") + static_cast<char>(c + 0x40);
}

}  // namespace

std::vector<Difference> CompareTexts(std::string_view text, std::string_view base) {
  std::vector<Difference> found;
  const auto add = [&found](FindingCode code, std::string what) {
    found.push_back({code, std::move(what)});
  };

  if (const std::string ends = EndPunctuation(text), base_ends = EndPunctuation(base);
      ends != base_ends) {
    const auto say = [](const std::string& marks) {
      return marks.empty() ? std::string("without punctuation") : "with " + QuotedText(marks);
    };
    add(FindingCode::kEndPunctuation,
        "the translation ends " + say(ends) + ", the base text " + say(base_ends));
  }
  // A line break at one end only is the warning "line-breaks" of its own.
  const bool breaks_begin = text.starts_with(kCrLf) == base.starts_with(kCrLf);
  const bool breaks_end = text.ends_with(kCrLf) == base.ends_with(kCrLf);
  if (const std::string_view n = LeadingSpaces(text), b = LeadingSpaces(base);
      breaks_begin && n != b) {
    add(FindingCode::kLeadingSpaces,
        "the translation begins with " + SpacesText(n) + ", the base text with " + SpacesText(b));
  }
  if (const std::string_view n = TrailingSpaces(text), b = TrailingSpaces(base);
      breaks_end && n != b) {
    add(FindingCode::kTrailingSpaces,
        "the translation ends with " + SpacesText(n) + ", the base text with " + SpacesText(b));
  }
  if (const std::size_t n = Occurrences(text, "  "), b = Occurrences(base, "  "); n != b) {
    add(FindingCode::kDoubleSpaces,
        "the translation holds two spaces in a row " + Times(n) + ", the base text " + Times(b));
  }
  if (const Breaks n = BreaksOf(text), b = BreaksOf(base); n != b) {
    add(FindingCode::kLineBreakCount,
        "the translation holds " + BreaksText(n) + ", the base text " + BreaksText(b));
  }
  {
    std::map<unsigned char, std::pair<std::size_t, std::size_t>> controls;
    for (const char c : text) {
      if (IsControl(static_cast<unsigned char>(c))) ++controls[static_cast<unsigned char>(c)].first;
    }
    for (const char c : base) {
      if (IsControl(static_cast<unsigned char>(c))) {
        ++controls[static_cast<unsigned char>(c)].second;
      }
    }
    std::string differ;
    for (const auto& [c, counts] : controls) {
      if (counts.first == counts.second) continue;
      if (!differ.empty()) differ += ", ";
      differ += ControlName(c) + " " + Times(counts.first) + " here, " + Times(counts.second) +
                " in the base text";
    }
    if (!differ.empty()) {
      add(FindingCode::kControlBytes, "the control bytes differ from the base text's: " + differ);
    }
  }
  {
    std::string differ;
    std::set<std::string> seen;
    for (const std::string& number : Numbers(base)) {
      if (!seen.insert(number).second) continue;
      const std::size_t n = Occurrences(text, number), b = Occurrences(base, number);
      if (n == b) continue;
      if (!differ.empty()) differ += ", ";
      differ += QuotedText(number) + " " + Times(n) + " here, " + Times(b) + " in the base text";
    }
    if (!differ.empty()) {
      add(FindingCode::kNumbers, "the numbers differ from the base text's: " + differ);
    }
  }
  {
    std::string differ;
    for (const char bracket : std::string_view("()[]{}")) {
      const auto n = static_cast<std::size_t>(std::count(text.begin(), text.end(), bracket));
      const auto b = static_cast<std::size_t>(std::count(base.begin(), base.end(), bracket));
      if (n == b) continue;
      if (!differ.empty()) differ += ", ";
      differ += "'" + std::string(1, bracket) + "' " + Times(n) + " here, " + Times(b) +
                " in the base text";
    }
    if (!differ.empty()) {
      add(FindingCode::kBrackets, "the brackets differ from the base text's: " + differ);
    }
  }
  {
    const std::string_view trimmed = Trimmed(text), base_trimmed = Trimmed(base);
    const bool lower = std::any_of(base_trimmed.begin(), base_trimmed.end(),
                                   [](char c) { return IsLower(static_cast<unsigned char>(c)); });
    if (base_trimmed.size() >= 2 && lower && SameButCase(trimmed, base_trimmed)) {
      add(FindingCode::kUnchanged,
          "the translation is the base text: translate it, or leave out this warning (--ignore "
          "unchanged) where it is rightly the same");
    }
    const std::size_t n = trimmed.size(), b = base_trimmed.size();
    if ((b == 1 && n > 1) || (n == 1 && b > 1) || (b > 0 && b * 10 < n) || (n > 0 && n * 10 < b)) {
      add(FindingCode::kLength, "the translation has " + Count(n, "byte", "bytes") +
                                    " besides the spaces at its ends, the base text " +
                                    Count(b, "byte", "bytes"));
    }
  }
  return found;
}

std::vector<Difference> CompareKeys(const std::vector<std::string>& keys, std::size_t key_lines,
                                    std::size_t base_keys) {
  std::vector<Difference> found;
  if (key_lines != base_keys) {
    found.push_back({FindingCode::kKeyTexts,
                     "the string has " + Count(key_lines, "key line", "key lines") +
                         ", the base string " + Count(base_keys, "key line", "key lines")});
  }
  std::string seen, twice;
  for (const std::string& key : keys) {
    for (const char c : key) {
      if (seen.find(c) == std::string::npos) {
        seen += c;
      } else if (twice.find(c) == std::string::npos) {
        twice += c;
      }
    }
  }
  if (!twice.empty()) {
    found.push_back({FindingCode::kKeyTexts,
                     "the key texts hold " + QuotedText(twice) +
                         " more than once: the program cannot tell those answers apart"});
  }
  return found;
}

}  // namespace mivota::tool
