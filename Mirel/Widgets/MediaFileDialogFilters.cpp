/*
 * Turns MIME type names into file dialog name filters through Qt's MIME database, with a combined
 * filter placed ahead of the single-type ones.
 */
#include "Mirel/Widgets/MediaFileDialogFilters.h"

#include <QMimeDatabase>

#include "Mirel/Widgets/Localization.h"

namespace mirel::widgets {

QStringList mediaFileDialogNameFilters(const QStringList& mimeTypes) {
    const QMimeDatabase database;
    QStringList patterns;
    QStringList filters;
    for (const QString& name : mimeTypes) {
        const QMimeType type = database.mimeTypeForName(name);
        if (!type.isValid() || type.globPatterns().isEmpty())
            continue;
        // Several types can share a glob pattern, so the combined list takes each pattern once.
        for (const QString& pattern : type.globPatterns())
            if (!patterns.contains(pattern))
                patterns << pattern;
        filters << type.filterString();
    }
    filters.prepend(
        localized("common.media.allSupported", {{"patterns", patterns.join(QLatin1Char(' '))}}));
    return filters;
}

}  // namespace mirel::widgets
