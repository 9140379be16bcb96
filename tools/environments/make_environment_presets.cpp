// Makes the bundled environment presets and the built-in table that pins their bytes.
//
// Usage: make_environment_presets <folder of the blender-data world HDR images> <repository root>
//
// Writes Resources/Environments/EnvironmentPresets/<id>/ (environment image, 256x128 PNG preview,
// manifest, asset-rights record) for all twelve presets, then
// Mirel/Catalog/Environments/BundledEnvironmentPresetTable.cpp with every file's size, SHA-256
// digest and the environment image's dimensions. Deterministic: no clocks, no random numbers, fixed
// encoder settings, so the same inputs and the same library builds give the same bytes.

#include <ImfRgbaFile.h>
#include <openssl/evp.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Pixel {
    float r = 0, g = 0, b = 0;
};

struct FloatImage {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;
    Pixel& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Pixel& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

enum class Kind { radiance, jpeg, png };

// Where a preset's image comes from: a blender-data photograph, a room our renderer draws, or a
// plain drawing.
enum class Origin { photograph, rendered, drawn };

struct Row {
    const char* id;
    const char* name;
    const char* version;
    const char* source;  // blender-data image stem, rendered room or plain drawing
    Kind kind;
    Origin origin;
};

// Table order is display order. The identifiers and versions are stored in projects and never
// change; the names say what each image is for when lighting a product.
const std::array<Row, 12> kRows{{
    {"mirel.environment.ibl-hdr", "Blurred Room", "1.1.5", "blurred-room", Kind::radiance,
     Origin::rendered},
    {"mirel.environment.ref-hdr", "Simple Room", "1.1.5", "simple-room", Kind::radiance,
     Origin::rendered},
    {"mirel.environment.autoshop-01-8k", "Auto Shop", "1.1.3", "workshop", Kind::jpeg,
     Origin::rendered},
    {"mirel.environment.studio-small-03-4k", "Photo Studio", "1.1.3", "studio", Kind::jpeg,
     Origin::photograph},
    {"mirel.environment.car-fluorescent-blaze-001", "Reflection Lines", "1.1.3", "strip-lights",
     Kind::jpeg, Origin::rendered},
    {"mirel.environment.product-soft-light-001", "Window frame", "1.1.3", "window", Kind::jpeg,
     Origin::rendered},
    {"mirel.environment.spruit-sunrise-8k", "Sunrise", "1.1.3", "sunrise", Kind::jpeg,
     Origin::photograph},
    {"mirel.environment.sunset-fairway-8k", "Sunset", "1.1.3", "sunset", Kind::jpeg,
     Origin::photograph},
    {"mirel.environment.grayscale", "Gradient", "1.1.3", "gradient", Kind::png, Origin::drawn},
    {"mirel.environment.white", "White", "1.1.3", "white", Kind::png, Origin::drawn},
    {"mirel.environment.gray", "Gray", "1.1.3", "gray", Kind::png, Origin::drawn},
    {"mirel.environment.split-color", "Split Color", "1.1.3", "split-color", Kind::png,
     Origin::drawn},
}};

struct Provenance {
    const char* source;
    const char* rightsHolder;
    const char* reference;
};

const Provenance kPhotographic{
    "HDR image by Greg Zaal (HDRI Haven, https://hdrihaven.com) from Debian's blender-data "
    "package (/usr/share/blender/datafiles/studiolights/world), converted by "
    "tools/environments/make_environment_presets of the Mirel project",
    "Greg Zaal, who waived all rights under CC0 1.0 Universal",
    "CC0 1.0 Universal, stated in /usr/share/blender/datafiles/studiolights/world/license.txt "
    "of Debian blender-data 3.4.1+dfsg-2; see Resources/NOTICE.txt"};
const Provenance kDrawn{
    "Rendered or drawn by tools/environments/make_environment_presets of the Mirel project; no "
    "third-party image material",
    "The Mirel project", "Generated content of this repository; see Resources/NOTICE.txt"};
const std::array<const char*, 3> kScope{"installation inside the application bundle", "offline use",
                                        "use in exported projects"};

// Every environment image is 2048 x 1024, so glossy bodies and glass reflect it sharply.
constexpr int kWidth = 2048;
constexpr int kHeight = kWidth / 2;
constexpr int kJPEGQuality = 88;

FloatImage readEXR(const fs::path& file) {
    Imf::RgbaInputFile input(file.c_str());
    const Imath::Box2i window = input.dataWindow();
    const int width = window.max.x - window.min.x + 1;
    const int height = window.max.y - window.min.y + 1;
    std::vector<Imf::Rgba> rgba(static_cast<std::size_t>(width) * height);
    input.setFrameBuffer(rgba.data() - window.min.x - static_cast<long>(window.min.y) * width, 1,
                         static_cast<std::size_t>(width));
    input.readPixels(window.min.y, window.max.y);
    FloatImage image{width, height, {}};
    image.pixels.reserve(rgba.size());
    for (const Imf::Rgba& each : rgba) {
        auto finite = [](float value) {
            return std::isfinite(value) ? std::max(value, 0.0f) : 0.0f;
        };
        image.pixels.push_back({finite(each.r), finite(each.g), finite(each.b)});
    }
    return image;
}

// Bilinear enlargement to `width` x `width / 2` (the source's columns wrap around, its rows are
// clamped at the poles); the photographs are 1024 x 512.
FloatImage enlarged(const FloatImage& source, int width) {
    const int height = width / 2;
    FloatImage result{width, height, std::vector<Pixel>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        const double sy =
            std::clamp((y + 0.5) * source.height / height - 0.5, 0.0, double(source.height - 1));
        const int y0 = static_cast<int>(sy);
        const int y1 = std::min(y0 + 1, source.height - 1);
        const double fy = sy - y0;
        for (int x = 0; x < width; ++x) {
            double sx = (x + 0.5) * source.width / width - 0.5;
            if (sx < 0) {
                sx += source.width;
            }
            const int x0 = static_cast<int>(sx) % source.width;
            const int x1 = (x0 + 1) % source.width;
            const double fx = sx - std::floor(sx);
            auto mix = [&](auto channel) {
                const double top =
                    channel(source.at(x0, y0)) * (1 - fx) + channel(source.at(x1, y0)) * fx;
                const double bottom =
                    channel(source.at(x0, y1)) * (1 - fx) + channel(source.at(x1, y1)) * fx;
                return static_cast<float>(top * (1 - fy) + bottom * fy);
            };
            result.at(x, y) = {mix([](const Pixel& p) { return p.r; }),
                               mix([](const Pixel& p) { return p.g; }),
                               mix([](const Pixel& p) { return p.b; })};
        }
    }
    return result;
}

// ---- Rendered rooms -------------------------------------------------------------------------
//
// A room is an axis-aligned box seen from a point inside it (y up, metres). Each of its six
// faces has a colour, optionally varied by a pattern, and carries rectangular lights (panels,
// tubes, windows) with clean edges. A ray from the viewpoint meets one face: on a light it
// returns the light's radiance; elsewhere the face's colour times the irradiance from every
// light (each light split into patches, each patch a small area source: L A cos cos / r^2)
// plus a little uniform fill, over pi. No random numbers: the same room gives the same bytes.

struct Vec {
    double x = 0, y = 0, z = 0;
    Vec operator+(Vec o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec operator-(Vec o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator*(double k) const { return {x * k, y * k, z * k}; }
    double dot(Vec o) const { return x * o.x + y * o.y + z * o.z; }
    double axis(int a) const { return a == 0 ? x : a == 1 ? y : z; }
};

// A rectangle lying on the face `face` (0..5: -x, +x, -y (floor), +y (ceiling), -z, +z), given
// by its centre and half sizes along the face's two in-plane axes (in axis order x, y, z minus
// the face's own axis).
struct Light {
    int face;
    double u, v, halfU, halfV;
    Pixel radiance;
};

struct Room {
    Vec size;  // extent; the box spans [0, size]
    Vec eye;
    std::array<Pixel, 6> colour;
    std::vector<Light> lights;
    double fill = 0.02;  // uniform irradiance / pi added everywhere, for bounce light
    // A face's colour at a point may vary (floor markings, boards, slats).
    std::function<Pixel(int face, Vec p, Pixel colour)> pattern;
};

int faceAxis(int face) {
    return face / 2;
}

std::pair<int, int> planeAxes(int face) {
    switch (faceAxis(face)) {
        case 0:
            return {1, 2};
        case 1:
            return {0, 2};
        default:
            return {0, 1};
    }
}

Vec facePoint(const Room& room, int face, double u, double v) {
    double c[3] = {0, 0, 0};
    const auto [a, b] = planeAxes(face);
    c[faceAxis(face)] = face % 2 == 0 ? 0 : room.size.axis(faceAxis(face));
    c[a] = u;
    c[b] = v;
    return {c[0], c[1], c[2]};
}

Vec faceNormal(int face) {
    double c[3] = {0, 0, 0};
    c[faceAxis(face)] = face % 2 == 0 ? 1 : -1;  // pointing into the room
    return {c[0], c[1], c[2]};
}

Pixel shade(const Room& room, Vec direction) {
    // The face the ray leaves the box through.
    double nearest = 1e30;
    int face = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double d = direction.axis(axis);
        if (std::abs(d) < 1e-12) {
            continue;
        }
        const double bound = d > 0 ? room.size.axis(axis) : 0;
        const double t = (bound - room.eye.axis(axis)) / d;
        if (t > 0 && t < nearest) {
            nearest = t;
            face = axis * 2 + (d > 0 ? 1 : 0);
        }
    }
    const Vec p = room.eye + direction * nearest;
    const auto [a, b] = planeAxes(face);
    for (const Light& light : room.lights) {
        if (light.face == face && std::abs(p.axis(a) - light.u) <= light.halfU &&
            std::abs(p.axis(b) - light.v) <= light.halfV) {
            return light.radiance;
        }
    }
    const Vec n = faceNormal(face);
    Pixel irradiance{static_cast<float>(room.fill), static_cast<float>(room.fill),
                     static_cast<float>(room.fill)};
    for (const Light& light : room.lights) {
        if (light.face == face) {
            continue;
        }
        constexpr int kPatches = 6;
        const Vec ln = faceNormal(light.face);
        const double area = 4 * light.halfU * light.halfV / (kPatches * kPatches);
        for (int i = 0; i < kPatches; ++i) {
            for (int j = 0; j < kPatches; ++j) {
                const double u = light.u - light.halfU + (i + 0.5) * 2 * light.halfU / kPatches;
                const double v = light.v - light.halfV + (j + 0.5) * 2 * light.halfV / kPatches;
                const Vec toLight = facePoint(room, light.face, u, v) - p;
                const double r2 = std::max(toLight.dot(toLight), 1e-4);
                const Vec l = toLight * (1 / std::sqrt(r2));
                const double cosHere = n.dot(l);
                const double cosThere = -ln.dot(l);
                if (cosHere <= 0 || cosThere <= 0) {
                    continue;
                }
                const double k = area * cosHere * cosThere / (r2 * kPi);
                irradiance.r += static_cast<float>(light.radiance.r * k);
                irradiance.g += static_cast<float>(light.radiance.g * k);
                irradiance.b += static_cast<float>(light.radiance.b * k);
            }
        }
    }
    const Pixel base = room.pattern
                           ? room.pattern(face, p, room.colour[static_cast<std::size_t>(face)])
                           : room.colour[static_cast<std::size_t>(face)];
    return {base.r * irradiance.r, base.g * irradiance.g, base.b * irradiance.b};
}

// The room as seen from its eye, as an equirectangular image: longitude 0 looks down -z (the
// image's centre), increasing to the right towards +x; the top row looks straight up.
FloatImage render(const Room& room, int width) {
    const int height = width / 2;
    FloatImage image{width, height, std::vector<Pixel>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        const double latitude = (0.5 - (y + 0.5) / height) * kPi;
        for (int x = 0; x < width; ++x) {
            const double longitude = ((x + 0.5) / width - 0.5) * 2 * kPi;
            const Vec direction{std::cos(latitude) * std::sin(longitude), std::sin(latitude),
                                -std::cos(latitude) * std::cos(longitude)};
            image.at(x, y) = shade(room, direction);
        }
    }
    return image;
}

// A small deterministic hash in 0..1 of integer coordinates, for surface grain.
double grain(long long a, long long b) {
    std::uint64_t h = static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15ull ^
                      (static_cast<std::uint64_t>(b) + 0x632BE59BD9B4E019ull);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return double(h & 0xFFFFFF) / double(0xFFFFFF);
}

Pixel grey(double level) {
    return {static_cast<float>(level), static_cast<float>(level), static_cast<float>(level)};
}

// A photographer's studio: pale grey walls, a light floor, one large soft box overhead in
// front, two tall strip boxes to the sides and a fill panel behind.
Room simpleRoom() {
    Room room;
    room.size = {8, 4, 8};
    room.eye = {4, 1.4, 4.5};
    room.colour = {grey(0.62), grey(0.62), grey(0.55), grey(0.7), grey(0.64), grey(0.64)};
    room.fill = 0.05;
    room.lights = {
        {3, 4, 3.2, 1.2, 0.8, grey(9)},             // soft box above, in front
        {0, 1.6, 3.4, 1.0, 0.35, grey(7)},          // strip box on the left wall
        {1, 1.6, 5.2, 1.0, 0.35, grey(6)},          // strip box on the right wall
        {5, 4, 2.2, 1.6, 0.6, {3.6f, 3.5f, 3.3f}},  // fill panel behind
    };
    return room;
}

// The studio furnished with colour (warm walls, a wooden floor, a window and a lamp), to be
// blurred into a soft ambient room.
Room furnishedRoom() {
    Room room;
    room.size = {6, 3, 7};
    room.eye = {3, 1.3, 3.8};
    room.colour = {Pixel{0.72f, 0.62f, 0.5f}, Pixel{0.55f, 0.62f, 0.66f},
                   Pixel{0.45f, 0.3f, 0.2f},  grey(0.8),
                   Pixel{0.7f, 0.66f, 0.6f},  Pixel{0.5f, 0.52f, 0.58f}};
    room.fill = 0.08;
    room.lights = {
        {4, 3, 1.5, 1.3, 0.8, {6.0f, 6.6f, 7.5f}},    // window in front
        {3, 2.2, 4.5, 0.5, 0.5, {8.0f, 6.5f, 4.5f}},  // warm ceiling lamp
        {1, 1.3, 5.5, 0.4, 0.6, {3.0f, 2.6f, 2.0f}},  // lamp shade on the right
    };
    return room;
}

// A workshop: concrete floor with yellow lane markings, grey block walls with a roller door
// behind, and rows of fluorescent tubes under the ceiling.
Room workshop() {
    Room room;
    room.size = {14, 5, 18};
    room.eye = {7, 1.5, 9};
    room.colour = {grey(0.62), grey(0.62), grey(0.45), grey(0.5), grey(0.62), grey(0.62)};
    room.fill = 0.08;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            room.lights.push_back(
                {3, 2.5 + row * 3.0, 3.5 + column * 5.5, 0.07, 1.2, {22.0f, 23.0f, 24.0f}});
        }
    }
    room.pattern = [](int face, Vec p, Pixel colour) {
        const double g = 0.9 + 0.2 * grain(std::llround(p.x * 40) * 7919 + std::llround(p.y * 40),
                                           std::llround(p.z * 40));
        if (face == 2) {
            const bool lane = std::abs(p.x - 3.0) < 0.06 || std::abs(p.x - 11.0) < 0.06;
            if (lane) {
                return Pixel{0.8f, 0.62f, 0.1f};
            }
        }
        if (face == 5 && std::abs(p.x - 7) < 3 && p.y < 4) {
            // Roller door: horizontal slats.
            const bool seam = std::fmod(p.y, 0.25) < 0.03;
            return seam ? grey(0.2) : grey(0.6);
        }
        if ((face == 0 || face == 1 || face == 4 || face == 5) && p.y < 1.2) {
            return Pixel{colour.r * 0.7f, colour.g * 0.72f, colour.b * 0.8f};
        }
        return Pixel{static_cast<float>(colour.r * g), static_cast<float>(colour.g * g),
                     static_cast<float>(colour.b * g)};
    };
    return room;
}

