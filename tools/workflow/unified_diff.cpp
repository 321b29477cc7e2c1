#include "tools/workflow/unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "textutil/path.h"

namespace mivota::workflow {
namespace {

constexpr std::ptrdiff_t kContext = 3;

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return lines;
}

// The shortest edit script between two sequences of line numbers (equal lines, equal numbers),
// found by the linear-space divide and conquer over middle snakes of Myers' O(ND) algorithm:
// `removed[i]` for each line of `a` that goes, `added[j]` for each line of `b` that comes.
class EditScript {
 public:
  EditScript(const std::vector<int>& a, const std::vector<int>& b)
      : removed(a.size(), false), added(b.size(), false), a_(a), b_(b) {
    const std::size_t room = 2 * (a.size() + b.size()) + 3;
    forward_.resize(room);
    backward_.resize(room);
    Compare(0, static_cast<std::ptrdiff_t>(a.size()), 0, static_cast<std::ptrdiff_t>(b.size()));
  }

  std::vector<bool> removed, added;

 private:
  void Compare(std::ptrdiff_t a_lo, std::ptrdiff_t a_hi, std::ptrdiff_t b_lo, std::ptrdiff_t b_hi) {
    while (a_lo < a_hi && b_lo < b_hi && a_[a_lo] == b_[b_lo]) ++a_lo, ++b_lo;
    while (a_lo < a_hi && b_lo < b_hi && a_[a_hi - 1] == b_[b_hi - 1]) --a_hi, --b_hi;
    if (a_lo == a_hi || b_lo == b_hi) {
      for (std::ptrdiff_t i = a_lo; i < a_hi; ++i) removed[i] = true;
      for (std::ptrdiff_t j = b_lo; j < b_hi; ++j) added[j] = true;
      return;
    }
    const auto [x, y] = MiddleSnake(a_lo, a_hi, b_lo, b_hi);
    if ((x == a_lo && y == b_lo) || (x == a_hi && y == b_hi)) {
      // No split makes the problem smaller (never seen): take the lines as all changed.
      for (std::ptrdiff_t i = a_lo; i < a_hi; ++i) removed[i] = true;
      for (std::ptrdiff_t j = b_lo; j < b_hi; ++j) added[j] = true;
      return;
    }
    Compare(a_lo, x, b_lo, y);
    Compare(x, a_hi, y, b_hi);
  }

  // A point on a shortest edit path from (a_lo, b_lo) to (a_hi, b_hi): the end of the middle
  // snake, where the furthest-reaching paths from both ends first overlap.
  std::pair<std::ptrdiff_t, std::ptrdiff_t> MiddleSnake(std::ptrdiff_t a_lo, std::ptrdiff_t a_hi,
                                                        std::ptrdiff_t b_lo, std::ptrdiff_t b_hi) {
    const std::ptrdiff_t n = a_hi - a_lo, m = b_hi - b_lo, delta = n - m;
    const bool odd = (delta & 1) != 0;
    const std::ptrdiff_t most = (n + m + 1) / 2;
    const std::ptrdiff_t offset = most + 1;
    // forward_[offset + k]: the furthest x on diagonal k (y = x - k) from the start;
    // backward_[offset + k]: the furthest distance back from the end on diagonal delta - k.
    auto f = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return forward_[offset + k]; };
    auto r = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return backward_[offset + k]; };
    f(1) = 0;
    r(1) = 0;
    for (std::ptrdiff_t d = 0; d <= most; ++d) {
      for (std::ptrdiff_t k = -d; k <= d; k += 2) {
        std::ptrdiff_t x = (k == -d || (k != d && f(k - 1) < f(k + 1))) ? f(k + 1) : f(k - 1) + 1;
        std::ptrdiff_t y = x - k;
        while (x < n && y < m && a_[a_lo + x] == b_[b_lo + y]) ++x, ++y;
        f(k) = x;
        const std::ptrdiff_t back = delta - k;
        if (odd && back >= -(d - 1) && back <= d - 1 && f(k) + r(back) >= n) {
          return {a_lo + x, b_lo + y};
        }
      }
      for (std::ptrdiff_t k = -d; k <= d; k += 2) {
        std::ptrdiff_t x = (k == -d || (k != d && r(k - 1) < r(k + 1))) ? r(k + 1) : r(k - 1) + 1;
        std::ptrdiff_t y = x - k;
        while (x < n && y < m && a_[a_hi - 1 - x] == b_[b_hi - 1 - y]) ++x, ++y;
        r(k) = x;
        const std::ptrdiff_t ahead = delta - k;
        if (!odd && ahead >= -d && ahead <= d && r(k) + f(ahead) >= n) {
          return {a_hi - x, b_hi - y};
        }
      }
    }
    return {a_lo, b_lo};  // not reached: the paths meet within `most` steps
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  std::vector<std::ptrdiff_t> forward_, backward_;
};

