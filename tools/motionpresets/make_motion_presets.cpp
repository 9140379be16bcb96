// Makes the bundled camera motion presets: "catalog.json", "license.json", "provenance.json",
// one 320 x 180 PNG still and one 320 x 180 H.264 preview movie per preset, under
// <output>/MotionPresets. The presets are authored below as camera poses; previews are drawn
// here (a generic slab device on a floor grid, seen through each pose), movies are encoded by
// Debian's ffmpeg with libx264 on one thread with bit-exact flags. No clock, no randomness: with
// the same library builds two runs write the same bytes.
//
// Usage: make_motion_presets <resources folder, e.g. Resources>

#include <openssl/evp.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Rights and provenance words; the catalog scanner compares with the same values.
constexpr const char* kLicenseID = "mirel-motion-presets-attestation-1";
// These words reach only license.json and provenance.json through quoted(), which copies text
// unescaped.
constexpr const char* kLicenseSource = "Mirel";
constexpr const char* kRightsHolder = "The Mirel engineers";
constexpr const char* kLicenseStatus = "redistributable";
// Written twice, as "reference" in license.json and as "licenseReference" in provenance.json, so
// both files take it from this one constant.
constexpr const char* kLicenseReference = "mirel-motion-preset-rights-1";
// The count 6 must match the list. With fewer strings the rest of the array would be null
// pointers, and quoted() cannot build a std::string from null.
constexpr std::array<const char*, 6> kLicenseScope{"camera-keyframes", "preview-images",
                                                   "preview-movies",   "application-install",
                                                   "project-copies",   "exported-movies"};
constexpr const char* kSourceBundleIdentifier = "org.mirel.tools.presetgen";
constexpr const char* kSourceVersion = "1.0";
constexpr const char* kSourceBuild = "0001";
constexpr const char* kConversionMethod = "keyframes-authored-in-mirel-tools";
constexpr const char* kPositionSpace = "camera-rig-local";
constexpr const char* kPositionUnit = "scene-unit";
constexpr const char* kRotationUnit = "degree";

// The frame size and rate are repeated as literals in the ffmpeg command and in asset(), so change
// all of them together. If ffmpeg were told another size than render() draws, it would cut the raw
// byte stream at the wrong places. The yuv420p output also needs an even width and height.
constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kMovieFPS = 30;
// Preset units are a tenth of a scene unit.
constexpr double kUnit = 10;
// Vertical angle over the full image height; View::project halves it.
constexpr double kFieldOfViewDegrees = 31.890790939331055;
constexpr double kPi = 3.14159265358979323846;