// A dark room whose ceiling and four walls carry long, thin, evenly spaced strip lights with
// clean edges, so glossy bodies and glass seen from any side show the parallel reflection lines
// of a car studio.
Room stripLights() {
    Room room;
    room.size = {10, 4, 10};
    room.eye = {5, 1.2, 5};
    room.colour = {grey(0.06), grey(0.06), grey(0.05), grey(0.04), grey(0.06), grey(0.06)};
    room.fill = 0.01;
    for (int i = 0; i < 9; ++i) {
        room.lights.push_back({3, 1.0 + i * 1.0, 5, 0.05, 4.4, grey(14)});
    }
    for (int i = 0; i < 3; ++i) {
        const double height = 1.5 + i * 0.8;
        // Walls across x carry strips running along z, walls across z along x.
        room.lights.push_back({0, height, 5, 0.04, 4.0, grey(10)});
        room.lights.push_back({1, height, 5, 0.04, 4.0, grey(10)});
        room.lights.push_back({4, 5, height, 4.0, 0.04, grey(10)});
        room.lights.push_back({5, 5, height, 4.0, 0.04, grey(10)});
    }
    return room;
}

// A quiet room with one large window in front, divided by its frame into six panes; daylight
// through it lights the room.
Room windowFrame() {
    Room room;
    room.size = {6, 3, 6};
    room.eye = {3, 1.3, 3.6};
    room.colour = {grey(0.55), grey(0.55), Pixel{0.42f, 0.38f, 0.34f},
                   grey(0.7),  grey(0.6),  grey(0.55)};
    room.fill = 0.03;
    const Pixel daylight{7.0f, 7.6f, 8.6f};
    constexpr double kBar = 0.05;
    // Three columns and two rows of panes between frame bars, 3.0 x 2.0 m in all.
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 2; ++row) {
            const double paneWidth = (3.0 - 4 * kBar) / 3;
            const double paneHeight = (2.0 - 3 * kBar) / 2;
            const double u = 1.5 + kBar + paneWidth / 2 + column * (paneWidth + kBar);
            const double v = 0.6 + kBar + paneHeight / 2 + row * (paneHeight + kBar);
            room.lights.push_back({4, u, v, paneWidth / 2, paneHeight / 2, daylight});
        }
    }
    return room;
}

