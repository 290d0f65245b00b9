#include "keywords/interactive.h"
namespace tidylist {
void CONFIG(MenuServices&) {}
}  // namespace tidylist