struct Vec {
    double x = 0, y = 0, z = 0;
    Vec operator+(Vec o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec operator-(Vec o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(Vec o) const { return x * o.x + y * o.y + z * o.z; }
    // Right-handed: x cross y gives z. The corner order of the faces in render() depends on this.
    Vec cross(Vec o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    Vec normalized() const {
        const double length = std::sqrt(dot(*this));
        // A zero vector comes back unchanged, which avoids dividing by zero.
        return length > 0 ? *this * (1 / length) : *this;
    }
};

// An easing curve from (0, 0) to (1, 1), with x as time and y as progress. Keep x1 and x2 within 0
// to 1: eased() searches for x by bisection and needs x to rise steadily along the curve.
struct Timing {
    enum Kind { bezier, linear } kind = bezier;
    double x1 = 0.42, y1 = 0, x2 = 0.58, y2 = 1;
};

const Timing kEaseInOut{Timing::bezier, 0.42, 0, 0.58, 1};
const Timing kEaseOut{Timing::bezier, 0, 0, 0.58, 1};
const Timing kEaseIn{Timing::bezier, 0.42, 0, 1, 1};
const Timing kSmooth{Timing::bezier, 0.25, 0.1, 0.25, 1};
// The control points keep their defaults here but are neither evaluated nor written to JSON for
// this kind.
const Timing kLinear{Timing::linear};

// A pose plus the way to leave it: duration and timing describe the segment from this keyframe to
// the next. On the last keyframe they go into the JSON but do not affect the previews.
struct Keyframe {
    double duration;
    Vec position;  // rig-local, preset units
    Vec rotation;  // orbit rotation, degrees
    // Interpolated and written to the JSON, but the previews have no depth blur, so render() does
    // not read it.
    double focus;  // preset units
    Timing timing;
};

// The id becomes a file name, a JSON string, part of the localization keys and part of the ffmpeg
// command, so keep to lower-case letters, digits and underscores, and keep ids unique or one
// preset's files overwrite another's.
struct Preset {
    std::string id;
    std::vector<Keyframe> keyframes;
};

// The eleven presets in display order. The camera rig turns about the device; positions are the
// camera's offset in the rig's turned frame, so (0, 0, 30.52) looks straight at the device.
std::vector<Preset> presets() {
    // At 3.052 scene units the device's front face, half height 0.64, lies at depth 3.002 and
    // spans about 134 of the 180 rows when seen straight on.
    const Vec front{0, 0, 30.52};
    // A negative x rotation lifts the camera and a positive y rotation swings it to the right.
    // Angles are blended as plain numbers, so full_turn ends at 360: with 0 there the second half
    // would turn back. Every keyframe but the last needs a duration above zero, because pose()
    // divides by it.
    return {
        {"orbit_left",
         {{3.0, front, {-4, 0, 0}, 30.52, kEaseInOut}, {1.0, front, {-4, -45, 0}, 30.52, kLinear}}},
        {"orbit_right",
         {{3.0, front, {-4, 0, 0}, 30.52, kEaseInOut}, {1.0, front, {-4, 45, 0}, 30.52, kLinear}}},
        {"push_in",
         {{2.5, {0, 0, 38}, {-5, 0, 0}, 38, kEaseOut}, {1.0, {0, 0, 21}, {0, 0, 0}, 21, kLinear}}},
        {"pull_back",
         {{3.0, {0, 0, 19}, {0, 0, 0}, 19, kEaseInOut},
          {1.0, {0, 0, 36}, {-6, 0, 0}, 36, kLinear}}},
        {"crane_up",
         {{3.0, front, {6, 0, 0}, 30.52, kEaseInOut}, {1.0, front, {-36, 0, 0}, 30.52, kLinear}}},
        {"low_angle_rise",
         {{3.5, {0, 0, 26}, {22, -10, 0}, 26, kSmooth}, {1.0, front, {-2, 0, 0}, 30.52, kLinear}}},
        {"full_turn",
         {{2.5, front, {-8, 0, 0}, 30.52, kEaseIn},
          {2.5, front, {-8, 180, 0}, 30.52, kEaseOut},
          {1.0, front, {-8, 360, 0}, 30.52, kLinear}}},
        {"hero_arc",
         {{2.0, {0, 0, 34}, {-8, -60, 0}, 34, kSmooth},
          {2.0, {0, 0, 27}, {-18, 0, 0}, 27, kSmooth},
          {1.0, {0, 0, 34}, {-8, 60, 0}, 34, kLinear}}},
        {"truck_right",
         {{3.0, {-8, 0, 30.52}, {-3, 0, 0}, 31.5, kEaseInOut},
          {1.0, {8, 0, 30.52}, {-3, 0, 0}, 31.5, kLinear}}},
        {"dutch_tilt",
         {{3.0, front, {-4, -15, -12}, 30.52, kEaseInOut},
          {1.0, front, {-4, 15, 12}, 30.52, kLinear}}},
        {"turnaround_reveal",
         {{3.5, {0, 0, 40}, {-10, 150, 0}, 40, kEaseOut},
          {1.0, front, {-4, 0, 0}, 30.52, kLinear}}},
    };
}

// MARK: JSON text

std::string number(double value) {
    // std::to_chars ignores the locale and writes the shortest text that reads back as the same
    // double, so the JSON is stable. Values must be finite, since JSON has no form for infinity or
    // NaN.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // to_chars adds no terminating null, so the end comes from result.ptr.
    std::string text(buffer.data(), result.ptr);
    // Integral values stay numbers a reader takes for floating point too.
    if (text.find_first_of(".e") == std::string::npos) {
        // For example 3 becomes "3.0", while 30.52 and exponent forms such as 1e+30 stay as they
        // are.
        text += ".0";
    }
    return text;
}

// Nothing is escaped: the text must hold no quotes, backslashes or control characters.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string vector(Vec v) {
    return "{\"x\": " + number(v.x) + ", \"y\": " + number(v.y) + ", \"z\": " + number(v.z) + "}";
}

std::string timing(const Timing& t) {
    if (t.kind == Timing::linear) {
        return "{\"kind\": \"linear\"}";
    }
    return "{\"kind\": \"cubic_bezier\", \"cubicBezier\": {\"x1\": " + number(t.x1) +
           ", \"y1\": " + number(t.y1) + ", \"x2\": " + number(t.x2) + ", \"y2\": " + number(t.y2) +
           "}}";
}

// Shared by archive() and the catalog, which differ only in indent. Any change to spacing, field
// order or number format also changes the archive's size and digest. No line end follows the
// closing brace, because the caller decides whether a comma comes next.
std::string keyframeJSON(const Keyframe& k, const std::string& indent) {
    std::ostringstream out;
    out << indent << "{\n"
        << indent << "  \"duration\": " << number(k.duration) << ",\n"
        << indent << "  \"cameraWorldPosition\": " << vector(k.position) << ",\n"
        << indent << "  \"orbitRotationDegrees\": " << vector(k.rotation) << ",\n"
        << indent << "  \"focusDistance\": " << number(k.focus) << ",\n"
        << indent << "  \"timing\": " << timing(k.timing) << "\n"
        << indent << "}";
    return out.str();
}

// The authoring archive of a preset: its poses as the editor saved them. Only its name, size
// and digest ship.
std::string archive(const Preset& preset) {
    std::string text =
        "{\n  \"format\": \"mirel-keyframes\",\n  \"version\": 1,\n  \"id\": " + quoted(preset.id) +
        ",\n  \"keyframes\": [\n";
    for (std::size_t i = 0; i < preset.keyframes.size(); ++i) {
        text += keyframeJSON(preset.keyframes[i], "    ");
        // JSON allows no comma after the last element, so only the earlier keyframes get one.
        text += i + 1 < preset.keyframes.size() ? ",\n" : "\n";
    }
    return text + "  ]\n}\n";
}

// Returns 64 lower-case hex digits, two for each of the 32 digest bytes.
std::string sha256(const std::string& bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Room for two digits and the null that snprintf adds.
        std::array<char, 3> pair{};
        std::snprintf(pair.data(), pair.size(), "%02x", digest[i]);
        hex += pair.data();
    }
    return hex;
}

// A file that cannot be opened yields an empty string, not an exception, so callers must know that
// the file exists.
std::string readFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// Binary mode matters because the digests are taken from the bytes in memory, and the file must
// hold exactly those.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << bytes;
    if (!stream) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// MARK: Camera motion

double cubic(double a, double b, double t) {
    // One coordinate of a cubic Bezier whose end points are fixed at 0 and 1: the first term of
    // the full formula vanishes and the last is just t cubed. a and b are the two inner control
    // values.
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

// The eased progress of a Bezier timing at linear progress x (bisection on the curve's x).
double eased(const Timing& timing, double x) {
    if (timing.kind == Timing::linear) {
        return x;
    }
    // The curve gives x and y for a parameter t, so t must first be found from x. Sixty halvings
    // narrow the range to about 1e-18, and the fixed count keeps the result repeatable. With
    // kEaseIn, x = 0.6575 leads to t = 0.5 and so to a progress of 0.5.
    double low = 0, high = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (cubic(timing.x1, timing.x2, mid) < x ? low : high) = mid;
    }
    return cubic(timing.y1, timing.y2, (low + high) / 2);
}

// Leaves out the last keyframe's duration, as no segment follows it: full_turn gives 2.5 + 2.5 = 5
// seconds. Writing i + 1 < size() instead of size() - 1 avoids unsigned wraparound on an empty
// list.
double motionDuration(const Preset& preset) {
    double total = 0;
    for (std::size_t i = 0; i + 1 < preset.keyframes.size(); ++i) {
        total += preset.keyframes[i].duration;
    }
    return total;
}

// The pose at `time` seconds into the motion, each segment eased by its start keyframe's curve.
Keyframe pose(const Preset& preset, double time) {
    const auto& keys = preset.keyframes;
    double start = 0;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        // A time on a boundary belongs to the earlier segment, and the last segment also takes any
        // later time, which the clamp then holds at its end pose. For hero_arc at 3.2 s the first
        // segment ends at 2.0, so the second is used at linear progress (3.2 - 2.0) / 2.0 = 0.6.
        if (time <= start + keys[i].duration || i + 2 == keys.size()) {
            const double p =
                eased(keys[i].timing, std::clamp((time - start) / keys[i].duration, 0.0, 1.0));
            const Keyframe& a = keys[i];
            const Keyframe& b = keys[i + 1];
            // The result is a momentary pose, so its duration is set to 0 and is not used by
            // render().
            return {0, a.position + (b.position - a.position) * p,
                    a.rotation + (b.rotation - a.rotation) * p, a.focus + (b.focus - a.focus) * p,
                    a.timing};
        }
        start += keys[i].duration;
    }
    // Reached only when there is a single keyframe; with two or more the loop always returns. An
    // empty list is not allowed.
    return keys.front();
}

