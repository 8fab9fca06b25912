/*
 * Splits a small text with TEMPLATE_lines and checks that the carriage return goes and an
 * unterminated last line stays.
 */
#include "framework/template_data.h"

#include <gtest/gtest.h>

TEST(TemplateData, SplitsLinesAndSkipsCommentsAndBlanks) {
  static const char text[] = "# comment\nM1 C80\r\n\nM2 C81 L{a b}\nlast";
  TemplateText t{text, sizeof(text) - 1};
  auto lines = TEMPLATE_lines(t);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "M1 C80");
  EXPECT_EQ(lines[1], "M2 C81 L{a b}");
  EXPECT_EQ(lines[2], "last");
}
