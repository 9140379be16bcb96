/*
 * Builds complete ICC profiles in memory, and the matrix that moves linear colour between
 * primaries, from one set of chromaticity constants, so the embedded profile and the converted
 * pixels agree. For a profile, the primaries become an RGB to XYZ matrix, that matrix is adapted
 * to D50, and its columns go into tags that are laid out behind a header and a tag table.
 * ProfileBytes does the big-endian writing for each of these parts. Both profiles are built on the
 * first request and shared from then on, while the matrix is computed anew on each call.
 */
#include "Mirel/Render/Raster/OutputColorProfile.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace mirel::render {
namespace {

using Matrix3 = std::array<double, 9>;
using Vector3 = std::array<double, 3>;

struct Chromaticity {
    double x;
    double y;
};

struct Primaries {
    Chromaticity red;
    Chromaticity green;
    Chromaticity blue;
    Chromaticity white;
};

// Both spaces use the same white, (0.3127, 0.3290). linearSRGBToOutputMatrix relies on this: it
// goes through XYZ without any chromatic adaptation.
constexpr Primaries kSRGBPrimaries{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}};
constexpr Primaries kDisplayP3Primaries{
    {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.3127, 0.3290}};
// The profile connection space illuminant as ICC.1 writes it (s15Fixed16 of 0.9642, 1, 0.8249).
constexpr Vector3 kD50{0.9642, 1.0, 0.8249};
// Row-major, taking XYZ to the cone-like responses in which the two whites are compared.
constexpr Matrix3 kBradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                            0.0367, 0.0389, -0.0685, 1.0296};

// Matrices are row-major and act on column vectors, so the product applies `b` first and then `a`.
Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 result{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                sum += a[row * 3 + k] * b[k * 3 + column];
            }
            result[row * 3 + column] = sum;
        }
    }
    return result;
}

Vector3 multiply(const Matrix3& a, const Vector3& v) {
    return {a[0] * v[0] + a[1] * v[1] + a[2] * v[2], a[3] * v[0] + a[4] * v[1] + a[5] * v[2],
            a[6] * v[0] + a[7] * v[1] + a[8] * v[2]};
}

// Adjugate divided by determinant; a, b and c are the cofactors of the first row and serve both
// the determinant and the first column of the result. The determinant must not be zero, which for
// a matrix of primaries means that the three points do not lie on one line.
Matrix3 inverse(const Matrix3& m) {
    const double a = m[4] * m[8] - m[5] * m[7];
    const double b = m[5] * m[6] - m[3] * m[8];
    const double c = m[3] * m[7] - m[4] * m[6];
    const double determinant = m[0] * a + m[1] * b + m[2] * c;
    return {a / determinant,
            (m[2] * m[7] - m[1] * m[8]) / determinant,
            (m[1] * m[5] - m[2] * m[4]) / determinant,
            b / determinant,
            (m[0] * m[8] - m[2] * m[6]) / determinant,
            (m[2] * m[3] - m[0] * m[5]) / determinant,
            c / determinant,
            (m[1] * m[6] - m[0] * m[7]) / determinant,
            (m[0] * m[4] - m[1] * m[3]) / determinant};
}

// XYZ of a chromaticity at luminance Y = 1, so y must not be zero. The white (0.3127, 0.3290)
// gives about (0.9505, 1, 1.0891).
Vector3 xyz(Chromaticity c) {
    return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y};
}

// Linear RGB to CIE XYZ under the primaries' own white point: the columns are the primaries'
// XYZ, scaled so that RGB (1, 1, 1) gives the white point.
Matrix3 rgbToXYZ(const Primaries& primaries) {
    const Vector3 r = xyz(primaries.red);
    const Vector3 g = xyz(primaries.green);
    const Vector3 b = xyz(primaries.blue);
    const Matrix3 columns{r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
    // Solves columns * scale = white: the amount of each primary that together adds up to the
    // white point.
    const Vector3 scale = multiply(inverse(columns), xyz(primaries.white));
    Matrix3 result = columns;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            result[row * 3 + column] *= scale[column];
        }
    }
    return result;
}

// The Bradford chromatic adaptation from `source` to `destination` white (both XYZ).
Matrix3 bradfordAdaptation(const Vector3& source, const Vector3& destination) {
    const Vector3 s = multiply(kBradford, source);
    const Vector3 d = multiply(kBradford, destination);
    // Each cone response is scaled on its own, by destination over source, so the source white
    // lands exactly on the destination white apart from rounding.
    const Matrix3 scale{d[0] / s[0], 0, 0, 0, d[1] / s[1], 0, 0, 0, d[2] / s[2]};
    return multiply(inverse(kBradford), multiply(scale, kBradford));
}

