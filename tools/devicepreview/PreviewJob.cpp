/*
 * Turns a JSON job file into PreviewJob values and checks each field on the way, so that rendering
 * starts from complete, bounded data. `readPreviewJobs` walks the previews and passes each device
 * to `device`; both fetch fields through `member` and convert them with small typed readers. A
 * reader that meets a bad value calls `fail`, which throws. One bad field therefore rejects the
 * whole file, and no partial list is returned.
 */
#include "tools/devicepreview/PreviewJob.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <stdexcept>

namespace mirel::devicepreview {
namespace {

constexpr int kMaximumSide = 2048;
constexpr qint64 kMaximumJobFileBytes = 4 * 1024 * 1024;

// Marked as never returning, so callers need no code path after it.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("invalid preview job: " + what);
}

// Rejects a key that is absent. A JSON null counts as present here and is left to the typed reader
// that gets the value.
QJsonValue member(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        fail(std::string("missing \"") + key + "\"");
    }
    return value;
}

float number(const QJsonValue& value, const char* what) {
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        fail(std::string(what) + " is not a finite number");
    }
    return static_cast<float>(value.toDouble());
}

std::string text(const QJsonValue& value, const char* what) {
    if (!value.isString() || value.toString().isEmpty()) {
        fail(std::string(what) + " is not a non-empty string");
    }
    return value.toString().toStdString();
}

std::vector<float> numbers(const QJsonValue& value, qsizetype count, const char* what) {
    // `toArray` gives an empty array for a value of another type, so the type is checked along
    // with the length.
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != count) {
        fail(std::string(what) + " must be an array of " + std::to_string(count) + " numbers");
    }
    std::vector<float> result;
    for (const QJsonValue& element : array) {
        result.push_back(number(element, what));
    }
    return result;
}

engine::Vector3 vector(const QJsonValue& value, const char* what) {
    const auto v = numbers(value, 3, what);
    return {v[0], v[1], v[2]};
}

PreviewDevice device(const QJsonObject& object) {
    PreviewDevice result;
    result.modelPath = text(member(object, "model"), "model");
    result.position = vector(member(object, "position"), "position");
    const auto q = numbers(member(object, "rotation"), 4, "rotation");
    result.rotation = engine::Quaternion{q[0], q[1], q[2], q[3]};
    // A quaternion of almost no length has no direction to normalize. Other lengths are accepted:
    // [0, 0, 0, 2] becomes [0, 0, 0, 1].
    if (result.rotation.length() < 1e-3f) {
        fail("rotation is not a rotation");
    }
    result.rotation = result.rotation.normalized();
    // The key is required, but the list may be empty; the same goes for `hiddenNodes`.
    for (const QJsonValue& entry : member(object, "articulations").toArray()) {
        const QJsonObject articulation = entry.toObject();
        PreviewArticulation turned;
        turned.nodeName = text(member(articulation, "node"), "node");
        turned.axis = vector(member(articulation, "axis"), "axis");
        // Rejects an axis too short to give a direction. Longer ones keep their length here and
        // are normalized when the node is turned.
        if (turned.axis.length() < 1e-3f) {
            fail("articulation axis is zero");
        }
        turned.radians = number(member(articulation, "radians"), "radians");
        result.articulations.push_back(turned);
    }
    for (const QJsonValue& name : member(object, "hiddenNodes").toArray()) {
        result.hiddenNodes.push_back(text(name, "hiddenNodes"));
    }
    return result;
}

int side(const QJsonValue& value, const char* what) {
    const float pixels = number(value, what);
    // Fractions are refused, not rounded: 512.5 fails, while 1 and 2048 both pass.
    if (pixels != std::floor(pixels) || pixels < 1 || pixels > kMaximumSide) {
        fail(std::string(what) + " must be a whole number of pixels from 1 to " +
             std::to_string(kMaximumSide));
    }
    return static_cast<int>(pixels);
}

}  // namespace

std::vector<PreviewJob> readPreviewJobs(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the preview job file " + path);
    }
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (file.size() > kMaximumJobFileBytes) {
        fail("the job file is larger than 4 MiB");
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (document.isNull()) {
        fail(error.errorString().toStdString() + " at offset " + std::to_string(error.offset));
    }
    // If the root is not an object, `object()` is empty and the lookup is undefined, so such a
    // file ends in the same error as a missing list.
    const QJsonValue previews = document.object().value(QLatin1String("previews"));
    if (!previews.isArray()) {
        fail("\"previews\" is not an array");
    }
    std::vector<PreviewJob> jobs;
    for (const QJsonValue& entry : previews.toArray()) {
        const QJsonObject object = entry.toObject();
        PreviewJob job;
        job.outputPath = text(member(object, "output"), "output");
        job.width = side(member(object, "width"), "width");
        job.height = side(member(object, "height"), "height");
        job.yawDegrees = number(member(object, "yawDegrees"), "yawDegrees");
        job.elevationDegrees = number(member(object, "elevationDegrees"), "elevationDegrees");
        // The limits themselves are allowed: 80 and -80 pass.
        if (std::abs(job.elevationDegrees) > 80) {
            fail("elevationDegrees must lie within -80 to 80");
        }
        for (const QJsonValue& placed : member(object, "devices").toArray()) {
            job.devices.push_back(device(placed.toObject()));
        }
        // Without a device the camera would have no bounds to frame, so the job is refused here,
        // before any rendering.
        if (job.devices.empty()) {
            fail("a preview shows no device");
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace mirel::devicepreview