// Rotation qz * qy * qx applied to v (X first), the rig's Euler convention.
Vec rotate(Vec v, Vec degrees) {
    const double rx = degrees.x * kPi / 180, ry = degrees.y * kPi / 180, rz = degrees.z * kPi / 180;
    // The new vector is complete before it is assigned, so every term still reads the old v.
    // Turning (0, 0, 3.052) by -4 degrees about x gives y = 0.213 and z = 3.045, a camera slightly
    // above the device.
    v = {v.x, v.y * std::cos(rx) - v.z * std::sin(rx), v.y * std::sin(rx) + v.z * std::cos(rx)};
    v = {v.x * std::cos(ry) + v.z * std::sin(ry), v.y, -v.x * std::sin(ry) + v.z * std::cos(ry)};
    return {v.x * std::cos(rz) - v.y * std::sin(rz), v.x * std::sin(rz) + v.y * std::cos(rz), v.z};
}

// A pinhole camera. right, up and back must be perpendicular unit vectors, because project() reads
// camera coordinates straight from dot products with them.
struct View {
    Vec eye, right, up, back;  // back: the camera looks along -back
    std::optional<QPointF> project(Vec world) const {
        const Vec d = world - eye;
        const double depth = -d.dot(back);
        // Points behind the camera would come out mirrored, and a depth near zero would blow up
        // the division, so both count as not visible.
        if (depth < 0.05) {
            return std::nullopt;
        }
        // The focal length in pixels, about 315 here: half the height divided by the tangent of
        // half the angle.
        const double f = (kHeight / 2.0) / std::tan(kFieldOfViewDegrees * kPi / 360);
        // The vertical term is subtracted because image rows count downwards. The same f serves
        // both axes, so pixels are square.
        return QPointF(kWidth / 2.0 + d.dot(right) / depth * f,
                       kHeight / 2.0 - d.dot(up) / depth * f);
    }
};

