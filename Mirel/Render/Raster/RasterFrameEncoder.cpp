/*
 * Composites the samples of a frame and encodes the result, through giflib for GIF and through
 * Qt's image writers for the other formats. Both data and write take the mutex, check for
 * cancellation, call encode, and check again at the end. encode turns a missing result from the
 * compositor or a writer into one and the same exception. write finishes encoding before it
 * touches the file.
 */
#include "Mirel/Render/Raster/RasterFrameEncoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>
#include <cerrno>
#include <system_error>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Offline/RenderSceneOutputFailureMapper.h"
#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"
#include "Mirel/Render/Raster/GIFFrameWriter.h"
#include "Mirel/Render/Raster/OutputColorProfile.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;

// A file-system error of writing a frame keeps its own failure where the render failure mapper
// knows it (no room on the volume, no permission), so that a full disk is reported as such;
// anything else is the encoding failure.
[[noreturn]] void failWriting(int errorNumber, const std::filesystem::path& file) {
    // The mapper takes an exception pointer, so the errno value is wrapped in a std::system_error
    // first. An internalError code coming back counts as not recognised.
    const ProjectOperationFailure mapped =
        RenderSceneOutputFailureMapper::map(std::make_exception_ptr(
            std::system_error(errorNumber, std::generic_category(), "write " + file.string())));
    if (mapped.code != ProjectOperationFailure::Code::internalError) {
        throw mapped;
    }
    throw RasterFrameEncoder::encodingFailure();
}

// supports and encodeWithQt both use this name, so the format that is queried is the one that is
// written.
QByteArray qtFormatName(RasterFrameFormat format) {
    const std::string_view name = containerTypeName(format);
    return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
}

// The negated comparison also catches NaN, which becomes 0 and so does not reach lround.
double clampedQuality(double quality) {
    if (!(quality > 0.0)) {
        return 0.0;
    }
    return quality > 1.0 ? 1.0 : quality;
}

// The output profile as Qt reads it, parsed once per colour space.
const QColorSpace& qtColorSpace(FinalOutputColorSpace colorSpace) {
    static const auto parse = [](FinalOutputColorSpace space) {
        const std::string& profile = outputICCProfile(space);
        return QColorSpace::fromIccProfile(
            QByteArray(profile.data(), static_cast<qsizetype>(profile.size())));
    };
    // Both spaces are parsed on the first call, whichever one is asked for.
    static const QColorSpace sRGB = parse(FinalOutputColorSpace::sRGB);
    static const QColorSpace displayP3 = parse(FinalOutputColorSpace::displayP3);
    return colorSpace == FinalOutputColorSpace::displayP3 ? displayP3 : sRGB;
}

std::optional<std::vector<std::uint8_t>> encodeWithQt(RasterFrameImage& frame,
                                                      RasterFrameFormat format, double quality,
                                                      FinalOutputColorSpace colorSpace) {
    // The writers read the pixels in place (a writable buffer, so Qt need not copy it); the
    // frame outlives the image.
    QImage image(frame.rgba.data(), frame.width, frame.height, frame.width * 4,
                 QImage::Format_RGBA8888);
    if (format == RasterFrameFormat::jpeg) {
        // JPEG has no alpha. The conversion drops the alpha byte without blending, and the new
        // image owns its pixels instead of pointing into the frame.
        image = image.convertToFormat(QImage::Format_RGB888);
    }
    image.setColorSpace(qtColorSpace(colorSpace));
    // A profile that Qt could not parse fails the frame, rather than letting an image go out
    // without its colour space.
    if (!image.colorSpace().isValid()) {
        return std::nullopt;
    }

    // The buffer writes into `bytes`, which therefore has to be declared first and outlive it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormatName(format));
    switch (format) {
        case RasterFrameFormat::jpeg:
            // Qt takes an integer from 0 to 100: quality 0.85 becomes 85.
            writer.setQuality(static_cast<int>(std::lround(clampedQuality(quality) * 100.0)));
            writer.setOptimizedWrite(true);
            break;
        case RasterFrameFormat::png:
            // zlib level 4: about a fifth of the default level's time on rendered 4K frames, for
            // files about 15 % larger.
            writer.setQuality(50);
            break;
        case RasterFrameFormat::tiff:
            writer.setCompression(1);  // LZW: lossless, far smaller than raw strips
            break;
        // GIF does not come this way, as encode sends it to encodeGIFFrame.
        default:
            break;
    }
    if (!writer.write(image)) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

RasterFrameEncoder::RasterFrameEncoder(FinalOutputColorSpace colorSpace,
                                       RasterSampleAlpha sampleAlpha)
    : colorSpace_(colorSpace), sampleAlpha_(sampleAlpha) {}

bool RasterFrameEncoder::supports(RasterFrameFormat format) {
    // GIF is answered without asking Qt, because its encoding does not go through Qt.
    if (format == RasterFrameFormat::gif) {
        return true;
    }
    return QImageWriter::supportedImageFormats().contains(qtFormatName(format));
}

ProjectOperationFailure RasterFrameEncoder::encodingFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::internalError,
        RenderOutputDisplayTexts::text("workspace.export.frameEncodingFailure"), true, true,
        std::nullopt, RenderOutputDisplayTexts::text("workspace.export.retryAction"));
}