// "-l,n" or "+l,n" of a hunk header: the first line (for no lines, the one before) and the
// count, which is left out when it is 1.
std::string Range(char sign, std::size_t before, std::size_t count) {
  std::string range(1, sign);
  range += std::to_string(count == 0 ? before : before + 1);
  if (count != 1) {
    range += ',';
    range += std::to_string(count);
  }
  return range;
}

// Each line of `a` and of `b` as a number, equal lines alike.
std::pair<std::vector<int>, std::vector<int>> Numbered(const std::vector<std::string_view>& a,
                                                       const std::vector<std::string_view>& b) {
  std::unordered_map<std::string_view, int> numbers;
  auto number = [&](const std::vector<std::string_view>& lines) {
    std::vector<int> out;
    for (const std::string_view line : lines) {
      out.push_back(numbers.emplace(line, static_cast<int>(numbers.size())).first->second);
    }
    return out;
  };
  std::vector<int> a_numbers = number(a);
  return {std::move(a_numbers), number(b)};
}

}  // namespace

std::vector<ChangedRun> ChangedLines(const std::vector<std::string_view>& a,
                                     const std::vector<std::string_view>& b) {
  const auto [a_numbers, b_numbers] = Numbered(a, b);
  const EditScript script(a_numbers, b_numbers);
  std::vector<ChangedRun> runs;
  for (std::size_t i = 0, j = 0; i < a.size() || j < b.size();) {
    if ((i < a.size() && script.removed[i]) || (j < b.size() && script.added[j])) {
      ChangedRun run{i, 0, j, 0};
      while (i < a.size() && script.removed[i]) ++i, ++run.old_count;
      while (j < b.size() && script.added[j]) ++j, ++run.new_count;
      runs.push_back(run);
    } else {
      ++i, ++j;
    }
  }
  return runs;
}

std::string UnifiedDiff(std::string_view old_text, std::string_view new_text,
                        std::string_view old_name, std::string_view new_name) {
  if (old_text == new_text) return "";
  const std::vector<std::string_view> a = SplitLines(old_text), b = SplitLines(new_text);
  const auto [a_numbers, b_numbers] = Numbered(a, b);
  const EditScript script(a_numbers, b_numbers);

  // The lines in order: removed lines before the added ones they stand against.
  struct Step {
    char op;           // ' ', '-' or '+'
    std::size_t a, b;  // the lines of each side before this step
  };
  std::vector<Step> steps;
  for (std::size_t i = 0, j = 0; i < a.size() || j < b.size();) {
    if (i < a.size() && script.removed[i]) {
      steps.push_back({'-', i, j});
      ++i;
    } else if (j < b.size() && script.added[j]) {
      steps.push_back({'+', i, j});
      ++j;
    } else {
      steps.push_back({' ', i, j});
      ++i, ++j;
    }
  }

  // A name is quoted where it would break the header line or forge another, as patch reads it.
  std::string out = "--- " + QuotedName(old_name) + "\n+++ " + QuotedName(new_name) + "\n";
  auto line = [&](const Step& step) {
    const std::string_view text = step.op == '+' ? b[step.b] : a[step.a];
    out += step.op;
    out += text;
    if (!text.ends_with('\n')) out += "\n\\ No newline at end of file\n";
  };
  const auto size = static_cast<std::ptrdiff_t>(steps.size());
  for (std::ptrdiff_t k = 0; k < size;) {
    if (steps[k].op == ' ') {
      ++k;
      continue;
    }
    // Changes less than two contexts apart share a hunk.
    std::ptrdiff_t last = k;
    for (std::ptrdiff_t j = k + 1; j < size && j - last <= 2 * kContext + 1; ++j) {
      if (steps[j].op != ' ') last = j;
    }
    const std::ptrdiff_t begin = std::max<std::ptrdiff_t>(0, k - kContext);
    const std::ptrdiff_t end = std::min(size, last + 1 + kContext);
    std::size_t old_count = 0, new_count = 0;
    for (std::ptrdiff_t j = begin; j < end; ++j) {
      old_count += steps[j].op != '+';
      new_count += steps[j].op != '-';
    }
    out += "@@ " + Range('-', steps[begin].a, old_count) + " " +
           Range('+', steps[begin].b, new_count) + " @@\n";
    for (std::ptrdiff_t j = begin; j < end; ++j) line(steps[j]);
    k = end;
  }
  return out;
}

}  // namespace mivota::workflow