const Primaries& primariesOf(FinalOutputColorSpace colorSpace) {
    return colorSpace == FinalOutputColorSpace::displayP3 ? kDisplayP3Primaries : kSRGBPrimaries;
}

class ProfileBytes {
public:
    // ICC numbers are big-endian, so the high byte goes first whatever the byte order of the
    // machine. Bits above the low 16 are dropped.
    void u16(std::uint32_t value) {
        bytes_.push_back(static_cast<char>((value >> 8) & 0xFF));
        bytes_.push_back(static_cast<char>(value & 0xFF));
    }
    void u32(std::uint32_t value) {
        u16(value >> 16);
        u16(value & 0xFFFF);
    }
    // Longer text is cut to four bytes but shorter text is not padded, so a caller must pass at
    // least four characters to keep the fields behind it in place.
    void signature(std::string_view text) { bytes_.append(text.substr(0, 4)); }
    // Signed fixed point with 16 fraction bits, rounded to nearest: 0.9642 * 65536 = 63189.8
    // becomes 63190, or 0xF6D6. Negative values, which the matrices contain, pass through int32 to
    // keep their two's complement bits: -1.0 becomes 0xFFFF0000.
    void s15Fixed16(double value) {
        u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * 65536.0))));
    }
    void zeros(std::size_t count) { bytes_.append(count, '\0'); }
    // The outer modulo turns a remainder of 4 into 0: size 5 gets three bytes, size 8 gets none.
    void padToFour() { zeros((4 - bytes_.size() % 4) % 4); }
    std::size_t size() const { return bytes_.size(); }
    std::string& text() { return bytes_; }

private:
    std::string bytes_;
};

ProfileBytes xyzTag(const Vector3& value) {
    ProfileBytes tag;
    tag.signature("XYZ ");
    tag.zeros(4);
    for (double component : value) {
        tag.s15Fixed16(component);
    }
    return tag;
}

ProfileBytes multiLocalizedText(std::string_view text) {
    ProfileBytes tag;
    tag.signature("mluc");
    tag.zeros(4);
    tag.u32(1);   // one record
    tag.u32(12);  // record size
    tag.signature("enUS");
    // The length counts bytes, not characters: "sRGB" gives 8, and the whole tag is 28 + 8 = 36
    // bytes.
    tag.u32(static_cast<std::uint32_t>(text.size() * 2));
    tag.u32(28);                   // the text follows the one record
    for (char character : text) {  // ASCII only: UTF-16BE is a zero byte before each
        tag.u16(static_cast<unsigned char>(character));
    }
    return tag;
}

// The IEC 61966-2-1 curve: Y = (aX + b)^g for X >= d, else cX.
ProfileBytes sRGBCurve() {
    ProfileBytes tag;
    tag.signature("para");
    tag.zeros(4);
    // Function type 3 takes five parameters in the order g, a, b, c, d, so the calls below must
    // keep their order.
    tag.u16(3);
    tag.zeros(2);
    tag.s15Fixed16(2.4);
    tag.s15Fixed16(1.0 / 1.055);
    tag.s15Fixed16(0.055 / 1.055);
    tag.s15Fixed16(1.0 / 12.92);
    tag.s15Fixed16(0.04045);
    return tag;
}

