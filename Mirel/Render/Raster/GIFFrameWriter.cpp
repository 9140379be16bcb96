/*
 * Encodes one RGBA image as a complete GIF in memory, ignoring alpha. Images of up to 256 colours
 * keep them exactly; others are counted into a coarse histogram, reduced by median cut and mapped
 * to the nearest palette entry. Both ways end in one palette and an index per pixel, which giflib
 * compresses row by row into a byte vector.
 */
#include "Mirel/Render/Raster/GIFFrameWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <map>

#include "Mirel/Render/Raster/RasterFrameComposite.h"

namespace mirel::render {
namespace {

using Color = std::array<std::uint8_t, 3>;

// Five bits per channel give 32 levels each and 32768 bins in all.
constexpr int kBinBits = 5;
constexpr int kBinCount = 1 << (3 * kBinBits);

// Packs the top bits as red, green, blue: (255, 128, 0) becomes levels 31, 16, 0 and bin 31 * 1024
// + 16 * 32 = 32256.
int binOf(const std::uint8_t* rgb) {
    return ((rgb[0] >> (8 - kBinBits)) << (2 * kBinBits)) |
           ((rgb[1] >> (8 - kBinBits)) << kBinBits) | (rgb[2] >> (8 - kBinBits));
}

// The sums hold full 8-bit values, so a palette colour is the true mean of its pixels and not the
// centre of a bin.
struct Bin {
    std::uint64_t count = 0;
    std::array<std::uint64_t, 3> sums{};
};

// A box of occupied histogram bins, split at the median of its widest channel.
struct Box {
    std::vector<int> bins;
    std::uint64_t count = 0;
};

// Reverses binOf for one channel, 0 being red: bin 32256 gives 16 for channel 1.
int channelOfBin(int bin, int channel) {
    return (bin >> ((2 - channel) * kBinBits)) & ((1 << kBinBits) - 1);
}

std::vector<Color> medianCutPalette(const std::vector<Bin>& histogram) {
    Box all;
    for (int bin = 0; bin < kBinCount; ++bin) {
        if (histogram[static_cast<std::size_t>(bin)].count > 0) {
            all.bins.push_back(bin);
            all.count += histogram[static_cast<std::size_t>(bin)].count;
        }
    }
    std::vector<Box> boxes{all};
    // Stops early when every box is down to one bin, so the palette can have fewer than 256
    // colours.
    while (boxes.size() < 256) {
        // The most populous box that can still be split goes next.
        int chosen = -1;
        for (std::size_t index = 0; index < boxes.size(); ++index) {
            if (boxes[index].bins.size() > 1 &&
                (chosen < 0 ||
                 boxes[index].count > boxes[static_cast<std::size_t>(chosen)].count)) {
                chosen = static_cast<int>(index);
            }
        }
        if (chosen < 0) {
            break;
        }
        Box& box = boxes[static_cast<std::size_t>(chosen)];
        int widest = 0;
        int widestRange = -1;
        for (int channel = 0; channel < 3; ++channel) {
            int low = 255;
            int high = 0;
            for (int bin : box.bins) {
                low = std::min(low, channelOfBin(bin, channel));
                high = std::max(high, channelOfBin(bin, channel));
            }
            // The strict comparison gives ties to the earlier channel, red before green before
            // blue.
            if (high - low > widestRange) {
                widestRange = high - low;
                widest = channel;
            }
        }
        std::stable_sort(box.bins.begin(), box.bins.end(), [&](int a, int b) {
            return channelOfBin(a, widest) < channelOfBin(b, widest);
        });
        std::uint64_t running = 0;
        std::size_t split = 1;
        // Stops at the bin where half the pixels are reached. Counts 5, 1, 1 split after the first
        // bin, since 5 * 2 >= 7. Leaving out the last bin keeps the upper box from being empty.
        for (std::size_t index = 0; index + 1 < box.bins.size(); ++index) {
            running += histogram[static_cast<std::size_t>(box.bins[index])].count;
            split = index + 1;
            if (running * 2 >= box.count) {
                break;
            }
        }
        Box upper;
        upper.bins.assign(box.bins.begin() + static_cast<std::ptrdiff_t>(split), box.bins.end());
        box.bins.resize(split);
        for (int bin : upper.bins) {
            upper.count += histogram[static_cast<std::size_t>(bin)].count;
        }
        // Has to come before the push_back, which may reallocate the vector and leave the box
        // reference dangling.
        box.count -= upper.count;
        boxes.push_back(std::move(upper));
    }
    std::vector<Color> palette;
    for (const Box& box : boxes) {
        std::array<std::uint64_t, 3> sums{};
        for (int bin : box.bins) {
            for (int c = 0; c < 3; ++c) {
                sums[static_cast<std::size_t>(c)] +=
                    histogram[static_cast<std::size_t>(bin)].sums[static_cast<std::size_t>(c)];
            }
        }
        Color color{};
        for (std::size_t c = 0; c < 3; ++c) {
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) /
            // 4 = 3. The count can't be zero, as boxes hold occupied bins only.
            color[c] = static_cast<std::uint8_t>((sums[c] + box.count / 2) / box.count);
        }
        palette.push_back(color);
    }
    return palette;
}

int nearest(const std::vector<Color>& palette, const std::uint8_t* rgb) {
    int best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is always
    // taken; later ties keep the lower index.
    int bestDistance = 1 << 30;
    for (std::size_t index = 0; index < palette.size(); ++index) {
        int distance = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const int d = static_cast<int>(palette[index][c]) - rgb[c];
            distance += d * d;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(index);
        }
    }
    return best;
}