// A Gaussian blur of `sigma` pixels, separable, wrapping round horizontally and clamped at
// the poles.
FloatImage blurred(const FloatImage& image, double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> weights;
    double total = 0;
    for (int i = -radius; i <= radius; ++i) {
        weights.push_back(std::exp(-0.5 * i * i / (sigma * sigma)));
        total += weights.back();
    }
    for (double& w : weights) {
        w /= total;
    }
    FloatImage across = image;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            double r = 0, g = 0, b = 0;
            for (int i = -radius; i <= radius; ++i) {
                const Pixel& p = image.at(((x + i) % image.width + image.width) % image.width, y);
                const double w = weights[static_cast<std::size_t>(i + radius)];
                r += p.r * w;
                g += p.g * w;
                b += p.b * w;
            }
            across.at(x, y) = {float(r), float(g), float(b)};
        }
    }
    FloatImage result = across;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            double r = 0, g = 0, b = 0;
            for (int i = -radius; i <= radius; ++i) {
                const Pixel& p = across.at(x, std::clamp(y + i, 0, image.height - 1));
                const double w = weights[static_cast<std::size_t>(i + radius)];
                r += p.r * w;
                g += p.g * w;
                b += p.b * w;
            }
            result.at(x, y) = {float(r), float(g), float(b)};
        }
    }
    return result;
}

