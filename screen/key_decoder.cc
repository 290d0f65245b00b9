#include "screen/key_decoder.h"

#include <vector>

#include "screen/key_codes.h"
#include "text/code_page.h"

namespace tidylist {
namespace {

constexpr char kEsc = '\x1b';

// Modifier bits as the terminals' parameter encodes them (value - 1).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

// The alternatives for the two keys that few terminals can send.
int WithAlternatives(int key) {
  if (key == FunctionKey(10) || key == CtrlKey('W')) return kKeyCtrlEnter;
  if (key == FunctionKey(12) || key == CtrlKey('Q')) return kKeyCtrlEsc;
  return key;
}

int Upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// A named key with modifiers, as far as the key codes have a code for it;
// otherwise the key without them.
int Modified(int key, int mods) {
  const bool shift = mods & kShift, alt = mods & kAlt, ctrl = mods & kCtrl;
  if (key >= FunctionKey(1) && key <= FunctionKey(12)) {
    const int n = key - FunctionKey(0);
    if (ctrl) return CtrlFunctionKey(n);
    if (alt) return AltFunctionKey(n);
    if (shift) return ShiftFunctionKey(n);
    return key;
  }
  if (ctrl) {
    switch (key) {
      case kKeyHome:
        return kKeyCtrlHome;
      case kKeyEnd:
        return kKeyCtrlEnd;
      case kKeyPgUp:
        return kKeyCtrlPgUp;
      case kKeyPgDn:
        return kKeyCtrlPgDn;
      case kKeyLeft:
        return kKeyCtrlLeft;
      case kKeyRight:
        return kKeyCtrlRight;
      case kKeyEnter:
        return kKeyCtrlEnter;
      case kKeyEsc:
        return kKeyCtrlEsc;
      case kKeyBackspace:
        return kKeyCtrlBackspace;
      case ' ':
        return kKeyCtrlSpace;
      default:
        break;
    }
    if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z')) {
      return CtrlKey(static_cast<char>(key));
    }
  }
  if (alt) {
    if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9')) {
      return AltKey(static_cast<char>(key));
    }
  }
  if (shift) {
    switch (key) {
      case kKeyTab:
        return kKeyShiftTab;
      case kKeyEnter:
        return kKeyShiftEnter;
      case kKeyEsc:
        return kKeyShiftEsc;
      case kKeyBackspace:
        return kKeyShiftBackspace;
      case kKeyGreyMinus:
        return kKeyShiftGreyMinus;
      case kKeyGreyPlus:
        return kKeyShiftGreyPlus;
      case ' ':
        return kKeyShiftSpace;
      default:
        break;
    }
  }
  return key;
}

// A character code as the CSI-u and modifyOtherKeys forms carry it.
int CodepointKey(int cp) {
  switch (cp) {
    case 9:
      return kKeyTab;
    case 13:
      return kKeyEnter;
    case 27:
      return kKeyEsc;
    case 8:
    case 127:
      return kKeyBackspace;
    default:
      break;
  }
  if (cp >= 32 && cp < 127) return cp;
  const int b = UnicodeToCp437(static_cast<char32_t>(cp));
  return b >= 128 ? b : kKeyNone;
}

// The key of a "~" sequence's first parameter.
int TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kKeyHome;
    case 2:
      return kKeyIns;
    case 3:
      return kKeyDel;
    case 4:
    case 8:
      return kKeyEnd;
    case 5:
      return kKeyPgUp;
    case 6:
      return kKeyPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11);
    case 23:
    case 24:
      return FunctionKey(n - 12);
    // rxvt and the Linux console send Shift-F3 to Shift-F10 as these.
    case 25:
    case 26:
      return ShiftFunctionKey(n - 22);
    case 28:
    case 29:
      return ShiftFunctionKey(n - 23);
    case 31:
    case 32:
    case 33:
    case 34:
      return ShiftFunctionKey(n - 24);
    default:
      return kKeyNone;
  }
}

// The key of a letter final byte (CSI or SS3).
int LetterKey(char final) {
  switch (final) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    case 'H':
      return kKeyHome;
    case 'F':
      return kKeyEnd;
    case 'E':
      return kKeyNone;  // keypad 5
    case 'P':
      return FunctionKey(1);
    case 'Q':
      return FunctionKey(2);
    case 'R':
      return FunctionKey(3);
    case 'S':
      return FunctionKey(4);
    case 'Z':
      return kKeyShiftTab;
    default:
      return kKeyNone;
  }
}

