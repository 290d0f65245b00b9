// A small screen for the end-to-end test: a text field and a menu on a real
// terminal, reporting the field and key code of every accept. Usage:
//   screen_demo [help-file [pid-file]]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "process/clock.h"
#include "screen/form.h"
#include "screen/screen.h"
#include "terminal/open_terminal.h"

using namespace tidylist;

int main(int argc, char** argv) {
  std::string why;
  std::unique_ptr<Terminal> terminal = OpenTerminal(&why, [] {
    RunProgramEndHooks();
    std::exit(1);
  });
  if (terminal == nullptr) {
    std::fprintf(stderr, "screen_demo: %s\n", why.c_str());
    return 2;
  }
  // Written before anything is drawn and closed at the end of the statement, so a test that sees
  // the screen can read the whole pid.
  if (argc > 2) std::ofstream(argv[2]) << getpid() << "\n";
  SystemClock clock;
  Screen screen(*terminal, clock);
  if (argc > 1) screen.SetHelpFiles({argv[1]});
  int last_key = 0;
  {
    Window main(screen, colour::kScreen, "DEMO");
    main.Fill(1, 1, 1, 80, colour::kBar);
    main.Write(1, 15, "Screen demo");
    main.Fill(25, 1, 1, 80, colour::kBar);
    main.Frame(3, 5, 12, 40, FrameStyle::kSingle, colour::kScreen, colour::kRaised);
    main.Write(22, 2, "Code page: \x82 \xb0\xb1\xb2 \xdb \x18\x19");
    screen.HideCursor();
    Form form(main);
    std::string text;
    // Fields are numbered as they are added: this one is 1, the text 2 and the menu 3, which the
    // tests match as FIELD 2 and FIELD 3.
    form.AddInvisible();
    form.AddText(5, 10, 20, 0x70, Bind(text), {.left_justify = true});
    const int menu = form.AddMenu(
        {{8, 10, "First item"}, {9, 10, "Second item"}, {10, 10, "Third item"}}, colour::kMenuItem);
    for (;;) {
      screen.ClearAlerts();
      screen.Alert(kKeyCtrlEsc, kKeyCtrlEnter);
      form.Accept();
      last_key = screen.LastKey();
      // On field 1 only Esc gets past this line, to be reported and then end the loop below.
      if (form.Field() == 1 && last_key != kKeyEsc) continue;  // passed through
      // Both report rows are blanked first; otherwise a shorter text, or a round without a menu
      // choice, would leave the old TEXT or CHOICE standing.
      main.Fill(20, 2, 2, 70, colour::kScreen);
      main.Write(20, 2,
                 "FIELD " + std::to_string(form.Field()) + " KEY " + std::to_string(last_key));
      main.Write(21, 2, "TEXT [" + std::string(TrimRight(text)) + "]");
      if (form.Field() == menu && form.MenuChoice(menu) != 0) {
        main.Write(20, 30, "CHOICE " + std::to_string(form.MenuChoice(menu)));
      }
      if (last_key == kKeyCtrlEsc) break;
      if (form.Field() == 1 && last_key == kKeyEsc) break;
    }
  }
  // The terminal has to go before the printf, so that the line lands on the restored screen, where
  // the test looks for it.
  terminal.reset();
  std::printf("DEMO END %d\n", last_key);
  return 0;
}