FloatImage renderedRoom(const std::string& name) {
    if (name == "simple-room") {
        return render(simpleRoom(), kWidth);
    }
    if (name == "blurred-room") {
        // Rendered small, blurred and enlarged: only the soft light of the room is left.
        return enlarged(blurred(render(furnishedRoom(), 512), 10), kWidth);
    }
    if (name == "workshop") {
        return render(workshop(), kWidth);
    }
    if (name == "strip-lights") {
        return render(stripLights(), kWidth);
    }
    if (name == "window") {
        return render(windowFrame(), kWidth);
    }
    throw std::runtime_error("no rendered room named " + name);
}

// Exposure that puts the log-average luminance at middle gray, then an extended Reinhard curve
// and the sRGB transfer function.
// A rendered room passes its own exposure (1: its radiances are already display levels).
QImage toneMapped(const FloatImage& image, std::optional<double> fixedExposure = std::nullopt) {
    double logSum = 0;
    for (const Pixel& p : image.pixels) {
        logSum += std::log(1e-4 + 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b);
    }
    const double exposure =
        fixedExposure.value_or(0.18 / std::exp(logSum / double(image.pixels.size())));
    constexpr double white = 4.0;
    auto encode = [&](float linear) {
        const double v = linear * exposure;
        const double mapped = std::clamp(v * (1 + v / (white * white)) / (1 + v), 0.0, 1.0);
        const double srgb =
            mapped <= 0.0031308 ? 12.92 * mapped : 1.055 * std::pow(mapped, 1 / 2.4) - 0.055;
        return static_cast<int>(std::lround(std::clamp(srgb, 0.0, 1.0) * 255));
    };
    QImage result(image.width, image.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Pixel& p = image.at(x, y);
            result.setPixel(x, y, qRgb(encode(p.r), encode(p.g), encode(p.b)));
        }
    }
    return result;
}

