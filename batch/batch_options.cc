/*
 * Loads a run's options from its settings and the configuration, and builds the line that shows
 * them from those same loaded values. LoadRunOptions fills the options first and then appends
 * their texts in a fixed order, so the line needs no second reading of the configuration. The
 * other functions keep no state: each derives one text, a date, a path or a matching key, from its
 * argument.
 */
#include "batch/batch_options.h"

#include <cstdio>

#include "config/config.h"
#include "process/clock.h"
#include "text/text.h"

namespace tidylist {
namespace {

// A value shorter than the prefix compares unequal, because substr stops at its end. A blank
// FILTER therefore leaves the filter on, while a blank DATE or ISO leaves its option off.
bool StartsWith(std::string_view value, std::string_view prefix) {
  return value.substr(0, prefix.size()) == prefix;
}

}  // namespace

LoadedOptions LoadRunOptions(Config& config, const BatchSettings& settings, long keyword_records) {
  LoadedOptions loaded;
  RunOptions& o = loaded.options;
  o.limit = LimitValue(config.COMMAND("LIMIT"));
  o.diz_switch = settings.diz_switch;
  o.message_files = settings.message_files.view();
  o.spec_line = settings.spec_line.view();
  o.upload_dir = settings.upload_dir.view();
  o.check_pattern = settings.check_pattern.view();
  o.export_name = settings.export_name.view();
  o.smart = settings.smart_switch == 'Y';
  o.recheck = settings.recheck != 0;

  // COMMAND returns capitals, so "off", "Off" and "OFF" all read as OFF.
  o.filter = !StartsWith(config.COMMAND("FILTER"), "OFF");
  // GONE only matters to a filter that is on.
  if (o.filter) o.gone = config.COMMAND("GONE");
  const bool gone = !IsBlank(o.gone);
  o.skip_ext = StartsWith(config.COMMAND("SKIPEXT"), "Y");
  o.real_date = StartsWith(config.COMMAND("DATE"), "R");
  o.readme = config.COMMAND("README") == "YES";
  o.nodiz = config.COMMAND("NODIZ") == "YES";
  o.iso = StartsWith(config.COMMAND("ISO"), "9");
  o.test = config.COMMAND("TEST") == "YES";
  o.dupes = config.COMMAND("DUPES") == "YES";
  o.sdi = config.COMMAND("SDI") == "YES";
  o.hold_dir = TrimLeft(config.COMMAND("HOLD"));

  std::string& line = loaded.line;
  // Without key-word records Smart stays set in the options but is not shown.
  if (o.smart && keyword_records > 0) line += " Smart";
  if (!o.spec_line.blank()) line += " AddSpec";
  if (!o.message_files.blank()) line += " AddMsg";
  if (UpperChar(o.diz_switch) == 'Y') line += " AddDiz";
  if (o.filter) line += " Filter";
  if (o.filter && gone) line += " (Gone)";
  if (o.limit > 0) line += " Limit=" + std::to_string(o.limit);
  if (o.skip_ext) line += " SkipExt";
  if (o.real_date) line += " RealDate";
  if (o.readme) line += " ReadMe";
  if (o.recheck) line += " Recheck";
  if (o.nodiz) line += " NoDiz";
  if (o.iso) line += " ISO9660";
  if (o.test) line += " Test";
  if (o.dupes) line += " Dupes";
  if (o.sdi) line += " SDI";
  // The hold directory is loaded in any case, but shown only beside Test or Dupes.
  if (!o.hold_dir.blank() && (o.test || o.dupes)) line += " Hold";
  line += " ";
  line += settings.upload_dir.trimmed();
  line += " ";
  line += settings.check_pattern.trimmed();
  line += " ";
  line += settings.export_name.trimmed();
  return loaded;
}

ListingDate RunDate(const Clock& clock) {
  const CalendarDate next = NextDay(clock.Today());
  char text[16];
  // The remainders keep the year to two digits: the day after 12-31-1999 gives 01-01-00.
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", next.month % 100, next.day % 100,
                next.year % 100);
  return ListingDate(text);
}

std::string UploadPath(std::string_view upload_dir) {
  const std::string_view dir = TrimRight(upload_dir);
  if (dir.size() == 3) return std::string(dir);
  return std::string(dir) + "\\";
}

std::string PatternDirectory(std::string_view pattern) {
  const std::string_view p = TrimRight(pattern);
  const std::size_t last = p.rfind('\\');
  if (last == std::string_view::npos) return {};
  return std::string(p.substr(0, last + 1));
}

std::string SkipExtKey(std::string_view name) {
  // The cut to 8 comes before the search for a point, so ABCDEFGH.ARJ and ABCDEFGHI.LZH share the
  // key ABCDEFGH.
  std::string key = Upper(TrimLeft(name)).substr(0, 8);
  const std::size_t dot = key.find('.');
  if (dot != std::string::npos) key = (key.substr(0, dot + 1) + "ZIP").substr(0, 8);
  return std::string(TrimRight(key));
}

}  // namespace tidylist
