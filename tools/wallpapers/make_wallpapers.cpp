// Draws the bundled wallpapers: 180 abstract 3840 x 2160 JPEG images in seven categories, each
// category a family of designs of our own (pastel colour fields with petals, sunsets over layered
// hills, radiant bursts, glowing energy ribbons, thin-film iridescence, night skies with aurora,
// frosted glass panels over colour).
//
// Usage: make_wallpapers <Resources/Wallpapers/Images folder>
//
// Deterministic: every image draws its numbers from a generator of our own seeded with its name,
// all arithmetic is plain double precision, and Qt encodes the JPEGs with fixed settings, so the
// same build writes the same bytes. The "macos" and "quorvel" folders are left as they are (they
// ship empty). Images are drawn by up to four threads.

#include <QImage>
#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kQuality = 90;
constexpr double kPi = 3.14159265358979323846;

struct Colour {
    double r = 0, g = 0, b = 0;
    Colour operator+(Colour o) const { return {r + o.r, g + o.g, b + o.b}; }
    Colour operator*(double k) const { return {r * k, g * k, b * k}; }
    Colour operator*(Colour o) const { return {r * o.r, g * o.g, b * o.b}; }
};

Colour mix(Colour a, Colour b, double t) {
    return a * (1 - t) + b * t;
}