// Box filter of an 8-bit image to 256x128.
QImage preview(const QImage& image) {
    const int factor = image.width() / 256;
    QImage result(256, 128, QImage::Format_RGB32);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 256; ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < factor; ++dy) {
                for (int dx = 0; dx < factor; ++dx) {
                    const QRgb p = image.pixel(x * factor + dx, y * factor + dy);
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                }
            }
            const int area = factor * factor;
            result.setPixel(
                x, y, qRgb((r + area / 2) / area, (g + area / 2) / area, (b + area / 2) / area));
        }
    }
    return result;
}

std::array<unsigned char, 4> rgbe(const Pixel& p) {
    const float largest = std::max({p.r, p.g, p.b});
    if (largest < 1e-32f) {
        return {0, 0, 0, 0};
    }
    int exponent = 0;
    const float scale = std::frexp(largest, &exponent) * 256.0f / largest;
    return {static_cast<unsigned char>(p.r * scale), static_cast<unsigned char>(p.g * scale),
            static_cast<unsigned char>(p.b * scale), static_cast<unsigned char>(exponent + 128)};
}

// One channel of a scanline in the run-length form of Radiance files: runs of 3 to 127 equal
// bytes as (128 + count, byte), everything else as literal blocks (count, bytes...).
void encodeChannel(const std::vector<unsigned char>& data, std::string& out) {
    std::size_t position = 0;
    while (position < data.size()) {
        std::size_t run = 1;
        while (position + run < data.size() && run < 127 &&
               data[position + run] == data[position]) {
            ++run;
        }
        if (run >= 3) {
            out.push_back(static_cast<char>(128 + run));
            out.push_back(static_cast<char>(data[position]));
            position += run;
            continue;
        }
        // A literal block runs up to the next run of three or more, at most 128 bytes.
        std::size_t end = position;
        while (end < data.size() && end - position < 128) {
            if (end + 2 < data.size() && data[end] == data[end + 1] && data[end] == data[end + 2]) {
                break;
            }
            ++end;
        }
        if (end == position) {
            end = position + 1;
        }
        out.push_back(static_cast<char>(end - position));
        out.append(reinterpret_cast<const char*>(data.data() + position), end - position);
        position = end;
    }
}

