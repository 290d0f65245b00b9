// The scans at the start of a run: the check listings that match the
// pattern of key I, and the uploads waiting in the upload directory.
#ifndef TIDYLIST_BATCH_DIRECTORY_SCAN_H_
#define TIDYLIST_BATCH_DIRECTORY_SCAN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/upload_queue.h"
#include "run/run_context.h"

namespace tidylist {

class DosFs;

/// A DOS packed date (day bits 0-4, month 5-8, year-1980 9-15) as MM-DD-YY.
ListingDate DosDateText(std::uint16_t date);

/// False for names that are not uploads: those ending in "$$$" or "RUN"
/// (files being written by the board, such as NEWFILES.$$$ or SETUP.RUN).
bool IsUploadName(std::string_view name);

/// LISTING_QUEUE: the DOS paths of the files (not directories) matching
/// `pattern`, each as the pattern's directory part followed by the name,
/// in ascending order. A relative pattern is searched in the current
/// directory. Empty when nothing matches.
std::vector<std::string> ScanCheckListings(DosFs& dos, std::string_view pattern);

/// Fills `queue` with the files in `upload_path` (which ends in "\"): name
/// upper-cased, size, file date; directories, non-upload names and the
/// files reserved for the run are left out. Hidden and system files are
/// uploads too. With `twins`, the names that stand for more than one host
/// file (differing only in letter case) are added there: of each, the one
/// file that the run reaches under that name is the upload.
void ScanUploads(DosFs& dos, std::string_view upload_path, UploadQueue& queue,
                 std::vector<std::string>* twins = nullptr);

/// Reserves the program's own files for the run (DosFs::ReserveFile), so
/// that wherever they sit (the upload directory may be the start
/// directory) no run lists, moves, replaces or deletes them: the
/// configuration file, its backup (extension BAK), the key-word database
/// and the run lock in the upload directory, which must be current. The
/// database's journal files (-wal, -shm) have no DOS names and are never
/// reached at all.
void ReserveProgramFiles(RunContext& ctx);

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_DIRECTORY_SCAN_H_
