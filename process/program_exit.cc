#include "process/program_exit.h"

#include <utility>
#include <vector>

namespace tidylist {
namespace {

struct Hook {
  int id;
  std::function<void()> run;
};

// Process-wide by nature: exit hooks belong to the process, not to a run.
std::vector<Hook>& Hooks() {
  static std::vector<Hook> hooks;
  return hooks;
}

}  // namespace

int AddProgramEndHook(std::function<void()> hook) {
  static int next_id = 1;
  Hooks().push_back({next_id, std::move(hook)});
  return next_id++;
}

void RemoveProgramEndHook(int id) {
  auto& hooks = Hooks();
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if (it->id == id) {
      hooks.erase(it);
      return;
    }
  }
}

void RunProgramEndHooks() {
  auto hooks = std::move(Hooks());
  Hooks().clear();
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) it->run();
}

}  // namespace tidylist