// Takes no lock itself; data and write already hold the mutex, which is not recursive.
std::vector<std::uint8_t> RasterFrameEncoder::encode(std::span<const engine::ImageData> samples,
                                                     RasterFrameFormat format,
                                                     double quality) const {
    std::optional<RasterFrameImage> frame =
        compositeRasterFrame(samples, sampleAlpha_, colorSpace_);
    // Covers an empty sample list, a malformed sample and differing sizes alike.
    if (!frame) {
        throw encodingFailure();
    }
    std::optional<std::vector<std::uint8_t>> bytes =
        format == RasterFrameFormat::gif ? encodeGIFFrame(*frame)
                                         : encodeWithQt(*frame, format, quality, colorSpace_);
    if (!bytes || bytes->empty()) {
        throw encodingFailure();
    }
    return std::move(*bytes);
}

std::vector<std::uint8_t> RasterFrameEncoder::data(std::span<const engine::ImageData> samples,
                                                   RasterFrameFormat format, double quality,
                                                   std::stop_token stop) {
    std::lock_guard lock(mutex_);
    // Checked after the lock is taken, so a stop requested while waiting for another call is
    // noticed before any work starts.
    support::throwIfCancelled(stop);
    std::vector<std::uint8_t> bytes = encode(samples, format, quality);
    support::throwIfCancelled(stop);
    return bytes;
}

void RasterFrameEncoder::write(std::span<const engine::ImageData> samples, RasterFrameFormat format,
                               double quality, const std::filesystem::path& file,
                               std::stop_token stop) {
    std::lock_guard lock(mutex_);
    support::throwIfCancelled(stop);
    // Encoding comes before the open, because O_TRUNC empties an existing file: a frame that
    // cannot be encoded leaves the old file as it was.
    const std::vector<std::uint8_t> bytes = encode(samples, format, quality);
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and the
    // process umask narrows the 0666 mode.
    support::FileDescriptor descriptor(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!descriptor) {
        failWriting(errno, file);
    }
    std::size_t written = 0;
    // A write may accept only part of the data. If 600 of 1000 bytes go out, the next call starts
    // at byte 600 and asks for 400.
    while (written < bytes.size()) {
        const ssize_t result =
            ::write(descriptor.get(), bytes.data() + written, bytes.size() - written);
        // An interrupted call wrote nothing, so it is repeated with the same range.
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0) {
            failWriting(errno, file);
        }
        // A zero result sets no errno to report and makes no progress, so repeating it could loop
        // forever.
        if (result == 0) {
            throw encodingFailure();
        }
        written += static_cast<std::size_t>(result);
    }
    // Some file systems report a failed write only on close, so the close result decides whether
    // the frame counts as written.
    if (const int closeError = descriptor.closeChecked(); closeError != 0) {
        failWriting(closeError, file);
    }
    // A stop that arrives during the write is reported only here, after the file has been written
    // in full and closed; the file stays in place.
    support::throwIfCancelled(stop);
}

}  // namespace mirel::render