// The offset and the three axes get the same rotation, so the camera circles the origin while
// keeping its heading relative to the rig. It does not aim at the device: with a sideways offset,
// as in truck_right, the device moves across the picture.
View viewFor(const Keyframe& k) {
    const Vec rotation = k.rotation;
    return {rotate(k.position * (1 / kUnit), rotation), rotate({1, 0, 0}, rotation),
            rotate({0, 1, 0}, rotation), rotate({0, 0, 1}, rotation)};
}

// Corners run counter-clockwise as seen from outside the slab. render() derives the outward normal
// from that order, so a reversed face would be hidden when it should show.
struct Face {
    std::array<Vec, 4> corners;
    QColor color;
};

// Drops the whole polygon if one corner cannot be projected; nothing is clipped. The presets stay
// clear of this: the camera keeps at least 1.9 scene units from the centre, and the slab's corners
// reach only about 0.71. The outline comes from the painter's current pen.
void drawPolygon(QPainter& painter, const View& view, const std::vector<Vec>& points,
                 const QColor& color) {
    QPolygonF polygon;
    for (const Vec& point : points) {
        const auto projected = view.project(point);
        if (!projected) {
            return;
        }
        polygon << *projected;
    }
    painter.setBrush(color);
    painter.drawPolygon(polygon);
}