std::string buildProfile(FinalOutputColorSpace colorSpace) {
    const Primaries& primaries = primariesOf(colorSpace);
    // The connection space is relative to D50, so the matrix columns have to be adapted from the
    // space's own white; RGB (1, 1, 1) then maps to kD50.
    const Matrix3 adaptation = bradfordAdaptation(xyz(primaries.white), kD50);
    const Matrix3 toPCS = multiply(adaptation, rgbToXYZ(primaries));

    struct Tag {
        const char* signature;
        ProfileBytes data;
        int sharesWith = -1;  // index of an earlier tag whose data this one points at
    };
    ProfileBytes chad;
    chad.signature("sf32");
    chad.zeros(4);
    for (double value : adaptation) {
        chad.s15Fixed16(value);
    }
    std::vector<Tag> tags;
    tags.push_back({"desc", multiLocalizedText(outputICCProfileDescription(colorSpace))});
    tags.push_back({"cprt", multiLocalizedText("No copyright, use freely")});
    tags.push_back({"wtpt", xyzTag(kD50)});
    tags.push_back({"chad", chad});
    // The three colorant tags are the columns of the row-major matrix, hence the steps of three in
    // the indices.
    tags.push_back({"rXYZ", xyzTag({toPCS[0], toPCS[3], toPCS[6]})});
    tags.push_back({"gXYZ", xyzTag({toPCS[1], toPCS[4], toPCS[7]})});
    tags.push_back({"bXYZ", xyzTag({toPCS[2], toPCS[5], toPCS[8]})});
    tags.push_back({"rTRC", sRGBCurve()});
    // 7 is the position of rTRC in this list, counted from zero. Inserting or removing a tag
    // before it means changing this number here and in the next line.
    tags.push_back({"gTRC", {}, 7});
    tags.push_back({"bTRC", {}, 7});

    // Tag data follows the header (128 bytes) and the tag table, each element on a 4-byte
    // boundary.
    const std::size_t tableSize = 4 + 12 * tags.size();
    // Offset and size of each tag. With ten tags the table takes 4 + 12 * 10 = 124 bytes, so the
    // first offset is 128 + 124 = 252.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> placement(tags.size());
    ProfileBytes data;
    for (std::size_t index = 0; index < tags.size(); ++index) {
        if (tags[index].sharesWith >= 0) {
            // The shared entry must come earlier in the list, because its placement has to be
            // filled in already.
            placement[index] = placement[static_cast<std::size_t>(tags[index].sharesWith)];
            continue;
        }
        // Padding comes before the offset is taken, so the offset points at the data. The recorded
        // size leaves the padding out. Aligning within `data` is enough, since header and table
        // together are a multiple of four.
        data.padToFour();
        placement[index] = {static_cast<std::uint32_t>(128 + tableSize + data.size()),
                            static_cast<std::uint32_t>(tags[index].data.size())};
        data.text() += tags[index].data.text();
    }
    data.padToFour();
    const auto totalSize = static_cast<std::uint32_t>(128 + tableSize + data.size());

    ProfileBytes profile;
    profile.u32(totalSize);
    profile.zeros(4);         // preferred CMM
    profile.u32(0x04300000);  // version 4.3
    profile.signature("mntr");
    profile.signature("RGB ");
    profile.signature("XYZ ");
    // A fixed creation date keeps the profile, and every file that carries it, reproducible.
    for (std::uint32_t field : {2026u, 1u, 1u, 0u, 0u, 0u}) {
        profile.u16(field);
    }
    profile.signature("acsp");
    profile.zeros(4 + 4 + 4 + 4 + 8);  // platform, flags, manufacturer, model, attributes
    profile.u32(0);                    // perceptual rendering intent
    for (double component : kD50) {
        profile.s15Fixed16(component);
    }
    // These zeros complete the 128 header bytes that the offsets above count on; a header field of
    // another width would shift every tag.
    profile.zeros(4 + 16 + 28);  // creator, profile ID (not computed), reserved
    profile.u32(static_cast<std::uint32_t>(tags.size()));
    for (std::size_t index = 0; index < tags.size(); ++index) {
        profile.signature(tags[index].signature);
        profile.u32(placement[index].first);
        profile.u32(placement[index].second);
    }
    profile.text() += data.text();
    // text() returns a reference, so without the move the whole string would be copied.
    return std::move(profile.text());
}

}  // namespace

// The function-local statics are initialised once even when threads race for the first call, and
// the returned reference stays valid until static destruction.
const std::string& outputICCProfile(FinalOutputColorSpace colorSpace) {
    static const std::string sRGB = buildProfile(FinalOutputColorSpace::sRGB);
    static const std::string displayP3 = buildProfile(FinalOutputColorSpace::displayP3);
    return colorSpace == FinalOutputColorSpace::displayP3 ? displayP3 : sRGB;
}

std::string_view outputICCProfileDescription(FinalOutputColorSpace colorSpace) {
    return colorSpace == FinalOutputColorSpace::displayP3 ? "Display P3" : "sRGB";
}

// Reads from right to left: linear sRGB to XYZ, then XYZ to the output space. For sRGB the product
// is the identity up to rounding.
std::array<double, 9> linearSRGBToOutputMatrix(FinalOutputColorSpace colorSpace) {
    return multiply(inverse(rgbToXYZ(primariesOf(colorSpace))), rgbToXYZ(kSRGBPrimaries));
}

}  // namespace mirel::render
