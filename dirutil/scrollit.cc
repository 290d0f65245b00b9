#include "dirutil/scrollit.h"

#include <cstdint>

#include "screen/form.h"
#include "screen/key_codes.h"

namespace tidylist {

void FormListArea::BarPosition(int bar_field, int* row, int* col) {
  const FieldBox box = form_.Position(bar_field);
  *row = box.row;
  *col = box.col;
}

void FormListArea::BlankArea(int row, int col, int rows, int cols) {
  form_.window().Blank(row, col, rows, cols);
}

void FormListArea::ScrollArea(int row, int col, int rows, int cols, int lines) {
  form_.window().Scroll(row, col, rows, cols, lines);
}

void SCROLLIT(PageRecord& page, int key, ListArea& area) {
  // Wide arithmetic: the record's fields are narrow and the table may be
  // empty, so differences can go below zero.
  const std::int64_t rows = page.rows;
  const std::int64_t entries = page.entries < 0 ? 0 : page.entries;
  std::int64_t top = page.top;
  std::int64_t row = page.row < 1 ? 1 : page.row;

  int bar_row = 0;
  int bar_col = 0;
  area.BarPosition(page.bar_field, &bar_row, &bar_col);
  const int origin_row = bar_row - static_cast<int>(page.row < 1 ? 0 : page.row - 1);
  const int origin_col = bar_col;

  std::int64_t old_top = top;
  bool forget_old_top = false;
  std::int64_t first = 1;
  std::int64_t last = rows;

  if (rows > entries) {
    // A short table: the rows below its last entry are blanked.
    last = entries;
    area.BlankArea(origin_row + static_cast<int>(entries), origin_col,
                   static_cast<int>(rows - entries), page.width);
    if (row > entries && entries > 0) row = entries;
  }

  switch (key) {
    case kKeyDown:
      if (top <= entries - last) {
        ++top;
        area.ScrollArea(origin_row, origin_col, static_cast<int>(rows), page.width, 1);
        first = rows;  // only the new bottom row
      }
      break;
    case kKeyPgDn:
      if (top == entries - last + 1) row = last;  // already the last page
      top += rows;
      break;
    case kKeyCtrlPgDn:
      top = entries - last + 1;
      row = last;
      break;
    case kKeyUp:
      if (top > 1) {
        --top;
        area.ScrollArea(origin_row, origin_col, static_cast<int>(rows), page.width, -1);
        last = 1;  // only the new top row
      }
      break;
    case kKeyPgUp:
      if (top == 1) row = 1;
      top -= rows;
      break;
    case kKeyCtrlPgUp:
      top = 1;
      row = 1;
      break;
    default:
      // Whatever the key did (a new reading of the table, for instance),
      // the whole page is drawn again.
      forget_old_top = true;
      break;
  }

  if (top > entries - rows + 1) top = entries - rows + 1;
  if (top < 1) top = 1;
  if (!forget_old_top && top == old_top) last = 0;
  if (row < 1) row = 1;  // an empty table still keeps the bar on row 1

  page.top = static_cast<std::int32_t>(top);
  page.row = static_cast<std::uint8_t>(row);
  page.first = static_cast<std::uint8_t>(first);
  page.last = static_cast<std::uint8_t>(last < 0 ? 0 : last);
  page.locate = 0;
}

}  // namespace tidylist
