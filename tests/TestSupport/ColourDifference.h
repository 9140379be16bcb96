#pragma once

#include <array>
#include <filesystem>

// Colour differences as a viewer sees them: 8-bit sRGB to CIELAB under D65 and the CIEDE2000
// difference (Sharma, Wu and Dalal 2005), with the patch chart the colour tests show.
namespace mirel::testing {

struct Lab {
    double l = 0;
    double a = 0;
    double b = 0;
};

Lab labFromSRGB(int r8, int g8, int b8);
double deltaE2000(const Lab& first, const Lab& second);

struct ColourPatch {
    int r;
    int g;
    int b;
};

// Five columns by seven rows, read row by row: the primaries and secondaries; black, white and
// three skin tones; then the 24 patches of the classic colour chart in sRGB. With an odd count
// each way a patch lies at the picture's centre.
constexpr int kColourChartColumns = 5;
constexpr int kColourChartRows = 7;
constexpr std::array<ColourPatch, kColourChartColumns * kColourChartRows> kColourChartPatches{{
    {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {0, 255, 255},   {255, 0, 255},
    {255, 255, 0},   {0, 0, 0},       {255, 255, 255}, {255, 224, 196}, {234, 192, 134},
    {141, 85, 36},   {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},
    {133, 128, 177}, {103, 189, 170}, {214, 126, 44},  {80, 91, 166},   {193, 90, 99},
    {94, 60, 108},   {157, 188, 64},  {224, 163, 46},  {56, 61, 150},   {70, 148, 73},
    {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},   {243, 243, 242},
    {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52},
}};

}  // namespace mirel::testing
