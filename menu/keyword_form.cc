// UPD_KEYWORD: the window in which one key-word record is added, changed
// or deleted.
#include <string>

#include "keywords/keyword_destinations.h"
#include "menu/keyword_screens.h"
#include "screen/form.h"
#include "screen/key_codes.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr Attribute kCyan = 0x30;         // black on cyan
constexpr Attribute kCyanLabel = 0x3F;    // white on cyan
constexpr Attribute kCyanMessage = 0x38;  // dark grey on cyan

// The number typed into a priority field (its digits; no digits is 0).
unsigned TypedNumber(std::string_view text) {
  unsigned value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

// A three-column, right-aligned priority for the delete view.
FieldVariable PriorityDisplay(std::uint8_t& priority) {
  return {[&priority] {
            std::string digits = std::to_string(priority);
            return std::string(3 - digits.size(), ' ') + digits;
          },
          [](std::string_view) {}};
}

std::string_view ActionMessage(std::uint16_t action) {
  switch (action) {
    case kActionAdd:
      return "Record will be Added";
    case kActionChange:
      return "Record will be Changed";
    case kActionDelete:
      return "Press Enter to Delete";
    default:
      return "";
  }
}

std::string_view ActionFailure(std::uint16_t action) {
  switch (action) {
    case kActionAdd:
      return "Adding to SMART";
    case kActionChange:
      return "Changing SMART";
    default:
      return "Deleting from SMART";
  }
}

}  // namespace

void UPD_KEYWORD(KeywordScreens& s) {
  Screen& screen = s.screen;
  KeywordTable& table = s.table;
  SMA& record = table.record();
  const bool deleting = s.ACTION == kActionDelete;

  Window window(screen, 5, 8, 15, 66, kCyan, "KEYWORD");
  window.Frame(FrameStyle::kSingle, kCyanLabel, kCyan);
  window.Write(2, 21, "Update Re-direction Key Words", kCyan);
  window.Write(5, 15, "Priority Level:", kCyanLabel);
  window.Write(6, 15, "Word One:", kCyanLabel);
  window.Write(7, 15, "Word Two (Optional):", kCyanLabel);
  window.Write(9, 11, "If word(s) are found in the description, move", kCyanLabel);
  window.Write(10, 11, "the description to what listing? ", kCyanLabel);
  window.Write(12, 11, "...and move the actual file to what directory?", kCyanLabel);
  window.HideCursor();

  Form form(window);
  const int kBefore = form.AddInvisible();
  int priority_field = 0;
  int word_two_field = 0;
  if (!deleting) {
    priority_field = form.AddNumber(5, 37, 3, kCyan, Bind(record.PRIORITY), {.insert = true});
    const EntryOptions text{.left_justify = true};
    form.AddText(6, 37, 15, kCyan, Bind(record.WORD_ONE), text);
    word_two_field = form.AddText(7, 37, 15, kCyan, Bind(record.WORD_TWO), text);
    form.AddText(11, 15, 40, kCyan, Bind(record.DEST_LISTING), text);
    form.AddText(13, 15, 40, kCyan, Bind(record.DEST_DIRECTO), text);
  } else {
    // A record about to be deleted is only shown: the focus can never rest
    // on its values, so Esc on the confirmation leaves the form.
    window.Paint(5, 37, 3, 15, kCyan);
    window.Paint(11, 15, 1, 40, kCyan);
    window.Paint(13, 15, 1, 40, kCyan);
    priority_field = form.AddDisplay(5, 37, 3, PriorityDisplay(record.PRIORITY));
    form.AddDisplay(6, 37, 15, Bind(record.WORD_ONE));
    form.AddDisplay(7, 37, 15, Bind(record.WORD_TWO));
    form.AddDisplay(11, 15, 40, Bind(record.DEST_LISTING));
    form.AddDisplay(13, 15, 40, Bind(record.DEST_DIRECTO));
  }
  const int kPerform = form.AddInvisible();
  const int kConfirm = form.AddPause(13, 55, "", kCyan);
  form.ShowAll();
  // The directories named at the last warning: the same again saves.
  std::string warned_for;

  for (;;) {
    const bool automatic = form.completing();
    if (!automatic) {
      s.MESSAGE = Centre(TrimLeft(s.MESSAGE.trimmed()), FixedText<30>::size());
      window.Write(3, 21, s.MESSAGE.view(), kCyanMessage);
    }
    screen.ClearAlerts();
    screen.Alert(kKeyCtrlEnter);
    screen.Alert(kKeyCtrlEsc);
    // A key code left over from an earlier turn must not read as an alert.
    if (!automatic) screen.ClearLastKey();
    form.Accept();
    const int key = screen.LastKey();
    const bool alert = !automatic && (key == kKeyCtrlEsc || key == kKeyCtrlEnter);

    if (alert && key == kKeyCtrlEsc) return;
    s.MESSAGE = ActionMessage(s.ACTION);
    if (alert) {  // Ctrl-Enter: complete the form from the current field
      form.TakeAll();
      form.SelectAll();
      continue;
    }

    const int field = form.Field();
    if (field == kBefore) {
      if (key == kKeyEsc) return;
      if (deleting) form.Select(kConfirm);
    } else if (field == priority_field && !deleting &&
               TypedNumber(form.FieldText(priority_field)) > 255) {
      // The record holds 0 to 255: a larger number is not taken as 255.
      s.MESSAGE = "PRIORITY IS 0 TO 255";
      form.Select(priority_field);
      screen.Beep();
    } else if (field == word_two_field && word_two_field != 0) {
      if (table.IsDuplicate()) {
        s.MESSAGE = "CREATES DUPLICATE ENTRY";
        form.Select(word_two_field);
        screen.Beep();
      }
    } else if (field == kPerform) {
      if (form.completing()) form.SelectCurrent();
      if (!deleting && s.dos != nullptr) {
        // A directory that is not there may be made later, but until then
        // every upload the record matches stays where it is: the operator
        // is told, and saves by asking again.
        std::string missing;
        for (const MissingDestination& m : MissingDestinations(*s.dos, record)) {
          missing += (missing.empty() ? "" : ", ") + m.directory;
        }
        window.Fill(14, 2, 1, 64, kCyan);
        if (!missing.empty() && missing != warned_for) {
          warned_for = missing;
          window.Write(14, 3, Fit("Not there yet: " + missing, 62), kCyanLabel);
          s.MESSAGE = "ENTER AGAIN TO SAVE ANYWAY";
          form.Select(kPerform - 1);
          screen.Beep();
          continue;
        }
      }
      switch (s.ACTION) {
        case kActionAdd:
          table.ADD();
          break;
        case kActionChange:
          table.PUT();
          break;
        default:
          table.DELETE();
          break;
      }
      const int code = table.errors().ERRORCODE();
      if (code == err::kDuplicateKey) {
        s.MESSAGE = ErrorText(code);
        form.Select(priority_field);
        continue;
      }
      if (!IsBlank(ErrorText(code))) {
        const std::string text =
            "Error: " + std::string(ErrorText(code)) + " " + std::string(ActionFailure(s.ACTION));
        s.stop.Show(std::string_view(text).substr(0, 32));
      }
      s.ACTION = kActionDone;
      return;
    } else if (field == kConfirm) {
      if (key == kKeyEnter) {
        form.Select(kPerform);
      } else {
        screen.Beep();
        form.Select(kConfirm);
      }
    }
  }
}

}  // namespace tidylist
