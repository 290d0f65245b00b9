// INTERACTIVE: the main menu.
#include "menu/interactive.h"

#include <vector>

#include "screen/form.h"
#include "screen/key_codes.h"
#include "screen/screen.h"
#include "text/fixed_text.h"
#include "text/text.h"

namespace tidylist {

void INTERACTIVE(MenuServices& m) {
  Screen& screen = m.screen;
  Window window(screen, colour::kScreen, "MAIN");
  window.Fill(1, 1, 1, 80, colour::kBar);
  window.Write(1, 15, "Redirect Files and Their Descriptions Using Key Words", colour::kBar);
  window.Fill(25, 1, 1, 80, colour::kBar);
  window.Frame(6, 18, 11, 46, FrameStyle::kSingle, colour::kScreen, colour::kRaised);
  window.Write(8, 23, "Select Action:");
  window.Frame(20, 24, 4, 35, FrameStyle::kSingle, colour::kRaised, colour::kScreen);
  window.Write(21, 31, "TIDYLIST  version 2.0");
  window.HideCursor();

  // The browse and the form share the request code and the message line
  // for as long as the menu is open.
  KeywordScreens keyword_screens{screen, m.keywords, m.stop, kActionDone, {}, &m.dos};
  FixedText<32> choice_text;  // the menu field's variable, blank on opening
  choice_text.clear();

  Form form(window);
  const int kFirst = form.AddInvisible();
  form.AddInvisible();
  const int kMenu = form.AddMenu({{10, 25, "Re-direction Key Word Maintenance"},
                                  {12, 25, "Configuration File Maintenance"},
                                  {14, 25, "Interactive Processing"}},
                                 colour::kMenuItem);
  form.ShowAll();
  // The bottom bar tells what the last screen or run came back with.
  const auto note = [&window](std::string_view text) {
    window.Fill(25, 1, 1, 80, colour::kBar);
    window.WriteCentred(25, 2, 78, Fit(text, 78), colour::kBar);
  };

  for (;;) {
    screen.ClearAlerts();
    screen.Alert(kKeyCtrlEsc);
    screen.Alert(kKeyCtrlEnter);
    screen.Alert(kKeyCtrlB);
    const bool automatic = form.completing();
    // Only a key pressed in this accept may count as an alert.
    if (!automatic) screen.ClearLastKey();
    form.Accept();
    const int key = screen.LastKey();
    if (!automatic) {
      if (key == kKeyCtrlEsc) return;
      if (key == kKeyCtrlEnter) {  // as Enter on the highlighted item
        form.TakeAll();
        form.SelectAll();
        continue;
      }
      if (key == kKeyCtrlB) {
        if (m.batch) m.batch();
        note(m.batch_summary ? m.batch_summary() : "");
        continue;
      }
    }
    const int field = form.Field();
    if (field == kFirst && key == kKeyEsc) return;  // Esc on the menu
    if (field != kMenu) continue;
    switch (form.MenuChoice(kMenu)) {
      case 1:
        note("");
        KEYWORD_ACD(keyword_screens);
        break;
      case 2:
        note(CONFIG(m));
        break;
      case 3:
        note(INTERACT(m));
        break;
      default:
        break;
    }
    form.Select(kMenu);
  }
}

}  // namespace tidylist