// The keypad in application mode (SS3 forms).
int KeypadKey(char final) {
  switch (final) {
    case 'j':
      return kKeyGreyStar;
    case 'k':
      return kKeyGreyPlus;
    case 'm':
      return kKeyGreyMinus;
    case 'M':
      return kKeyEnter;
    case 'o':
      return '/';
    case 'n':
      return '.';
    case 'l':
      return ',';
    default:
      if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
      return kKeyNone;
  }
}

std::vector<int> Params(std::string_view text) {
  std::vector<int> params;
  int value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 1000000) value = 1000000;
    } else if (c == ';' || c == ':') {
      params.push_back(value);
      value = -1;
    }
  }
  params.push_back(value);
  return params;
}

int Mods(const std::vector<int>& params, std::size_t i) {
  if (i >= params.size() || params[i] < 2) return 0;
  return (params[i] - 1) & 7;
}

int CsiKey(std::string_view params_text, char final) {
  const std::vector<int> p = Params(params_text);
  const int first = p[0];
  switch (final) {
    case '~': {
      if (first == 27 && p.size() >= 3) {  // modifyOtherKeys
        return Modified(CodepointKey(p[2]), Mods(p, 1));
      }
      return Modified(TildeKey(first), Mods(p, 1));
    }
    // rxvt: "^" Ctrl, "$" Shift, "@" Ctrl-Shift.
    case '^':
      return Modified(TildeKey(first), kCtrl);
    case '$':
      return Modified(TildeKey(first), kShift);
    case '@':
      return Modified(TildeKey(first), kCtrl | kShift);
    case 'u':
      return Modified(CodepointKey(first), Mods(p, 1));
    // rxvt's shifted arrows.
    case 'a':
      return kKeyUp;
    case 'b':
      return kKeyDown;
    case 'c':
      return kKeyRight;
    case 'd':
      return kKeyLeft;
    default: {
      const int key = LetterKey(final);
      if (key == kKeyNone) return kKeyNone;
      return Modified(key, Mods(p, 1));
    }
  }
}

// Length of a complete UTF-8 sequence starting with `lead`, 0 if invalid.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

int ControlKey(unsigned char b) {
  switch (b) {
    case 0:
      return kKeyCtrlSpace;
    case 8:
    case 127:
      return kKeyBackspace;
    case 9:
      return kKeyTab;
    case 10:
      return kKeyCtrlEnter;  // Ctrl-J: what many terminals send for Ctrl-Enter
    case 13:
      return kKeyEnter;
    case 27:
      return kKeyEsc;
    default:
      if (b >= 1 && b <= 26) return WithAlternatives(CtrlKey(static_cast<char>('A' + b - 1)));
      return kKeyNone;  // Ctrl-\ ] ^ _: no code
  }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::int64_t now_ms) {
  if (pending_.empty()) pending_since_ = now_ms;
  pending_.append(bytes);
  // An unfinished part waits from when its first byte came; a further
  // byte of the same sequence does not restart the wait.
  Drain(false);
}

void KeyDecoder::Tick(std::int64_t now_ms) {
  if (!pending_.empty() && now_ms - pending_since_ >= kEscTimeoutMs) Drain(true);
}

int KeyDecoder::MillisecondsToDecide(std::int64_t now_ms) const {
  if (pending_.empty()) return -1;
  const std::int64_t left = pending_since_ + kEscTimeoutMs - now_ms;
  return left < 0 ? 0 : static_cast<int>(left);
}

