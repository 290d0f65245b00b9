#include "text/text.h"

#include <gtest/gtest.h>

#include "text/code_page.h"
#include "text/fixed_text.h"

namespace tidylist {
namespace {

TEST(FixedTextTest, AssignCutsAndPads) {
  FixedText<5> t = "ABCDEFG";
  EXPECT_EQ(t.view(), "ABCDE");
  t = "AB";
  EXPECT_EQ(t.view(), "AB   ");
  EXPECT_EQ(t.trimmed(), "AB");
  EXPECT_FALSE(t.blank());
  t = "";
  EXPECT_TRUE(t.blank());
}

TEST(FixedTextTest, ComparisonIgnoresTrailingBlanks) {
  FixedText<8> a = "FOO";
  FixedText<8> b = "FOO  ";
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, "FOO");
  EXPECT_LT(FixedText<8>("FOO"), FixedText<8>("FOO.ZIP"));
  // Bytes order by code, so 0xC4 sorts after every ASCII letter.
  EXPECT_LT(FixedText<4>("Z"), FixedText<4>("\xC4"));
  // A control character orders below the blank that pads the shorter text.
  EXPECT_LT(FixedText<4>("A\x01"), FixedText<4>("A"));
  EXPECT_LT(FixedText<4>("A"), FixedText<4>("A B"));
}

TEST(TextTest, CompareTextCountsTheShorterSideAsPaddedWithBlanks) {
  struct Case {
    std::string_view a, b;
    int want;
  };
  // A control code orders below the padding blank, and nothing below a code
  // above it; bytes order by their codes, unsigned.
  const Case cases[] = {
      {"", "", 0},        {"", "   ", 0},      {"FOO", "FOO  ", 0}, {"FOO  ", "FOO", 0},
      {"FOO", "FOP", -1}, {"FOO", "FO", 1},    {"FO", "FOO", -1},   {"A", "A\x01", 1},
      {"A\x01", "A", -1}, {"A", "A \xC4", -1}, {"A \xC4", "A", 1},  {"A  B", "A", 1},
      {"\xC4", "Z", 1},   {"Z", "\xC4", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareText(c.a, c.b), c.want) << '"' << c.a << "\" against \"" << c.b << '"';
  }
}

TEST(FixedTextTest, TextsOfOneWidthOrderAsCompareTextOrdersThem) {
  // Differences before, at and after the eighth byte, in high codes and
  // against the padding.
  const char* const texts[] = {
      "",
      "A",
      "A\x01",
      "FOO.ZIP",
      "FOO.ZIQ",
      "FOOBAR.ZIP",
      "FOOBARX.Z",
      "FOOBARXY.Z",
      "FOOBARXY.ZI",
      "FOOBARXY.ZIP",
      "FOOBARX\xC4",
      "\xC4",
      "ZZZZZZZZZZZ",
      "        A",
  };
  for (const char* a : texts) {
    for (const char* b : texts) {
      const FixedText<12> x = a;
      const FixedText<12> y = b;
      const int want = CompareText(x.view(), y.view());
      EXPECT_EQ(x <=> y, want <=> 0) << '"' << a << "\" against \"" << b << '"';
      EXPECT_EQ(x == y, want == 0) << '"' << a << "\" against \"" << b << '"';
    }
  }
}

TEST(CodePageTest, Utf8OfATextIsTheUtf8OfEachOfItsBytes) {
  // Runs of plain ASCII before, between and after other bytes, every byte
  // among them.
  std::string text = "FOO.ZIP  ";
  for (int b = 0; b < 256; ++b) {
    text.push_back(static_cast<char>(b));
    if (b % 37 == 0) text += "plain words ";
  }
  text += "the end";
  std::string want;
  for (const char c : text) AppendUtf8(Cp437ToUnicode(static_cast<std::uint8_t>(c)), want);
  EXPECT_EQ(Cp437ToUtf8(text), want);
  EXPECT_EQ(Cp437ToUtf8(""), "");
  EXPECT_EQ(Cp437ToUtf8("\x7F"), "\u2302");
}

TEST(TextTest, UpperChangesOnlyAtoZ) {
  EXPECT_EQ(Upper("abz{\x84\xe9"
                  "AZ"),
            "ABZ{\x84\xe9"
            "AZ");
}

TEST(TextTest, TrimAndCentre) {
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
  EXPECT_EQ(Centre("AB", 6), "  AB  ");
  EXPECT_EQ(Centre("ABC", 6), " ABC  ");
  EXPECT_EQ(Fit("ABC", 2), "AB");
  EXPECT_EQ(Fit("A", 3), "A  ");
}

TEST(TextTest, GroupedNumberSetsThousandsApart) {
  EXPECT_EQ(GroupedNumber(0), "0");
  EXPECT_EQ(GroupedNumber(999), "999");
  EXPECT_EQ(GroupedNumber(12345), "12,345");
  EXPECT_EQ(GroupedNumber(16777216), "16,777,216");
}

}  // namespace
}  // namespace tidylist
