// Rewriting values in the configuration text.
#include "menu/ini_rewrite.h"

#include <gtest/gtest.h>

namespace tidylist {
namespace {

// One rewrite: the text before, the edits as key and new value, and the whole text expected after.
struct Case {
  const char* name;
  std::string before;
  std::vector<IniEdit> edits;
  std::string after;
};

class RewriteIniTest : public ::testing::TestWithParam<Case> {};

// The whole text is compared, so a changed line ending, trailing blank or untouched line fails the
// case too.
TEST_P(RewriteIniTest, ChangesOnlyWhatALookupFinds) {
  const Case& c = GetParam();
  EXPECT_EQ(RewriteIni(c.before, c.edits), c.after) << c.name;
}

// Where a key is found, only what follows the first = is replaced, so its spelling and the blanks
// before the = survive. Where it is not found, a line is appended using the file's own line
// ending, ahead of a Ctrl-Z, since text behind that mark is not searched. In the column case 131
// blanks, a tab and R put the = in column 134, past the limit of 132, so R counts as missing.
// Tests are named by index because GoogleTest allows only letters, digits and underscores there;
// the descriptive name appears in the failure message.
INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteIniTest,
    ::testing::Values(
        Case{"value replaced, comments and unknown lines kept",
             "; TIDYLIST settings\r\nD=C:\\UP\r\nFOO = bar  \r\n\r\nE=C:\\NEW.DIR\r\n",
             {{"D", "C:\\BBS\\UPLOAD"}},
             "; TIDYLIST settings\r\nD=C:\\BBS\\UPLOAD\r\nFOO = bar  \r\n\r\nE=C:\\NEW.DIR\r\n"},
        Case{"only the first line of a repeated key",
             "ISO=9\r\nISO=N\r\n",
             {{"ISO", "N"}},
             "ISO=N\r\nISO=N\r\n"},
        Case{"key matched in any case, with blanks or a tab before the =",
             "diz =y\r\nlimit\t=5\r\n",
             {{"DIZ", "N"}, {"LIMIT", "12"}},
             "diz =N\r\nlimit\t=12\r\n"},
        Case{"an indented key is not the key: a line is appended",
             " DIZ=Y\r\n",
             {{"DIZ", "N"}},
             " DIZ=Y\r\nDIZ=N\r\n"},
        Case{"missing key appended with the file's LF endings",
             "D=C:\\UP\nE=X.DIR\n",
             {{"S", "Y"}},
             "D=C:\\UP\nE=X.DIR\nS=Y\n"},
        Case{"last line without an ending gets one first",
             "D=C:\\UP",
             {{"S", "Y"}},
             "D=C:\\UP\r\nS=Y\r\n"},
        Case{"last line ended by a CR alone gets only the LF",
             "D=C:\\UP\r\x1A",
             {{"D", "C:\\FILES"}, {"S", "Y"}},
             "D=C:\\FILES\r\nS=Y\r\n\x1A"},
        Case{"empty file", "", {{"I", "C:\\*.DIR"}}, "I=C:\\*.DIR\r\n"},
        Case{"value with = and trailing text after the first =",
             "MSG=A=B   \r\n",
             {{"MSG", "C=D"}},
             "MSG=C=D\r\n"},
        Case{"Ctrl-Z ends the text: additions go before it",
             "D=X\r\n\x1A"
             "E=Y\r\n",
             {{"E", "Z"}},
             "D=X\r\nE=Z\r\n\x1A"
             "E=Y\r\n"},
        Case{"an = beyond column 132 is no key line",
             std::string(131, ' ') + "\tR=Y\r\n",
             {{"R", "N"}},
             std::string(131, ' ') + "\tR=Y\r\nR=N\r\n"},
        Case{"emptied value keeps its line", "GONE=ad~cd\r\n", {{"GONE", ""}}, "GONE=\r\n"},
        Case{"no edits: byte for byte", "a\r\nb=c\n\r\n", {}, "a\r\nb=c\n\r\n"}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace tidylist