int KeyDecoder::TakeKey() {
  if (keys_.empty()) return kKeyNone;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Drain(bool final) {
  while (!pending_.empty()) {
    const std::size_t used = DecodeOne(final);
    if (used == 0) return;  // wait for more bytes (only when not final)
    pending_.erase(0, used);
  }
}

std::size_t KeyDecoder::DecodeOne(bool final) {
  const std::string_view buf = pending_;
  const auto b0 = static_cast<unsigned char>(buf[0]);
  auto emit = [this](int key) {
    if (key != kKeyNone) keys_.push_back(key);
  };

  if (b0 == static_cast<unsigned char>(kEsc)) {
    if (buf.size() == 1) {
      if (!final) return 0;
      emit(kKeyEsc);
      return 1;
    }
    const char b1 = buf[1];
    if (b1 == '[' || b1 == 'O') {
      // Linux console F1-F5: ESC [ [ A..E.
      if (b1 == '[' && buf.size() >= 3 && buf[2] == '[') {
        if (buf.size() < 4) {
          if (!final) return 0;
          emit(kKeyEsc);
          return 1;
        }
        const char c = buf[3];
        if (c >= 'A' && c <= 'E') emit(FunctionKey(c - 'A' + 1));
        return 4;
      }
      std::size_t i = 2;
      // Parameter bytes; rxvt ends its Shift sequences with "$", which is
      // taken as the final byte here.
      while (i < buf.size() && buf[i] != '$' && static_cast<unsigned char>(buf[i]) >= 0x20 &&
             static_cast<unsigned char>(buf[i]) <= 0x3F) {
        ++i;
      }
      if (i >= buf.size()) {
        if (!final) return 0;
        emit(kKeyEsc);  // an Esc, then the rest as typed
        return 1;
      }
      const auto fb = static_cast<unsigned char>(buf[i]);
      if ((fb < 0x40 || fb > 0x7E) && fb != '$') {
        // Not a sequence after all: the Esc alone, the rest decoded anew.
        emit(kKeyEsc);
        return 1;
      }
      const std::string_view params = buf.substr(2, i - 2);
      const char final_byte = static_cast<char>(fb);
      int key = kKeyNone;
      if (b1 == 'O') {
        key = KeypadKey(final_byte);
        if (key == kKeyNone) {
          // SS3 letters; old xterm put the modifier digit first (ESC O 5 P).
          const std::vector<int> p = Params(params);
          const int mods = (p[0] >= 2) ? (p[0] - 1) & 7 : 0;
          // rxvt: ESC O a..d are the Ctrl arrows.
          if (final_byte == 'c')
            key = kKeyCtrlRight;
          else if (final_byte == 'd')
            key = kKeyCtrlLeft;
          else if (final_byte == 'a')
            key = kKeyUp;
          else if (final_byte == 'b')
            key = kKeyDown;
          else
            key = Modified(LetterKey(final_byte), mods);
        }
      } else {
        key = CsiKey(params, final_byte);
      }
      emit(WithAlternatives(key));
      return i + 1;
    }
    if (b1 == kEsc) {
      emit(kKeyEsc);
      return 1;
    }
    // Alt and a key, sent as Esc before it.
    const auto c = static_cast<unsigned char>(b1);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      emit(AltKey(static_cast<char>(Upper(c))));
      return 2;
    }
    if (c == 13) {
      emit(kKeyEnter);  // Alt-Enter has no code of its own
      return 2;
    }
    emit(kKeyEsc);
    return 1;
  }

  if (b0 < 32 || b0 == 127) {
    emit(ControlKey(b0));
    return 1;
  }
  if (b0 < 128) {
    emit(b0);
    return 1;
  }
  // Not UTF-8 (a terminal sending Latin-1): the byte is taken as Latin-1.
  auto latin1 = [&] {
    const int b = UnicodeToCp437(b0);
    if (b >= 128) emit(b);
    return std::size_t{1};
  };
  const std::size_t length = Utf8Length(b0);
  if (length == 0) return latin1();
  for (std::size_t k = 1; k < length && k < buf.size(); ++k) {
    if ((static_cast<unsigned char>(buf[k]) & 0xC0) != 0x80) return latin1();
  }
  if (buf.size() < length) {
    if (!final) return 0;
    return latin1();
  }
  char32_t cp = b0 & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(buf[k]) & 0x3F);
  }
  const int b = UnicodeToCp437(cp);
  if (b >= 128) emit(b);
  return length;
}

int DecodeKey(std::string_view bytes) {
  KeyDecoder decoder;
  decoder.Feed(bytes, 0);
  decoder.Tick(KeyDecoder::kEscTimeoutMs);
  return decoder.TakeKey();
}

}  // namespace tidylist