Colour rgb(int hex) {
    return {((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0};
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

double smoothstep(double a, double b, double x) {
    const double t = clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

// splitmix64: a small generator whose sequence is fixed by its seed on every platform.
class Random {
public:
    explicit Random(const std::string& name) {
        for (const char c : name) {
            state_ = (state_ ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        }
    }
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform(double low = 0, double high = 1) {
        return low + (high - low) * double(next() >> 11) / double(1ull << 53);
    }
    int integer(int low, int high) {  // inclusive
        return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[next() % items.size()];
    }

private:
    std::uint64_t state_ = 0xCBF29CE484222325ull;
};

// Hash of integer lattice coordinates to 0..1.
double hash(std::int64_t x, std::int64_t y, std::uint64_t seed) {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^ seed;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return double(h >> 11) / double(1ull << 53);
}

// Smooth value noise and its fractal sum, in 0..1.
double noise(double x, double y, std::uint64_t seed) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx);
    const auto iy = static_cast<std::int64_t>(fy);
    const double tx = x - fx;
    const double ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx);
    const double sy = ty * ty * (3 - 2 * ty);
    const double a = hash(ix, iy, seed);
    const double b = hash(ix + 1, iy, seed);
    const double c = hash(ix, iy + 1, seed);
    const double d = hash(ix + 1, iy + 1, seed);
    return (a * (1 - sx) + b * sx) * (1 - sy) + (c * (1 - sx) + d * sx) * sy;
}

double fbm(double x, double y, std::uint64_t seed, int octaves = 4) {
    double sum = 0;
    double amplitude = 0.5;
    double total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * noise(x, y, seed + static_cast<std::uint64_t>(i) * 101);
        total += amplitude;
        x = x * 2.03 + 17.1;
        y = y * 2.03 - 9.7;
        amplitude *= 0.5;
    }
    return sum / total;
}

// A smooth scalar field worked out on a grid of one sample every `kStep` pixels and read back
// bilinearly: the low-frequency noise of a design costs a fraction of a per-pixel evaluation.
class CoarseField {
public:
    static constexpr int kStep = 8;
    explicit CoarseField(const std::function<double(double, double)>& field)
        : columns_(kWidth / kStep + 2),
          rows_(kHeight / kStep + 2),
          values_(static_cast<std::size_t>(columns_ * rows_)) {
        for (int j = 0; j < rows_; ++j) {
            for (int i = 0; i < columns_; ++i) {
                values_[static_cast<std::size_t>(j * columns_ + i)] =
                    field(double(i * kStep) / kHeight, double(j * kStep) / kHeight);
            }
        }
    }
    double operator()(double x, double y) const {
        const double fx = std::clamp(x * kHeight / kStep, 0.0, double(columns_ - 1.001));
        const double fy = std::clamp(y * kHeight / kStep, 0.0, double(rows_ - 1.001));
        const int i = static_cast<int>(fx);
        const int j = static_cast<int>(fy);
        const double tx = fx - i;
        const double ty = fy - j;
        const auto at = [&](int a, int b) {
            return values_[static_cast<std::size_t>(b * columns_ + a)];
        };
        return (at(i, j) * (1 - tx) + at(i + 1, j) * tx) * (1 - ty) +
               (at(i, j + 1) * (1 - tx) + at(i + 1, j + 1) * tx) * ty;
    }

private:
    int columns_, rows_;
    std::vector<double> values_;
};

// A cosine palette a + b cos(2 pi (c t + d)) (Quilez), per channel.
Colour palette(double t, Colour a, Colour b, Colour c, Colour d) {
    return {a.r + b.r * std::cos(2 * kPi * (c.r * t + d.r)),
            a.g + b.g * std::cos(2 * kPi * (c.g * t + d.g)),
            a.b + b.b * std::cos(2 * kPi * (c.b * t + d.b))};
}

// A design: given its generator, returns the colour (linear 0..1, sRGB-encoded later as given)
// of a point in the unit-height frame, x in 0..aspect, y in 0..1 downwards.
using Shader = std::function<Colour(double x, double y)>;
constexpr double kAspect = double(kWidth) / kHeight;

// ---- Spring: pastel colour fields with soft petals --------------------------------------------

Shader spring(Random& random) {
    const std::vector<std::vector<int>> palettes{
        {0xA8DDA0, 0xF7B6CF, 0xFFE58A, 0x9FD3EE, 0x7FCB92},
        {0xF9B9D2, 0xB9E39E, 0xFFD59A, 0xAFC8FF, 0xF59AB8},
        {0xB6E8C8, 0xFFC79E, 0xE0B8F2, 0xA8DDEB, 0xFFEE8A},
        {0xDDF2A6, 0xFFAFC3, 0x9EDFC2, 0xFFD07A, 0xC7B6F2}};
    const auto& colours = random.pick(palettes);
    struct Point {
        double x, y, weight;
        Colour colour;
    };
    std::vector<Point> points;
    const int count = random.integer(4, 6);
    for (int i = 0; i < count; ++i) {
        points.push_back({random.uniform(0, kAspect), random.uniform(0, 1),
                          random.uniform(0.6, 1.4),
                          rgb(colours[static_cast<std::size_t>(i) % colours.size()])});
    }
    struct Petal {
        double x, y, radius, softness, strength;
        Colour colour;
    };
    std::vector<Petal> petals;
    const int petalCount = random.integer(10, 24);
    for (int i = 0; i < petalCount; ++i) {
        petals.push_back({random.uniform(0, kAspect), random.uniform(0, 1),
                          random.uniform(0.02, 0.12), random.uniform(0.2, 0.9),
                          random.uniform(0.45, 0.85),
                          rgb(random.pick(colours)) * random.uniform(0.92, 1.02)});
    }
    const std::uint64_t seed = random.next();
    const auto veil = std::make_shared<CoarseField>(
        [seed](double x, double y) { return fbm(x * 3, y * 3, seed) - 0.5; });
    return [points, petals, veil](double x, double y) {
        Colour sum;
        double total = 0;
        for (const Point& p : points) {
            const double d2 = (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y);
            const double w = p.weight / (d2 * d2 + 0.002);
            sum = sum + p.colour * w;
            total += w;
        }
        Colour c = sum * (1 / total);
        for (const Petal& p : petals) {
            // A petal adds nothing at or past its radius; most pixels lie outside most petals,
            // so those skip the distance (the margin keeps every pixel near the rim exact).
            const double d2 = (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y);
            if (d2 > p.radius * p.radius * (1 + 1e-9))
                continue;
            const double d = std::hypot(x - p.x, y - p.y);
            const double edge = smoothstep(p.radius, p.radius * (1 - p.softness), d);
            c = mix(c, p.colour, edge * p.strength);
        }
        const double grain = (*veil)(x, y);
        return c + Colour{grain, grain, grain} * 0.04;
    };
}

// ---- Sunset: a sky over layered hills, the far ones hazier ------------------------------------

Shader sunset(Random& random) {
    const std::vector<std::array<int, 4>> skies{{0x2B1B4F, 0x8C3A6B, 0xF08A4B, 0xFFD08A},
                                                {0x1A2348, 0x5B3C88, 0xE26D5A, 0xFFC56E},
                                                {0x3B1F3F, 0xB0475E, 0xF79A5B, 0xFFE3A3},
                                                {0x14203A, 0x3F4E8C, 0xD9746A, 0xF6B57E}};
    const auto sky = random.pick(skies);
    const double sunX = random.uniform(0.25, kAspect - 0.25);
    const double sunY = random.uniform(0.45, 0.68);
    const double sunRadius = random.uniform(0.05, 0.1);
    const int layers = random.integer(3, 5);
    std::vector<std::array<double, 5>> ridges;  // base height, amplitude, frequency, phase, seed
    for (int i = 0; i < layers; ++i) {
        const double t = double(i) / (layers - 1);
        ridges.push_back({0.58 + 0.34 * t + random.uniform(-0.02, 0.02),
                          random.uniform(0.03, 0.09) * (1 - 0.4 * t), random.uniform(1.5, 4.0),
                          random.uniform(0, 10), double(random.next() % 100000)});
    }
    const Colour ground = rgb(0x120C1E);
    // The ridges depend on x alone: their heights are worked out once per pixel column.
    std::vector<std::vector<double>> heights(ridges.size(), std::vector<double>(kWidth));
    for (std::size_t i = 0; i < ridges.size(); ++i) {
        const auto& r = ridges[i];
        const auto seed = static_cast<std::uint64_t>(r[4]);
        for (int column = 0; column < kWidth; ++column) {
            const double x = (column + 0.5) / kHeight;
            heights[i][static_cast<std::size_t>(column)] =
                r[0] - r[1] * (std::sin(x * r[2] + r[3]) * 0.6 +
                               (fbm(x * r[2], r[3], seed, 3) - 0.5) * 1.6);
        }
    }
    return [sky, sunX, sunY, sunRadius, heights, ground](double x, double y) {
        const auto column = static_cast<std::size_t>(std::clamp(int(x * kHeight), 0, kWidth - 1));
        const double t = clamp01(y / sunY);
        Colour c = t < 0.5 ? mix(rgb(sky[0]), rgb(sky[1]), t * 2)
                           : mix(rgb(sky[1]), rgb(sky[2]), (t - 0.5) * 2);
        const double d = std::hypot(x - sunX, y - sunY);
        c = c + rgb(sky[3]) * (0.55 * std::exp(-d * d / 0.02));
        c = mix(c, rgb(sky[3]), smoothstep(sunRadius, sunRadius * 0.92, d));
        if (y > sunY) {
            c = mix(c, rgb(sky[2]), 0.6);
        }
        for (std::size_t i = 0; i < heights.size(); ++i) {
            const double h = heights[i][column];
            if (y > h) {
                const double depth = double(i + 1) / double(heights.size());
                c = mix(mix(rgb(sky[2]), rgb(sky[1]), 0.5), ground, 0.35 + 0.65 * depth);
                c = c * (1 - 0.25 * smoothstep(h, h + 0.15, y));
            }
        }
        return c;
    };
}

// ---- Radiant: rays and rings bursting from a point --------------------------------------------

Shader radiant(Random& random) {
    const double cx = random.uniform(0.3, kAspect - 0.3);
    const double cy = random.uniform(0.25, 0.75);
    const int rays = random.integer(12, 36);
    const double twist = random.uniform(-1.2, 1.2);
    const double ringFrequency = random.uniform(8, 22);
    const double hueShift = random.uniform(0, 1);
    const double spread = random.uniform(0.3, 0.8);
    return [=](double x, double y) {
        const double dx = x - cx;
        const double dy = y - cy;
        const double r = std::hypot(dx, dy);
        const double angle = std::atan2(dy, dx) + twist * r;
        const double ray = std::pow(0.5 + 0.5 * std::cos(angle * rays), 6.0);
        const double ring = 0.5 + 0.5 * std::cos(r * ringFrequency * 2 * kPi);
        const double t = hueShift + r * spread + 0.08 * ray;
        Colour c =
            palette(t, {0.55, 0.45, 0.5}, {0.45, 0.4, 0.45}, {1.0, 1.0, 1.0}, {0.0, 0.15, 0.35});
        const double glow = std::exp(-r * 3.2);
        c = c * (0.35 + 0.45 * ray * std::exp(-r * 1.2) + 0.2 * ring * std::exp(-r * 2));
        return c + Colour{1.0, 0.95, 0.85} * (glow * 0.9);
    };
}

// ---- Energy: glowing ribbons flowing across a dark field --------------------------------------

Shader energy(Random& random) {
    struct Ribbon {
        double base, amplitude, frequency, phase, width, hue;
    };
    std::vector<Ribbon> ribbons;
    const int count = random.integer(4, 9);
    const double hueStart = random.uniform(0, 1);
    for (int i = 0; i < count; ++i) {
        ribbons.push_back({random.uniform(0.3, 0.7), random.uniform(0.08, 0.25),
                           random.uniform(0.6, 2.2), random.uniform(0, 2 * kPi),
                           random.uniform(0.002, 0.012), hueStart + random.uniform(0, 0.35)});
    }
    const Colour background = mix(rgb(0x05060F), rgb(0x140A2A), random.uniform(0, 1));
    const std::uint64_t seed = random.next();
    const auto wobbles = std::make_shared<CoarseField>(
        [seed](double x, double y) { return (fbm(x * 1.5, y * 1.5, seed, 3) - 0.5) * 0.12; });
    // Each ribbon's colour, and its centre line before the wobble, worked out once (the centre
    // per pixel column).
    std::vector<Colour> hues;
    std::vector<std::vector<double>> centres;
    for (const Ribbon& r : ribbons) {
        hues.push_back(
            palette(r.hue, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {1, 1, 1}, {0.0, 0.33, 0.67}));
        std::vector<double> line(kWidth);
        for (int column = 0; column < kWidth; ++column) {
            const double x = (column + 0.5) / kHeight;
            line[static_cast<std::size_t>(column)] =
                r.base + r.amplitude * std::sin(x * r.frequency + r.phase);
        }
        centres.push_back(std::move(line));
    }
    return [ribbons, hues, centres, background, wobbles](double x, double y) {
        Colour c = background * (1 - 0.4 * y);
        const double wobble = (*wobbles)(x, y);
        const auto column = static_cast<std::size_t>(std::clamp(int(x * kHeight), 0, kWidth - 1));
        for (std::size_t i = 0; i < ribbons.size(); ++i) {
            const double width = ribbons[i].width;
            const double d = std::abs(y - centres[i][column] - wobble);
            c = c + hues[i] * (width / (d + width) * 0.5);
            if (d < width * 6) {
                c = c + Colour{1, 1, 1} * (0.6 * std::exp(-d * d / (width * width * 0.5)));
            }
        }
        return c;
    };
}

// ---- Iridescent: thin-film colours over folded silk -------------------------------------------

Shader iridescent(Random& random) {
    const double scale = random.uniform(0.8, 2.2);
    const double thickness = random.uniform(1.5, 3.5);
    const double offset = random.uniform(0, 1);
    const double brightness = random.uniform(0.75, 0.95);
    const std::uint64_t seed = random.next();
    const std::uint64_t warpSeed = random.next();
    // The film's thickness and the folds of the silk, both smooth, on the coarse grid.
    const auto warped = [=](double x, double y, bool folds) {
        const double wx = x * scale + 1.6 * fbm(x * scale, y * scale, warpSeed, 3);
        const double wy = y * scale + 1.6 * fbm(x * scale + 5.2, y * scale + 1.3, warpSeed, 3);
        const double thicknessAt = fbm(wx, wy, seed, 4);
        return folds ? 0.5 + 0.5 * std::sin((wx + wy) * 3.0 + thicknessAt * 6.0) : thicknessAt;
    };
    const auto films =
        std::make_shared<CoarseField>([warped](double x, double y) { return warped(x, y, false); });
    const auto folds =
        std::make_shared<CoarseField>([warped](double x, double y) { return warped(x, y, true); });
    return [=](double x, double y) {
        const double fbmFilm = (*films)(x, y);
        const double fold = (*folds)(x, y);
        // Thin-film interference: a rainbow that repeats with the film's thickness, seen through
        // a pearly white sheen.
        const Colour film = palette(offset + thickness * fbmFilm, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5},
                                    {1.0, 1.0, 1.0}, {0.0, 0.33, 0.67});
        const Colour pearl = mix(film, Colour{0.96, 0.95, 1.0}, 0.38);
        return mix(pearl * brightness, Colour{1, 1, 1}, 0.3 * std::pow(fold, 8.0));
    };
}

