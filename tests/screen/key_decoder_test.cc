/*
 * Feeds terminal byte sequences to KeyDecoder and checks the key codes that come out. Bytes go in
 * through Feed together with a time in milliseconds, Tick moves the time on without bytes, and
 * TakeKey hands out the decoded keys in order while HasKey tells whether one is waiting. The table
 * test gives each sequence a fresh decoder; the later tests check what one decoder carries from
 * call to call: an unfinished escape sequence, half a UTF-8 character, or several keys. The times
 * are plain numbers chosen by the tests, so nothing really waits.
 */
#include "screen/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/key_codes.h"

namespace tidylist {
namespace {

struct Case {
  // Only a label for failure messages: the decoder is not told which terminal sent the bytes, so
  // all rows must decode correctly under one set of rules.
  const char* terminal;
  // A std::string and not a C string, because the Ctrl-Space row consists of a NUL byte, which
  // would end a C string before it began.
  std::string bytes;
  // kKeyNone marks a sequence that must be swallowed without giving a key.
  int key;
};

// Sequences as the terminals send them (captured with "cat -v" and from
// their terminfo entries).
const Case kCases[] = {
    {"any", "a", 'a'},
    {"any", "Z", 'Z'},
    {"any", "\r", kKeyEnter},
    {"any", "\t", kKeyTab},
    {"any", "\x7f", kKeyBackspace},
    {"any", "\x08", kKeyBackspace},
    {"any", std::string(1, '\0'), kKeyCtrlSpace},
    {"any", "\x02", kKeyCtrlB},
    {"any", "\x04", kKeyCtrlD},
    {"any", "\x13", kKeyCtrlS},
    {"any", "\x18", kKeyCtrlX},
    {"any", "\x1b", kKeyEsc},
    {"any (UTF-8)", "\xc3\xa9", 0x82},      // é
    {"any (UTF-8)", "\xe2\x94\x80", 0xC4},  // ─
    {"any (Latin-1)", "\xe9", 0x82},
    {"xterm", "\x1b[A", kKeyUp},
    {"xterm", "\x1b[B", kKeyDown},
    {"xterm", "\x1b[C", kKeyRight},
    {"xterm", "\x1b[D", kKeyLeft},
    {"xterm app", "\x1bOA", kKeyUp},
    {"xterm app", "\x1bOD", kKeyLeft},
    {"xterm", "\x1b[H", kKeyHome},
    {"xterm", "\x1b[F", kKeyEnd},
    {"xterm app", "\x1bOH", kKeyHome},
    {"xterm app", "\x1bOF", kKeyEnd},
    {"xterm", "\x1b[2~", kKeyIns},
    {"xterm", "\x1b[3~", kKeyDel},
    {"xterm", "\x1b[5~", kKeyPgUp},
    {"xterm", "\x1b[6~", kKeyPgDn},
    {"xterm", "\x1b[5;5~", kKeyCtrlPgUp},
    {"xterm", "\x1b[6;5~", kKeyCtrlPgDn},
    {"xterm", "\x1b[1;5H", kKeyCtrlHome},
    {"xterm", "\x1b[1;5F", kKeyCtrlEnd},
    {"xterm", "\x1b[1;5C", kKeyCtrlRight},
    {"xterm", "\x1b[1;5D", kKeyCtrlLeft},
    {"xterm", "\x1b[1;5A", kKeyUp},  // Ctrl-Up has no code of its own
    {"xterm", "\x1b[Z", kKeyShiftTab},
    {"xterm", "\x1bOP", kKeyF1},
    {"xterm", "\x1bOS", FunctionKey(4)},
    {"xterm", "\x1b[15~", FunctionKey(5)},
    {"xterm", "\x1b[17~", FunctionKey(6)},
    {"xterm", "\x1b[21~", kKeyCtrlEnter},  // F10: the Ctrl-Enter alternative
    {"xterm", "\x1b[23~", FunctionKey(11)},
    {"xterm", "\x1b[24~", kKeyCtrlEsc},  // F12: the Ctrl-Esc alternative
    {"xterm", "\x1b[1;2P", ShiftFunctionKey(1)},
    {"xterm", "\x1b[1;5P", CtrlFunctionKey(1)},
    {"xterm", "\x1b[1;3P", AltFunctionKey(1)},
    {"xterm", "\x1b[15;2~", ShiftFunctionKey(5)},
    {"xterm", "\x1b[15;5~", CtrlFunctionKey(5)},
    {"xterm", "\x1b[24;5~", CtrlFunctionKey(12)},
    {"xterm", "\x1b[17;3~", AltFunctionKey(6)},
    {"xterm", "\x1b[27;5;13~", kKeyCtrlEnter},  // modifyOtherKeys
    {"xterm", "\x1b[27;5;27~", kKeyCtrlEsc},
    {"xterm", "\x1b[27;2;13~", kKeyShiftEnter},
    {"xterm", "\x1b[27;5;8~", kKeyCtrlBackspace},
    {"xterm", "\x1b[27;5;98~", kKeyCtrlB},
    {"xterm", "\x1b[27;3;120~", AltKey('X')},
    {"kitty/foot", "\x1b[13;5u", kKeyCtrlEnter},  // CSI u
    {"kitty/foot", "\x1b[27;5u", kKeyCtrlEsc},
    {"kitty/foot", "\x1b[27;2u", kKeyShiftEsc},
    {"kitty/foot", "\x1b[32;2u", kKeyShiftSpace},
    {"kitty/foot", "\x1b[127;5u", kKeyCtrlBackspace},
    {"xterm keypad", "\x1bOj", kKeyGreyStar},
    {"xterm keypad", "\x1bOm", kKeyGreyMinus},
    {"xterm keypad", "\x1bOk", kKeyGreyPlus},
    {"xterm keypad", "\x1bOM", kKeyEnter},
    {"xterm keypad", "\x1bOq", '1'},
    {"xterm", "\x1b[1;2j", kKeyNone},  // unknown final: dropped
    {"linux", "\x1b[[A", kKeyF1},
    {"linux", "\x1b[[E", FunctionKey(5)},
    {"linux", "\x1b[1~", kKeyHome},
    {"linux", "\x1b[4~", kKeyEnd},
    {"linux", "\x1b[25~", ShiftFunctionKey(3)},
    {"linux", "\x1b[34~", ShiftFunctionKey(10)},
    {"rxvt", "\x1b[7~", kKeyHome},
    {"rxvt", "\x1b[8~", kKeyEnd},
    {"rxvt", "\x1b[11~", kKeyF1},
    {"rxvt", "\x1b[5^", kKeyCtrlPgUp},
    {"rxvt", "\x1b[6^", kKeyCtrlPgDn},
    {"rxvt", "\x1b[7^", kKeyCtrlHome},
    {"rxvt", "\x1b[8^", kKeyCtrlEnd},
    {"rxvt", "\x1b[11^", CtrlFunctionKey(1)},
    {"rxvt", "\x1b[23$", ShiftFunctionKey(11)},
    {"rxvt", "\x1bOd", kKeyCtrlLeft},
    {"rxvt", "\x1bOc", kKeyCtrlRight},
    {"rxvt", "\x1b[a", kKeyUp},
    {"tmux", "\x1b[1~", kKeyHome},
    {"tmux", "\x1b[4~", kKeyEnd},
    {"tmux", "\x1b[1;5D", kKeyCtrlLeft},
    {"any (Alt)",
     "\x1b"
     "b",
     AltKey('B')},
    {"any (Alt)",
     "\x1b"
     "7",
     AltKey('7')},
    {"alternatives", "\x17", kKeyCtrlEnter},  // Ctrl-W
    {"alternatives", "\x11", kKeyCtrlEsc},    // Ctrl-Q
    {"alternatives", "\n", kKeyCtrlEnter},    // Ctrl-J
};

TEST(KeyDecoderTest, RealTerminalSequences) {
  for (const Case& c : kCases) {
    KeyDecoder decoder;
    decoder.Feed(c.bytes, 1000);
    // A lone Esc stays undecided until the timeout, so the time moves from 1000 to exactly
    // kEscTimeoutMs later; reaching the limit must be enough. Rows that are already complete are
    // not changed by this.
    decoder.Tick(1000 + KeyDecoder::kEscTimeoutMs);
    std::string shown;
    // Makes control bytes readable in a failure message: 27 becomes "^" and 27 + 64 = 91, "[", so
    // an Up sequence prints as "^[[A". The loop variable must be unsigned, or bytes from 0x80 up
    // could be negative and pass the test for control bytes.
    for (unsigned char b : c.bytes)
      shown += b < 32 ? "^" + std::string(1, static_cast<char>(b + 64))
                      : std::string(1, static_cast<char>(b));
    EXPECT_EQ(decoder.TakeKey(), c.key) << c.terminal << ": " << shown;
    // Each row stands for exactly one key. A sequence wrongly split into Esc and loose characters
    // would leave more keys waiting here.
    EXPECT_FALSE(decoder.HasKey()) << c.terminal << ": " << shown;
  }
}

TEST(KeyDecoderTest, ALoneEscWaitsForTheRestOfASequence) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 0);
  EXPECT_FALSE(decoder.HasKey());
  // The answer is the time still left, not the whole timeout: 40 ms after the Esc arrived, 40 ms
  // of it are used up.
  EXPECT_EQ(decoder.MillisecondsToDecide(40), KeyDecoder::kEscTimeoutMs - 40);
  decoder.Tick(40);
  EXPECT_FALSE(decoder.HasKey());
  decoder.Feed("[", 60);  // the sequence arrives in pieces
  decoder.Feed("6;5", 70);
  EXPECT_FALSE(decoder.HasKey());
  decoder.Feed("~", 80);
  EXPECT_EQ(decoder.TakeKey(), kKeyCtrlPgDn);
  // -1 means that nothing is undecided, so a caller has no timeout to wait for.
  EXPECT_EQ(decoder.MillisecondsToDecide(80), -1);
}

