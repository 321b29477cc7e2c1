#include "source/placeholders.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace mivota {
namespace {

// Every byte after a "%": the twelve identifier bytes pass (e, l and r become capitals), every
// other byte is a fault with the caret under it, also those that upper-case to a capital.
TEST(CheckPlaceholders, AcceptsExactlyTheTwelveIdentifierBytes) {
  const std::string_view accepted = "ELNRSYelnrsy";
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE("byte " + std::to_string(c));
    const char byte = static_cast<char>(c);
    Str255 text(std::string{'%', byte, '%', 'e'});
    const auto fault = CheckPlaceholders(text, 42);
    if (accepted.find(byte) != std::string_view::npos) {
      ASSERT_FALSE(fault.has_value());
      const char left = byte == 'e' || byte == 'l' || byte == 'r' ? byte - 0x20 : byte;
      EXPECT_EQ(text.view(), (std::string{'%', left, '%', 'E'}));
    } else {
      ASSERT_TRUE(fault.has_value());
      EXPECT_EQ(fault->message, Message::kUnknownIdentifier);
      EXPECT_EQ(fault->line_no, 42);
      ASSERT_TRUE(fault->caret.has_value());
      EXPECT_EQ(fault->caret->position, 1u);
      // The scan stops at the fault: the later %e is left as written.
      EXPECT_EQ(fault->caret->text.view(), (std::string{'%', byte, '%', 'e'}));
      EXPECT_EQ(text.view(), fault->caret->text.view());
    }
  }
}

TEST(CheckPlaceholders, APercentSignAtTheEndOfAFullTextIsMissingItsArgument) {
  const std::string full = std::string(254, 'a') + "%";
  Str255 text(full);
  const auto fault = CheckPlaceholders(text, 1);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->message, Message::kMissingArgument);
  ASSERT_TRUE(fault->caret.has_value());
  EXPECT_EQ(fault->caret->position, 255u);
  EXPECT_EQ(fault->caret->text.size(), 255u);
}

}  // namespace
}  // namespace mivota