// ---- Midnight: a night sky with stars, aurora and a moon --------------------------------------

Shader midnight(Random& random) {
    const Colour top = mix(rgb(0x02030A), rgb(0x0A1030), random.uniform(0, 1));
    const Colour bottom = mix(rgb(0x0E1A3C), rgb(0x1C1240), random.uniform(0, 1));
    const bool aurora = random.uniform() < 0.7;
    const Colour crown = random.uniform() < 0.5 ? Colour{0.55, 0.3, 0.9} : Colour{0.2, 0.7, 0.9};
    const double auroraY = random.uniform(0.25, 0.45);
    // A sky without aurora always has the moon, and a city's glow on the horizon.
    const bool moon = !aurora || random.uniform() < 0.5;
    const double moonX = random.uniform(0.2, kAspect - 0.2);
    const double moonY = random.uniform(0.12, 0.35);
    const std::uint64_t seed = random.next();
    // The aurora's lower edge depends on x alone.
    std::vector<double> edge(kWidth);
    for (int column = 0; column < kWidth; ++column) {
        const double x = (column + 0.5) / kHeight;
        edge[static_cast<std::size_t>(column)] =
            auroraY + 0.08 * std::sin(x * 2.1 + 1.3) + 0.06 * (fbm(x * 2, 0.5, seed + 7, 3) - 0.5);
    }
    return [=](double x, double y) {
        Colour c = mix(top, bottom, y);
        // Stars: one chance per cell of a 1/300 unit grid, a tiny disc of varying brightness.
        constexpr double kCell = 1.0 / 300;
        const auto cx = static_cast<std::int64_t>(std::floor(x / kCell));
        const auto cy = static_cast<std::int64_t>(std::floor(y / kCell));
        if (hash(cx, cy, seed) < 0.08) {
            const double sx = (cx + 0.2 + 0.6 * hash(cx, cy, seed + 1)) * kCell;
            const double sy = (cy + 0.2 + 0.6 * hash(cx, cy, seed + 2)) * kCell;
            const double d = std::hypot(x - sx, y - sy) / kCell;
            const double brightness = 0.25 + 0.75 * std::pow(hash(cx, cy, seed + 3), 2.0);
            c = c + Colour{0.9, 0.93, 1.0} * (1.4 * brightness * std::exp(-d * d * 40));
        }
        if (aurora) {
            const auto column =
                static_cast<std::size_t>(std::clamp(int(x * kHeight), 0, kWidth - 1));
            // A sharp lower edge, the light fading upwards in vertical streaks.
            const double d = y - edge[column];
            const double curtain = d > 0 ? std::exp(-d * 70) : std::exp(d * 4.5);
            const double streaks = 0.45 + 0.55 * noise(x * 60, 0.3, seed + 9);
            // Green at the edge, turning to the sky's violet or teal higher up.
            const Colour hue = mix(Colour{0.25, 1.0, 0.55}, crown, clamp01(-d * 3));
            c = c + hue * (curtain * streaks * 1.2);
        }
        if (!aurora) {
            c = c + Colour{0.35, 0.22, 0.45} * (0.5 * std::exp(-(1 - y) * 6));
        }
        if (moon) {
            const double d = std::hypot(x - moonX, y - moonY);
            c = c + Colour{0.6, 0.65, 0.8} * (0.25 * std::exp(-d * d / 0.01));
            c = mix(c, Colour{0.95, 0.95, 0.9}, smoothstep(0.045, 0.042, d));
        }
        return c;
    };
}