// One frame: a dark studio gradient, a floor grid and the slab device with a lit screen.
QImage render(const Keyframe& k) {
    // RGB888 has the byte order that ffmpeg is told to expect as rgb24. The new image is
    // uninitialised until the gradient fills all of it.
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(38, 42, 52));
    sky.setColorAt(1, QColor(14, 15, 19));
    painter.fillRect(image.rect(), sky);
    const View view = viewFor(k);

    painter.setPen(QPen(QColor(255, 255, 255, 28), 1));
    // Equal to -h below, so the device stands on the floor.
    const double floorY = -0.64;
    // Seventeen lines each way, 0.4 apart. The outermost lie at 8 * 0.4 = 3.2, which matches the
    // line ends, so change the range, the spacing and the 3.2 together.
    for (int i = -8; i <= 8; ++i) {
        const double s = i * 0.4;
        for (const auto& [a, b] : {std::pair{Vec{s, floorY, -3.2}, Vec{s, floorY, 3.2}},
                                   std::pair{Vec{-3.2, floorY, s}, Vec{3.2, floorY, s}}}) {
            // Clip each line to the part in front of the camera, in small steps.
            QPolygonF line;
            for (int step = 0; step <= 32; ++step) {
                if (const auto p = view.project(a + (b - a) * (step / 32.0))) {
                    line << *p;
                } else if (!line.isEmpty()) {
                    // Depth changes evenly along a straight line, so once the line has left the
                    // visible part it cannot come back.
                    break;
                }
            }
            painter.drawPolyline(line);
        }
    }

    // Half extents: the slab is 0.62 wide, 1.28 high and 0.1 deep, centred on the origin about
    // which the camera turns.
    const double w = 0.31, h = 0.64, d = 0.05;
    // Unit length, so that the dot product with a face normal is the cosine of the angle between
    // them.
    const Vec light = Vec{-0.45, 0.7, 0.55}.normalized();
    const QColor body(150, 156, 170);
    // The front must stay first and the back second, since the loop below recognises them by
    // position to add the screen and the camera island.
    std::vector<Face> faces{
        {{Vec{-w, -h, d}, {w, -h, d}, {w, h, d}, {-w, h, d}}, QColor(24, 26, 32)},
        {{Vec{w, -h, -d}, {-w, -h, -d}, {-w, h, -d}, {w, h, -d}}, QColor(188, 192, 204)},
        {{Vec{w, -h, d}, {w, -h, -d}, {w, h, -d}, {w, h, d}}, body},
        {{Vec{-w, -h, -d}, {-w, -h, d}, {-w, h, d}, {-w, h, -d}}, body},
        {{Vec{-w, h, d}, {w, h, d}, {w, h, -d}, {-w, h, -d}}, body},
        {{Vec{-w, -h, -d}, {w, -h, -d}, {w, -h, d}, {-w, -h, d}}, body},
    };
    // Without this the faces would be outlined with the grid's pen.
    painter.setPen(Qt::NoPen);
    for (const Face& face : faces) {
        const Vec normal =
            (face.corners[1] - face.corners[0]).cross(face.corners[2] - face.corners[1]);
        const Vec centre = (face.corners[0] + face.corners[2]) * 0.5;
        // Skips faces turned away or seen edge-on. The slab is convex, so the faces left never
        // cover each other and need no sorting by depth.
        if (normal.dot(view.eye - centre) <= 0) {
            continue;
        }
        // Brightness runs from 0.4 in shadow to 1.0 facing the light. The light is fixed to the
        // scene, so a face keeps its shade as the camera moves: the front gets about 0.73, which
        // turns its red of 24 into 17.
        const double shade = 0.4 + 0.6 * std::max(0.0, normal.normalized().dot(light));
        const QColor c = face.color;
        drawPolygon(painter, view, {face.corners.begin(), face.corners.end()},
                    QColor(int(c.red() * shade), int(c.green() * shade), int(c.blue() * shade)));
        // Compares addresses, which works only because the loop takes each face by reference.
        if (&face == &faces[0]) {
            // The screen: a lit gradient inset from the front face.
            const double sw = w - 0.03, sh = h - 0.04, z = d + 0.001;
            // There is no depth test: the screen covers the face because it is painted later.
            drawPolygon(painter, view, {{-sw, -sh, z}, {sw, -sh, z}, {sw, sh, z}, {-sw, sh, z}},
                        QColor(54, 104, 196));
            // The brighter upper area, with a lower edge that slants from 0.1 on the left to 0.35
            // on the right.
            drawPolygon(painter, view,
                        {{-sw, 0.1, z + 0.001},
                         {sw, 0.35, z + 0.001},
                         {sw, sh, z + 0.001},
                         {-sw, sh, z + 0.001}},
                        QColor(92, 148, 232));
        } else if (&face == &faces[1]) {
            // A camera island on the back.
            const double z = -d - 0.001;
            // On the +x side, which appears at the upper left when the device is seen from behind.
            drawPolygon(painter, view,
                        {{w - 0.06, h - 0.06, z},
                         {w - 0.28, h - 0.06, z},
                         {w - 0.28, h - 0.28, z},
                         {w - 0.06, h - 0.28, z}},
                        QColor(60, 62, 70));
        }
    }
    // The painter refers to the image until end(), so it must finish before the image is returned.
    painter.end();
    return image;
}

