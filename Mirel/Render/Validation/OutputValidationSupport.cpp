/*
 * Gives the output validators their shared steps: a wrapper that sorts errors, an opener for the
 * staged file and an image check. The opener hands on its descriptor, so the image check reads the
 * very file whose type and size were tested, even if the name is replaced meanwhile. Defects come
 * back as an empty descriptor or false, and the calling validator turns them into its own failure.
 */
#include "Mirel/Render/Validation/OutputValidationSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>

#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::OutputValidationSupport {

using scene::ProjectOperationFailure;

ProjectOperationFailure integrityFailure(std::string_view messageKey) {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   RenderOutputDisplayTexts::text(messageKey), true, true,
                                   std::nullopt,
                                   RenderOutputDisplayTexts::text("workspace.export.retryAction"));
}

void runValidation(const std::function<void()>& steps,
                   const std::function<ProjectOperationFailure()>& failure) {
    try {
        steps();
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (const support::OperationCancelled&) {
        throw support::OperationCancelled();
    } catch (...) {
        // Library and system errors, such as a failed allocation, reach the caller as a validation
        // failure too.
        throw failure();
    }
}

support::FileDescriptor openNonEmptyRegularFile(const std::filesystem::path& file,
                                                std::int64_t* size) {
    // O_NONBLOCK keeps a FIFO planted under the name from stalling the open.
    support::FileDescriptor descriptor(
        ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    // The descriptor is tested first because fstat needs an open one. On refusal `size` keeps its
    // old value.
    if (!descriptor || ::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size <= 0) {
        return {};
    }
    if (size != nullptr) {
        *size = status.st_size;
    }
    return descriptor;
}

bool holdsOneImage(int descriptor, RasterFrameFormat format, std::int64_t width,
                   std::int64_t height) {
    // The cap keeps the arithmetic below in range: 65535 × 65535 × 8 bytes is about 32 GiB, which
    // fits std::int64_t, and the resulting 32768 megabytes fit an int.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        return false;
    }
    QFile file;
    // The caller keeps ownership: QFile reads through the descriptor but leaves it open.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        return false;
    }
    QImageReader reader(&file);
    // The container type comes from the bytes alone, never from the file name.
    reader.setDecideFormatFromContent(true);
    const std::string_view expectedType = containerTypeName(format);
    if (reader.format() !=
            QByteArray(expectedType.data(), static_cast<qsizetype>(expectedType.size())) ||
        reader.imageCount() != 1) {
        return false;
    }
    // Enough for the requested size as 16-bit RGBA, so only an image of another size could need
    // more.
    const std::int64_t megabytes = width * height * 8 / (1024 * 1024) + 1;
    // The floor is 256: a 4096 × 4096 image computes 129 and is raised to 256, while 8192 × 8192
    // computes 513 and keeps it.
    reader.setAllocationLimit(static_cast<int>(std::max<std::int64_t>(megabytes, 256)));
    const QSize announced = reader.size();
    // A format that cannot announce its size before decoding passes here and is judged by the
    // decoded image below.
    if (announced.isValid() && (announced.width() != width || announced.height() != height)) {
        return false;
    }
    const QImage image = reader.read();
    return !image.isNull() && image.width() == width && image.height() == height;
}

}  // namespace mirel::render::OutputValidationSupport