// ---- Glassmorphism: frosted glass panels over soft colour -------------------------------------

Shader glassmorphism(Random& random) {
    struct Blob {
        double x, y, radius;
        Colour colour;
    };
    const std::vector<int> colours{0xFF6B9A, 0x7A5CFF, 0x3CC8FF, 0xFFB84D, 0x45E0A8, 0xFF7A59};
    std::vector<Blob> blobs;
    const int count = random.integer(3, 6);
    for (int i = 0; i < count; ++i) {
        blobs.push_back({random.uniform(0, kAspect), random.uniform(0, 1), random.uniform(0.2, 0.5),
                         rgb(random.pick(colours))});
    }
    struct Panel {
        double x, y, halfWidth, halfHeight, radius;
    };
    std::vector<Panel> panels;
    const int panelCount = random.integer(1, 3);
    for (int i = 0; i < panelCount; ++i) {
        const double w = random.uniform(0.25, 0.6);
        const double h = random.uniform(0.18, 0.35);
        panels.push_back({random.uniform(w, kAspect - w), random.uniform(h + 0.05, 0.95 - h), w, h,
                          random.uniform(0.03, 0.08)});
    }
    const Colour base = mix(rgb(0x101426), rgb(0xEEF0F8), random.uniform() < 0.5 ? 0.1 : 0.9);
    const auto field = [blobs, base](double x, double y, double softness) {
        Colour c = base;
        for (const Blob& b : blobs) {
            const double d = std::hypot(x - b.x, y - b.y) / (b.radius * softness);
            c = mix(c, b.colour, std::exp(-d * d) * 0.9);
        }
        return c;
    };
    return [field, panels](double x, double y) {
        Colour c = field(x, y, 1.0);
        for (const Panel& p : panels) {
            const double qx = std::abs(x - p.x) - (p.halfWidth - p.radius);
            const double qy = std::abs(y - p.y) - (p.halfHeight - p.radius);
            const double distance = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) +
                                    std::min(std::max(qx, qy), 0.0) - p.radius;
            // Inside: the colour seen through frost (wider blobs), lightened; a bright rim and a
            // soft drop shadow outside.
            if (distance < 0) {
                const Colour frosted = field(x, y, 1.8);
                c = mix(frosted, Colour{1, 1, 1}, 0.22 + 0.08 * (p.y - y) / p.halfHeight);
                c = mix(c, Colour{1, 1, 1}, 0.5 * smoothstep(-0.004, 0.0, distance));
            } else {
                c = c * (1 - 0.18 * std::exp(-distance * 30) * smoothstep(-0.02, 0.04, y - p.y));
            }
        }
        return c;
    };
}

