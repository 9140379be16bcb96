#pragma once

#include <QString>

#include "Mirel/Repository/Creation/PendingImportCopies.h"

namespace mirel::workspace {

// The sentence that tells the person why the import gave up copying a media file in.
QString givenUpCopyText(repository::PendingImportCopies::Reason reason);

}  // namespace mirel::workspace
