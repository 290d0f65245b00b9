// The key codes that the screen runtime reports as the last key.
//
// 32 to 255 are the character itself (a PC code-page byte); the named keys
// below start at 256; Ctrl and Alt with a letter, and the function keys,
// are formed by the helpers at the end.
#ifndef TIDYLIST_SCREEN_KEY_CODES_H_
#define TIDYLIST_SCREEN_KEY_CODES_H_

namespace tidylist {

/// No key (nothing waiting, or the key code was cleared).
inline constexpr int kKeyNone = 0;

inline constexpr int kKeyEsc = 256;
inline constexpr int kKeyEnter = 257;
inline constexpr int kKeyBackspace = 258;
inline constexpr int kKeyTab = 259;
inline constexpr int kKeyGreyStar = 260;
inline constexpr int kKeyHome = 261;
inline constexpr int kKeyUp = 262;
inline constexpr int kKeyPgUp = 263;
inline constexpr int kKeyGreyMinus = 264;
inline constexpr int kKeyLeft = 265;
inline constexpr int kKeyRight = 266;
inline constexpr int kKeyGreyPlus = 267;
inline constexpr int kKeyEnd = 268;
inline constexpr int kKeyDown = 269;
inline constexpr int kKeyPgDn = 270;
inline constexpr int kKeyIns = 271;
inline constexpr int kKeyDel = 272;
inline constexpr int kKeyShiftEsc = 273;
inline constexpr int kKeyShiftEnter = 274;
inline constexpr int kKeyShiftBackspace = 275;
inline constexpr int kKeyShiftTab = 276;
inline constexpr int kKeyShiftGreyMinus = 277;
inline constexpr int kKeyShiftGreyPlus = 278;
inline constexpr int kKeyCtrlEsc = 279;
inline constexpr int kKeyCtrlEnter = 280;
inline constexpr int kKeyCtrlBackspace = 281;
inline constexpr int kKeyCtrlPrtSc = 282;
inline constexpr int kKeyCtrlHome = 283;
inline constexpr int kKeyCtrlPgUp = 284;
inline constexpr int kKeyCtrlLeft = 285;
inline constexpr int kKeyCtrlRight = 286;
inline constexpr int kKeyCtrlEnd = 287;
inline constexpr int kKeyCtrlPgDn = 288;
inline constexpr int kKeyShiftSpace = 289;
inline constexpr int kKeyCtrlSpace = 290;

/// Ctrl and a letter: 512 plus the capital letter's code (CtrlKey('B') is
/// 578). A lower-case letter gives the same code.
constexpr int CtrlKey(char letter) {
  return 512 + ((letter >= 'a' && letter <= 'z') ? letter - 'a' + 'A' : letter);
}
/// Alt and a letter or digit: 1024 plus the capital letter's or digit's code.
constexpr int AltKey(char key) {
  return 1024 + ((key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key);
}
/// F1 to F12 (n from 1 to 12), alone and with Ctrl, Alt or Shift.
constexpr int FunctionKey(int n) { return 2048 + n; }
constexpr int CtrlFunctionKey(int n) { return 2560 + n; }
constexpr int AltFunctionKey(int n) { return 3072 + n; }
constexpr int ShiftFunctionKey(int n) { return 3584 + n; }

inline constexpr int kKeyF1 = FunctionKey(1);
inline constexpr int kKeyCtrlB = CtrlKey('B');
inline constexpr int kKeyCtrlD = CtrlKey('D');
inline constexpr int kKeyCtrlS = CtrlKey('S');
inline constexpr int kKeyCtrlX = CtrlKey('X');

/// True for the codes that stand for a character typed (32 to 255).
constexpr bool IsCharacterKey(int code) { return code >= 32 && code <= 255; }

}  // namespace tidylist

#endif  // TIDYLIST_SCREEN_KEY_CODES_H_