struct Category {
    const char* id;
    int count;
    Shader (*design)(Random&);
};

// 180 images in all, the catalog's limit, across the seven folders we fill.
const std::array<Category, 7> kCategories{{{"spring", 26, spring},
                                           {"sunset", 26, sunset},
                                           {"radiant", 26, radiant},
                                           {"energy", 26, energy},
                                           {"iridescent", 26, iridescent},
                                           {"midnight", 25, midnight},
                                           {"glassmorphism", 25, glassmorphism}}};

struct Job {
    const Category* category;
    int number;
    fs::path path;
};

int channel(double value, double dither) {
    // The sum is never negative (the dither lies in 0..1), so truncation is its floor, without
    // the library call floor costs on the baseline instruction set.
    return std::clamp(static_cast<int>(clamp01(value) * 255 + dither), 0, 255);
}

void draw(const Job& job) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%02d", job.category->id, job.number);
    Random random(name);
    const Shader shader = job.category->design(random);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = (y + 0.5) / kHeight;
        for (int x = 0; x < kWidth; ++x) {
            const Colour c = shader((x + 0.5) / kHeight, v);
            // A fixed per-pixel dither keeps smooth gradients free of bands in 8 bits.
            const double dither = hash(x, y, 77);
            row[x] = qRgb(channel(c.r, dither), channel(c.g, dither), channel(c.b, dither));
        }
    }
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    if (!image.save(QString::fromStdString(job.path.string()), "JPEG", kQuality)) {
        throw std::runtime_error("cannot write " + job.path.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_wallpapers <Resources/Wallpapers/Images>\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<Job> jobs;
    try {
        for (const Category& category : kCategories) {
            const fs::path folder = root / category.id;
            fs::create_directories(folder);
            // Only our own images are replaced; anything else in the folder stays.
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string file = entry.path().filename().string();
                if (file.rfind(std::string(category.id) + "-", 0) == 0 &&
                    entry.path().extension() == ".jpg") {
                    fs::remove(entry.path());
                }
            }
            for (int number = 1; number <= category.count; ++number) {
                char file[64];
                std::snprintf(file, sizeof file, "%s-%02d.jpg", category.id, number);
                jobs.push_back({&category, number, folder / file});
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "make_wallpapers: " << error.what() << "\n";
        return 1;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            for (std::size_t index = next++; index < jobs.size() && !failed; index = next++) {
                try {
                    draw(jobs[index]);
                } catch (const std::exception& error) {
                    std::cerr << "make_wallpapers: " << error.what() << "\n";
                    failed = true;
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return failed ? 1 : 0;
}
