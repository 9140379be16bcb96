/*
 * Turns export figures, enum values and file paths into display text; the functions share no state
 * and can be called in any order. Fractional values go through one rounding and trimming helper,
 * which follows the default QLocale. Timecodes and ungrouped pixel sizes bypass the locale, so
 * their digits and decimal point stay the same everywhere.
 */
#include "Mirel/Workspace/Export/WorkspaceExportFormatting.h"

#include <QDir>
#include <QLocale>
#include <cmath>

#include "Mirel/Widgets/Localization.h"

namespace mirel::workspace::WorkspaceExportFormatting {

namespace {

// Rounds to at most `maximumDigits` places, then drops the zeros that carry no value: with 2
// digits, 29.97 stays "29.97", 12.5 becomes "12.5" and 24 becomes "24".
QString trimmedDecimal(double value, int maximumDigits) {
    const double scale = std::pow(10.0, maximumDigits);
    const double rounded = std::round(value * scale) / scale;
    QString text = QLocale().toString(rounded, 'f', maximumDigits);
    const QString decimal = QLocale().decimalPoint();
    // Only zeros after a decimal point may go; without this check 120 at 0 digits would shrink to
    // "12".
    if (maximumDigits > 0 && text.contains(decimal)) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(decimal)) {
            text.chop(decimal.size());
        }
    }
    return text;
}

}  // namespace

// Units are decimal, with steps of 1000, and the sign is ignored when choosing one: 1,234,567
// bytes give 1.2 MB.
QString byteCount(std::int64_t bytes, bool allowsGigabytes) {
    const double value = static_cast<double>(bytes);
    if (std::llabs(bytes) < 1000) {
        return widgets::localized("workspace.export.byteCount",
                                  {{"count", QLocale().toString(static_cast<qlonglong>(bytes))}});
    }
    if (std::abs(value) < 1e6) {
        return QStringLiteral("%1 KB").arg(trimmedDecimal(value / 1e3, 0));
    }
    // Without gigabytes, megabytes have no upper limit, so 2.5e9 bytes read as 2500 MB, grouped as
    // the locale does, instead of 2.5 GB.
    if (std::abs(value) < 1e9 || !allowsGigabytes) {
        return QStringLiteral("%1 MB").arg(trimmedDecimal(value / 1e6, 1));
    }
    return QStringLiteral("%1 GB").arg(trimmedDecimal(value / 1e9, 2));
}

QString groupedInteger(std::int64_t value) {
    return QLocale().toString(static_cast<qlonglong>(value));
}

QString pixelSize(std::int64_t width, std::int64_t height, bool grouped) {
    const QString w = grouped ? groupedInteger(width) : QString::number(width);
    const QString h = grouped ? groupedInteger(height) : QString::number(height);
    return QStringLiteral("%1 \u00D7 %2").arg(w, h);
}

QString frameRate(double framesPerSecond) {
    return trimmedDecimal(framesPerSecond, 2);
}

// Minutes are neither padded nor carried into hours: 75.5 gives "1:15.50" and 3600 gives
// "60:00.00". NaN and infinities show as zero.
QString preciseTimecode(double seconds) {
    if (!std::isfinite(seconds)) {
        seconds = 0;
    }
    const double minutes = std::trunc(seconds / 60);
    const double remainder = seconds - minutes * 60;
    return QStringLiteral("%1:%2")
        .arg(static_cast<qlonglong>(minutes))
        .arg(remainder, 5, 'f', 2, QLatin1Char('0'));
}

QString formatName(render::RenderStillImageFormat format) {
    return QString::fromLatin1(render::toString(format).data(),
                               static_cast<int>(render::toString(format).size()))
        .toUpper();
}

QString formatName(render::RenderImageSequenceFormat format) {
    return QString::fromLatin1(render::toString(format).data(),
                               static_cast<int>(render::toString(format).size()))
        .toUpper();
}

QString containerName(render::RenderMovieContainer container) {
    return container == render::RenderMovieContainer::mp4 ? QStringLiteral("MP4")
                                                          : QStringLiteral("MOV");
}

QString codecName(render::RenderMovieCodec codec) {
    switch (codec) {
        case render::RenderMovieCodec::h264:
            return QStringLiteral("H264");
        case render::RenderMovieCodec::hevc:
            return QStringLiteral("HEVC");
        case render::RenderMovieCodec::proRes4444:
            return QStringLiteral("Apple ProRes4444");
    }
    // Reached only by a value outside the listed enumerators.
    return QStringLiteral("H264");
}

QString abbreviatedFolder(const std::filesystem::path& file) {
    const QString folder = QString::fromStdString(file.parent_path().string());
    const QString home = QDir::homePath();
    if (folder == home) {
        return QStringLiteral("~");
    }
    // The added slash keeps a sibling such as /home/me2 from matching the home /home/me.
    if (folder.startsWith(home + QLatin1Char('/'))) {
        return QStringLiteral("~") + folder.mid(home.size());
    }
    return folder;
}

}  // namespace mirel::workspace::WorkspaceExportFormatting
