#pragma once

// drafts.json.bak: the drafts.json that a save replaces, kept only when it was a draft list.

#include <string>

#include "common/result.hpp"
#include "documents/atomic_write.hpp"
#include "recovery/drafts_file.hpp"

namespace penvale::recovery {

// Makes `backup` the file `current` was read from, byte for byte. The file is given the
// backup's name beside its own (a second link, then a rename over the old backup), so its bytes
// are not written again; where that cannot be done (no hard links on the file system, the file
// changed since it was read or cannot be flushed, a file that is not private to the user) the bytes
// read are written to the backup by atomic replacement instead. Either way the backup is
// replaced atomically, and a failure leaves it as it was and answers the failure of the atomic
// write. The old backup, when this drops its last name, goes to `replaced`. A `current` not
// read yet is read for the copy; a failure to read it is then the answer, and nothing is written.
Status keep_as_backup(const std::string& current_path, OpenedFile& current,
                      const std::string& backup, documents::ReleasedFile& replaced);

}  // namespace penvale::recovery
