#include "keywords/interactive.h"
namespace tidylist {
void INTERACT(MenuServices&) {}
}  // namespace tidylist