TEST(KeyDecoderTest, EscAloneAfterTheTimeout) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 0);
  decoder.Tick(KeyDecoder::kEscTimeoutMs);
  EXPECT_EQ(decoder.TakeKey(), kKeyEsc);
  // An Esc then, after the wait, an '[': two keys.
  decoder.Feed("\x1b[", 500);
  // The timeout breaks the unfinished sequence into its bytes, Esc first. The '[' is neither
  // dropped nor joined to the Esc as an Alt key, although Esc with "b" in one read gives Alt-B in
  // the table.
  decoder.Tick(500 + KeyDecoder::kEscTimeoutMs);
  EXPECT_EQ(decoder.TakeKey(), kKeyEsc);
  EXPECT_EQ(decoder.TakeKey(), '[');
}

TEST(KeyDecoderTest, SeveralKeysInOneRead) {
  KeyDecoder decoder;
  // One read holds two letters, Down, Enter, an Esc directly followed by the Up sequence, and the
  // first byte of a two-byte UTF-8 character. The second Esc byte settles the first as a key of
  // its own, so no Tick is needed.
  decoder.Feed("ab\x1b[B\r\x1b\x1b[A\xc3", 0);
  std::vector<int> keys;
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  EXPECT_EQ(keys, (std::vector<int>{'a', 'b', kKeyDown, kKeyEnter, kKeyEsc, kKeyUp}));
  // The byte 0xA9 is a character of its own in Latin-1, so getting 0x82 shows that 0xC3 was kept
  // from the Feed before and the two were joined.
  decoder.Feed("\xa9", 10);  // the rest of é
  EXPECT_EQ(decoder.TakeKey(), 0x82);
}

// Three kinds of damage end differently. A control byte inside a sequence gives the bytes so far
// back as single keys, then Ctrl-A and "x". A UTF-8 first byte without its continuation vanishes,
// but the "x" after it survives. A parameter too large for a 32-bit int is read up to its final
// "~" and dropped whole, so that none of its digits appear as typed text.
TEST(KeyDecoderTest, BrokenInputIsDroppedNotStuck) {
  struct Broken {
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"\x1b[12\x01x", {kKeyEsc, '[', '1', '2', CtrlKey('A'), 'x'}},
      {"\xc3x", {'x'}},
      {"\x1b[999999999999~y", {'y'}},
  };
  for (const Broken& c : cases) {
    KeyDecoder decoder;
    decoder.Feed(c.bytes, 0);
    decoder.Tick(KeyDecoder::kEscTimeoutMs);
    std::vector<int> keys;
    while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
    EXPECT_EQ(keys, c.keys);
  }
}

}  // namespace
}  // namespace tidylist