// Encodes in memory, so that main can write, measure and hash the same bytes.
std::string png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        throw std::runtime_error("PNG encoding failed");
    }
    return bytes.toStdString();
}

void encodeMovie(const Preset& preset, const fs::path& output) {
    // ffmpeg reads headerless frames from standard input, so size, pixel format and rate have to
    // be stated. The bitexact flags and the dropped metadata keep version-dependent tags out of
    // the file. faststart moves the index to the front after encoding, which needs a real file as
    // output, not a pipe.
    const std::string command =
        "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 320x180 -r 30 -i - -c:v libx264 "
        "-preset medium -crf 30 -pix_fmt yuv420p -threads 1 -x264-params threads=1 "
        "-fflags +bitexact -flags:v +bitexact -map_metadata -1 -movflags +faststart '" +
        output.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "w");
    if (!pipe) {
        throw std::runtime_error("cannot start ffmpeg");
    }
    const double duration = motionDuration(preset);
    // One extra frame, so that both the first and the last pose are shown: 3 seconds give 91
    // frames, the last at 90 / 30 = 3.0. Rounding guards against a product just below a whole
    // number.
    const int frames = int(std::lround(duration * kMovieFPS)) + 1;
    for (int frame = 0; frame < frames; ++frame) {
        const QImage image = render(pose(preset, std::min(duration, frame / double(kMovieFPS))));
        for (int y = 0; y < kHeight; ++y) {
            // Written row by row because QImage pads rows to a multiple of four bytes while ffmpeg
            // expects none. At 960 bytes a row there is no padding, but the loop also holds for
            // other widths.
            std::fwrite(image.constScanLine(y), 1, kWidth * 3, pipe);
        }
    }
    // Closing the pipe marks the end of the input and waits for ffmpeg to exit. Only after this is
    // the movie complete and ready to be read back.
    if (::pclose(pipe) != 0) {
        throw std::runtime_error("ffmpeg failed for " + preset.id);
    }
}

