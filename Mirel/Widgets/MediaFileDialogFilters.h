#pragma once

#include <QStringList>

namespace mirel::widgets {

// The name filters of an Open dialog for media: "All supported media (…)" first, holding every
// pattern of `mimeTypes`, then one filter per type, so that every accepted file shows at once.
QStringList mediaFileDialogNameFilters(const QStringList& mimeTypes);

}  // namespace mirel::widgets
