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
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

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

struct Row {
    const char* id;
    const char* name;
    const char* version;
    const char* source;  // blender-data image stem, or the plain drawing's name
    Kind kind;
};

// Table order is display order. The identifiers and versions are stored in projects and never
// change; the names describe the images we ship.
const std::array<Row, 12> kRows{{
    {"mirel.environment.ibl-hdr", "Courtyard", "1.1.5", "courtyard", Kind::radiance},
    {"mirel.environment.ref-hdr", "Hotel Room", "1.1.5", "interior", Kind::radiance},
    {"mirel.environment.autoshop-01-8k", "City", "1.1.3", "city", Kind::jpeg},
    {"mirel.environment.studio-small-03-4k", "Photo Studio", "1.1.3", "studio", Kind::jpeg},
    {"mirel.environment.car-fluorescent-blaze-001", "Night", "1.1.3", "night", Kind::jpeg},
    {"mirel.environment.product-soft-light-001", "Forest", "1.1.3", "forest", Kind::jpeg},
    {"mirel.environment.spruit-sunrise-8k", "Sunrise", "1.1.3", "sunrise", Kind::jpeg},
    {"mirel.environment.sunset-fairway-8k", "Sunset", "1.1.3", "sunset", Kind::jpeg},
    {"mirel.environment.grayscale", "Gradient", "1.1.3", "gradient", Kind::png},
    {"mirel.environment.white", "White", "1.1.3", "white", Kind::png},
    {"mirel.environment.gray", "Gray", "1.1.3", "gray", Kind::png},
    {"mirel.environment.split-color", "Split Color", "1.1.3", "split-color", Kind::png},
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
    "Drawn by tools/environments/make_environment_presets of the Mirel project; no third-party "
    "image material",
    "The Mirel project", "Generated content of this repository; see Resources/NOTICE.txt"};
const std::array<const char*, 3> kScope{"installation inside the application bundle", "offline use",
                                        "use in exported projects"};

constexpr int kRadianceWidth = 512;
constexpr int kJPEGWidth = 1024;
constexpr int kPlainWidth = 512;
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

// Box filter to an exact 2:1 size; the source must be a whole multiple of it.
FloatImage resized(const FloatImage& source, int width) {
    const int height = width / 2;
    if (source.width % width != 0 || source.height % height != 0 ||
        source.width / width != source.height / height) {
        throw std::runtime_error("source is not a whole multiple of the target size");
    }
    const int factor = source.width / width;
    FloatImage result{width, height, std::vector<Pixel>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double r = 0, g = 0, b = 0;
            for (int dy = 0; dy < factor; ++dy) {
                for (int dx = 0; dx < factor; ++dx) {
                    const Pixel& p = source.at(x * factor + dx, y * factor + dy);
                    r += p.r;
                    g += p.g;
                    b += p.b;
                }
            }
            const double area = double(factor) * factor;
            result.at(x, y) = {float(r / area), float(g / area), float(b / area)};
        }
    }
    return result;
}

// Exposure that puts the log-average luminance at middle gray, then an extended Reinhard curve
// and the sRGB transfer function.
QImage toneMapped(const FloatImage& image) {
    double logSum = 0;
    for (const Pixel& p : image.pixels) {
        logSum += std::log(1e-4 + 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b);
    }
    const double exposure = 0.18 / std::exp(logSum / double(image.pixels.size()));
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
    QImage image(kPlainWidth, kPlainWidth / 2, QImage::Format_RGB32);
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
    if (row.kind == Kind::png) {
        eightBit = plain(row.source);
        made.environmentFile = "environment.png";
        made.environment = encoded(eightBit, "PNG", -1);
        made.provenance = &kDrawn;
    } else {
        const FloatImage source = readEXR(worldFolder / (std::string(row.source) + ".exr"));
        made.provenance = &kPhotographic;
        if (row.kind == Kind::radiance) {
            const FloatImage small = resized(source, kRadianceWidth);
            made.environmentFile = "environment.hdr";
            made.environment = radiance(small);
            eightBit = toneMapped(small);
        } else {
            const FloatImage sized = resized(source, kJPEGWidth);
            eightBit = toneMapped(sized);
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