// Size and digest come from the same bytes. The path is relative to the MotionPresets folder.
std::string asset(const std::string& path, const std::string& bytes) {
    return "{\"path\": " + quoted(path) + ", \"byteCount\": " + std::to_string(bytes.size()) +
           ", \"sha256\": " + quoted(sha256(bytes)) +
           ", \"pixelWidth\": 320, \"pixelHeight\": 180}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_motion_presets <resources folder>\n";
        // Exit status 2 means wrong usage, 1 a failure during the run.
        return 2;
    }
    try {
        const fs::path root = fs::path(argv[1]) / "MotionPresets";
        // Deletes everything in the folder, so that files of renamed or dropped presets do not
        // linger. Nothing kept by hand survives there.
        fs::remove_all(root);
        fs::create_directories(root / "Previews");
        fs::create_directories(root / "Movies");

        std::string catalog = "{\n  \"schemaVersion\": 1,\n  \"presets\": [\n";
        std::string provenance =
            std::string("{\n  \"schemaVersion\": 1,\n  \"licenseReference\": ") +
            quoted(kLicenseReference) + ",\n  \"conversion\": {\n    \"sourceBundleIdentifier\": " +
            quoted(kSourceBundleIdentifier) +
            ",\n    \"sourceVersion\": " + quoted(kSourceVersion) +
            ",\n    \"sourceBuild\": " + quoted(kSourceBuild) +
            ",\n    \"method\": " + quoted(kConversionMethod) +
            ",\n    \"runtimePrivateArchiveParsing\": false,\n    \"positionSpace\": " +
            quoted(kPositionSpace) + ",\n    \"positionUnit\": " + quoted(kPositionUnit) +
            ",\n    \"rotationUnit\": " + quoted(kRotationUnit) + "\n  },\n  \"presets\": [\n";

        const std::vector<Preset> all = presets();
        // The position in the list becomes the zero-based displayOrder.
        for (std::size_t order = 0; order < all.size(); ++order) {
            const Preset& preset = all[order];
            const std::string previewPath = "Previews/" + preset.id + ".png";
            const std::string moviePath = "Movies/" + preset.id + ".mp4";
            // The still shows the pose four fifths into the motion, where each move reads best.
            const std::string preview = png(render(pose(preset, motionDuration(preset) * 0.8)));
            writeFile(root / previewPath, preview);
            encodeMovie(preset, root / moviePath);
            // Must follow encodeMovie, since the digest and size are those of the finished file.
            const std::string movie = readFile(root / moviePath);
            // Kept in memory only; both JSON files describe it by name and digest.
            const std::string source = archive(preset);
            const std::string archiveName = preset.id + ".keyframes";
            const std::string keyPrefix = "workspace.timeline.motionPresets.presets." + preset.id;

            catalog +=
                "    {\n      \"id\": " + quoted(preset.id) +
                ",\n      \"nameLocalizationKey\": " + quoted(keyPrefix + ".name") +
                ",\n      \"descriptionLocalizationKey\": " + quoted(keyPrefix + ".description") +
                ",\n      \"displayOrder\": " + std::to_string(order) +
                ",\n      \"previewPath\": " + quoted(previewPath) +
                ",\n      \"previewSHA256\": " + quoted(sha256(preview)) +
                ",\n      \"previewMoviePath\": " + quoted(moviePath) +
                ",\n      \"previewMovieSHA256\": " + quoted(sha256(movie)) +
                ",\n      \"sourceArchiveName\": " + quoted(archiveName) +
                ",\n      \"sourceArchiveSHA256\": " + quoted(sha256(source)) +
                ",\n      \"keyframes\": [\n";
            for (std::size_t i = 0; i < preset.keyframes.size(); ++i) {
                catalog += keyframeJSON(preset.keyframes[i], "        ");
                catalog += i + 1 < preset.keyframes.size() ? ",\n" : "\n";
            }
            catalog += std::string("      ]\n    }") + (order + 1 < all.size() ? ",\n" : "\n");

            // Built from the same strings as the catalog entry above, so the digests in the two
            // files agree.
            provenance += "    {\n      \"id\": " + quoted(preset.id) +
                          ",\n      \"sourceArchive\": {\"file\": " + quoted(archiveName) +
                          ", \"byteCount\": " + std::to_string(source.size()) +
                          ", \"sha256\": " + quoted(sha256(source)) +
                          "},\n      \"preview\": " + asset(previewPath, preview) +
                          ",\n      \"previewMovie\": " + asset(moviePath, movie) + "\n    }" +
                          (order + 1 < all.size() ? ",\n" : "\n");
        }
        catalog += "  ]\n}\n";
        provenance += "  ]\n}\n";

        std::string scope;
        for (std::size_t i = 0; i < kLicenseScope.size(); ++i) {
            scope += std::string(i ? ", " : "") + quoted(kLicenseScope[i]);
        }
        const std::string license = std::string("{\n  \"schemaVersion\": 1,\n  \"id\": ") +
                                    quoted(kLicenseID) +
                                    ",\n  \"source\": " + quoted(kLicenseSource) +
                                    ",\n  \"rightsHolder\": " + quoted(kRightsHolder) +
                                    ",\n  \"status\": " + quoted(kLicenseStatus) +
                                    ",\n  \"reference\": " + quoted(kLicenseReference) +
                                    ",\n  \"scope\": [" + scope + "]\n}\n";
        // Written after the loop, so if a preset fails the exception skips all three JSON files
        // and leaves a folder without a catalog.
        writeFile(root / "catalog.json", catalog);
        writeFile(root / "provenance.json", provenance);
        writeFile(root / "license.json", license);
    } catch (const std::exception& error) {
        std::cerr << "make_motion_presets: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