// Write callback for giflib; UserData is the vector given to EGifOpen. Returning the full length
// reports success.
int appendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* output = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    output->insert(output->end(), bytes, bytes + length);
    return length;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeGIFFrame(const RasterFrameImage& image) {
    const std::size_t pixelCount =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    // GIF stores width and height in 16 bits, hence the limit of 65535.
    if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535 ||
        image.rgba.size() != pixelCount * 4) {
        return std::nullopt;
    }

    // Frames of few colours (flat backgrounds, tests) keep their exact colours.
    std::map<Color, int> exact;
    // Stops at the 257th distinct colour, which is enough to know that the exact palette won't do.
    for (std::size_t pixel = 0; pixel < pixelCount && exact.size() <= 256; ++pixel) {
        const std::uint8_t* rgb = &image.rgba[pixel * 4];
        exact.emplace(Color{rgb[0], rgb[1], rgb[2]}, 0);
    }
    std::vector<Color> palette;
    std::vector<int> indexOfBin;
    if (exact.size() <= 256) {
        for (auto& [color, index] : exact) {
            index = static_cast<int>(palette.size());
            palette.push_back(color);
        }
    } else {
        std::vector<Bin> histogram(kBinCount);
        for (std::size_t pixel = 0; pixel < pixelCount; ++pixel) {
            const std::uint8_t* rgb = &image.rgba[pixel * 4];
            Bin& bin = histogram[static_cast<std::size_t>(binOf(rgb))];
            ++bin.count;
            for (std::size_t c = 0; c < 3; ++c) {
                bin.sums[c] += rgb[c];
            }
        }
        palette = medianCutPalette(histogram);
        // An empty indexOfBin marks the exact way in the row loop; -1 marks a bin not looked up
        // yet.
        indexOfBin.assign(kBinCount, -1);
    }

    // giflib accepts only colour maps whose size is a power of two, so 5 colours take a table of 8
    // and the spare entries stay black.
    int tableSize = 2;
    while (tableSize < static_cast<int>(palette.size())) {
        tableSize *= 2;
    }
    std::vector<GifColorType> colors(static_cast<std::size_t>(tableSize), GifColorType{0, 0, 0});
    for (std::size_t index = 0; index < palette.size(); ++index) {
        colors[index] = GifColorType{palette[index][0], palette[index][1], palette[index][2]};
    }

    std::vector<std::uint8_t> output;
    int error = 0;
    GifFileType* gif = EGifOpen(&output, appendBytes, &error);
    if (gif == nullptr) {
        return std::nullopt;
    }
    ColorMapObject* colorMap = GifMakeMapObject(tableSize, colors.data());
    bool written = colorMap != nullptr;
    if (written) {
        // Asks for GIF89a; it must precede the screen descriptor call, which writes the version.
        EGifSetGifVersion(gif, true);
        // The image gets no colour map of its own, so it uses the screen's.
        written = EGifPutScreenDesc(gif, image.width, image.height, 8, 0, colorMap) == GIF_OK &&
                  EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) == GIF_OK;
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(image.width));
    for (int row = 0; written && row < image.height; ++row) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* rgb =
                &image.rgba[(static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) +
                             static_cast<std::size_t>(x)) *
                            4];
            int index = 0;
            if (indexOfBin.empty()) {
                index = exact.find(Color{rgb[0], rgb[1], rgb[2]})->second;
            } else {
                // The first pixel seen in a bin decides the palette entry for all later pixels of
                // that bin, which limits the palette searches to one per bin.
                int& cached = indexOfBin[static_cast<std::size_t>(binOf(rgb))];
                if (cached < 0) {
                    cached = nearest(palette, rgb);
                }
                index = cached;
            }
            line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(index);
        }
        written = EGifPutLine(gif, line.data(), image.width) == GIF_OK;
    }
    // giflib keeps its own copy of the map, so this one is freed here; a null map is accepted.
    GifFreeMapObject(colorMap);
    // Runs after a failed write too, because it releases the encoder. It also writes the trailer,
    // so an error here means the GIF is incomplete.
    if (EGifCloseFile(gif, &error) != GIF_OK) {
        written = false;
    }
    if (!written) {
        return std::nullopt;
    }
    return output;
}

}  // namespace mirel::render