std::string radiance(const FloatImage& image) {
    std::string out = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(image.height) +
                      " +X " + std::to_string(image.width) + "\n";
    for (int y = 0; y < image.height; ++y) {
        out.push_back(2);
        out.push_back(2);
        out.push_back(static_cast<char>(image.width >> 8));
        out.push_back(static_cast<char>(image.width & 0xff));
        std::array<std::vector<unsigned char>, 4> channels;
        for (int x = 0; x < image.width; ++x) {
            const auto value = rgbe(image.at(x, y));
            for (int c = 0; c < 4; ++c) {
                channels[c].push_back(value[c]);
            }
        }
        for (const auto& channel : channels) {
            encodeChannel(channel, out);
        }
    }
    return out;
}

QImage plain(const std::string& name) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const double t = double(y) / (image.height() - 1);
        for (int x = 0; x < image.width(); ++x) {
            QRgb colour = qRgb(255, 255, 255);
            if (name == "gradient") {
                // Bright sky fading to a dark floor, in smooth steps of gray.
                const int v = static_cast<int>(std::lround(250 - 210 * t * t * (3 - 2 * t)));
                colour = qRgb(v, v, v);
            } else if (name == "gray") {
                colour = qRgb(128, 128, 128);
            } else if (name == "split-color") {
                colour = x < image.width() / 2 ? qRgb(255, 150, 96) : qRgb(86, 150, 255);
            }
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

std::string encoded(const QImage& image, const char* format, int quality) {
    QImage copy = image;
    copy.setDotsPerMeterX(2835);
    copy.setDotsPerMeterY(2835);
    const QString path = QString::fromStdString(
        (fs::temp_directory_path() / ("mirel-environment-tool." + std::string(format))).string());
    if (!copy.save(path, format, quality)) {
        throw std::runtime_error(std::string("cannot encode ") + format);
    }
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    fs::remove(path.toStdString());
    return bytes;
}

std::string sha256Hex(const std::string& bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
        1) {
        throw std::runtime_error("SHA-256 failed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out + "\"";
}

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

struct Made {
    std::string environmentFile;
    std::string environment, preview, manifest, license;
    int width = 0, height = 0;
    const Provenance* provenance = nullptr;
};

std::string assetJSON(const std::string& file, const std::string& bytes) {
    return "{\n    \"file\": " + quoted(file) +
           ",\n    \"byteCount\": " + std::to_string(bytes.size()) +
           ",\n    \"sha256\": " + quoted(sha256Hex(bytes)) + "\n  }";
}

Made make(const Row& row, const fs::path& worldFolder) {
    Made made;
    QImage eightBit;
    if (row.origin == Origin::drawn) {
        eightBit = plain(row.source);
        made.environmentFile = "environment.png";
        made.environment = encoded(eightBit, "PNG", -1);
        made.provenance = &kDrawn;
    } else {
        const FloatImage image =
            row.origin == Origin::photograph
                ? enlarged(readEXR(worldFolder / (std::string(row.source) + ".exr")), kWidth)
                : renderedRoom(row.source);
        made.provenance = row.origin == Origin::photograph ? &kPhotographic : &kDrawn;
        // A rendered room's radiances are display levels already; a photograph is exposed to
        // middle grey.
        const std::optional<double> exposure =
            row.origin == Origin::rendered ? std::optional<double>(1.0) : std::nullopt;
        eightBit = toneMapped(image, exposure);
        if (row.kind == Kind::radiance) {
            made.environmentFile = "environment.hdr";
            made.environment = radiance(image);
        } else {
            made.environmentFile = "environment.jpg";
            made.environment = encoded(eightBit, "JPEG", kJPEGQuality);
        }
    }
    made.width = eightBit.width();
    made.height = eightBit.height();
    made.preview = encoded(preview(eightBit), "PNG", -1);
    made.manifest = "{\n  \"id\": " + quoted(row.id) + ",\n  \"name\": " + quoted(row.name) +
                    ",\n  \"version\": " + quoted(row.version) +
                    ",\n  \"displayOrder\": " + std::to_string(&row - kRows.data()) +
                    ",\n  \"environment\": " + assetJSON(made.environmentFile, made.environment) +
                    ",\n  \"preview\": " + assetJSON("preview.png", made.preview) + "\n}\n";
    std::string scope;
    for (const char* each : kScope) {
        scope += std::string(scope.empty() ? "" : ", ") + quoted(each);
    }
    made.license = "{\n  \"source\": " + quoted(made.provenance->source) +
                   ",\n  \"rightsHolder\": " + quoted(made.provenance->rightsHolder) +
                   ",\n  \"status\": \"redistributable\",\n  \"reference\": " +
                   quoted(made.provenance->reference) + ",\n  \"scope\": [" + scope + "]\n}\n";
    return made;
}

std::string tableEntry(const Row& row, const Made& made) {
    std::ostringstream out;
    auto digest = [](const std::string& bytes) { return quoted("sha256:" + sha256Hex(bytes)); };
    out << "        {" << quoted(row.id) << ", " << quoted(row.name) << ", " << quoted(row.version)
        << ", " << (&row - kRows.data()) << ", " << quoted(row.id)
        << ", \"EnvironmentPresetManifest.json\", " << made.manifest.size() << ", "
        << digest(made.manifest) << ", \"license.json\", " << made.license.size() << ", "
        << digest(made.license) << ", " << quoted(made.environmentFile) << ", "
        << made.environment.size() << ", " << digest(made.environment) << ", " << made.width << ", "
        << made.height << ", \"preview.png\", " << made.preview.size() << ", "
        << digest(made.preview) << ", 256, 128, \"redistributable\", "
        << (made.provenance == &kPhotographic ? "kPhotographic" : "kDrawn") << "},\n";
    return out.str();
}

std::string table(const std::string& entries) {
    std::ostringstream out;
    auto provenance = [&](const char* name, const Provenance& p) {
        out << "const Provenance " << name << "{" << quoted(p.source) << ", "
            << quoted(p.rightsHolder) << ", " << quoted(p.reference) << "};\n";
    };
    out << "// Made by tools/environments/make_environment_presets together with the files it "
           "pins; do not edit.\n\n"
           "#include \"Mirel/Catalog/Environments/BundledEnvironmentPresetTable.h\"\n\n"
           "namespace mirel::catalog {\n\nnamespace {\n\n"
           "struct Provenance {\n    const char* source;\n    const char* rightsHolder;\n"
           "    const char* reference;\n};\n\n";
    provenance("kPhotographic", kPhotographic);
    provenance("kDrawn", kDrawn);
    out << "\nstruct Row {\n"
           "    const char *id, *name, *version;\n    std::int64_t displayOrder;\n"
           "    const char *directoryName, *manifestFileName;\n    std::int64_t "
           "manifestByteCount;\n"
           "    const char *manifestSHA256, *licenseFileName;\n    std::int64_t licenseByteCount;\n"
           "    const char *licenseSHA256, *environmentFileName;\n"
           "    std::int64_t environmentByteCount;\n    const char* environmentSHA256;\n"
           "    std::int64_t environmentPixelWidth, environmentPixelHeight;\n"
           "    const char* previewFileName;\n    std::int64_t previewByteCount;\n"
           "    const char* previewSHA256;\n"
           "    std::int64_t previewPixelWidth, previewPixelHeight;\n"
           "    const char* licenseStatus;\n    const Provenance& provenance;\n};\n\n"
           "}  // namespace\n\n"
           "const std::vector<BundledEnvironmentPresetDefinition>& "
           "builtInEnvironmentPresetDefinitions() {\n"
           "    static const std::vector<BundledEnvironmentPresetDefinition> definitions = [] {\n"
           "        const Row rows[] = {\n"
        << entries
        << "        };\n"
           "        std::vector<BundledEnvironmentPresetDefinition> result;\n"
           "        for (const Row& row : rows) {\n"
           "            result.push_back({row.id, row.name, row.version, row.displayOrder,\n"
           "                              row.directoryName, row.manifestFileName,\n"
           "                              row.manifestByteCount, row.manifestSHA256,\n"
           "                              row.licenseFileName, row.licenseByteCount,\n"
           "                              row.licenseSHA256, row.environmentFileName,\n"
           "                              row.environmentByteCount, row.environmentSHA256,\n"
           "                              row.environmentPixelWidth, row.environmentPixelHeight,\n"
           "                              row.previewFileName, row.previewByteCount,\n"
           "                              row.previewSHA256, row.previewPixelWidth,\n"
           "                              row.previewPixelHeight, row.licenseStatus,\n"
           "                              row.provenance.source, row.provenance.rightsHolder,\n"
           "                              row.provenance.reference,\n"
           "                              {";
    for (std::size_t i = 0; i < kScope.size(); ++i) {
        out << (i == 0 ? "" : ", ") << quoted(kScope[i]);
    }
    out << "}});\n        }\n        return result;\n    }();\n    return definitions;\n}\n\n"
           "}  // namespace mirel::catalog\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_environment_presets <blender world folder> <repository root>\n";
        return 2;
    }
    try {
        const fs::path world = argv[1];
        const fs::path repository = argv[2];
        const fs::path catalog = repository / "Resources/Environments/EnvironmentPresets";
        fs::remove_all(catalog);
        std::string entries;
        for (const Row& row : kRows) {
            const Made made = make(row, world);
            const fs::path folder = catalog / row.id;
            fs::create_directories(folder);
            write(folder / made.environmentFile, made.environment);
            write(folder / "preview.png", made.preview);
            write(folder / "EnvironmentPresetManifest.json", made.manifest);
            write(folder / "license.json", made.license);
            entries += tableEntry(row, made);
        }
        write(repository / "Mirel/Catalog/Environments/BundledEnvironmentPresetTable.cpp",
              table(entries));
    } catch (const std::exception& error) {
        std::cerr << "make_environment_presets: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
