#pragma once

#include <QFont>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::workspace {

// One installed font face, found by its exact PostScript name.
struct WorkspaceLabelFontFace {
    std::string postScriptName;
    std::string family;
    std::string style;
    std::string displayName;  // the full name, else the PostScript name
    int weight = 80;          // fontconfig weight (80 regular, 200 bold)
    int slant = 0;            // fontconfig slant (0 roman, 100 italic, 110 oblique)
    int width = 100;

    bool isBold() const;
    bool isItalic() const;
    friend bool operator==(const WorkspaceLabelFontFace&, const WorkspaceLabelFontFace&) = default;
};

enum class WorkspaceLabelFontTrait { bold, italic };

// The installed faces as fontconfig lists them, for the label inspector: lookup by PostScript
// name, the face of the same family with or without a trait, and a Qt font for a face. The faces
// are listed once, into an index every lookup reads (any thread); `prepare` lists them on the
// calling thread, so a worker does it before the window thread looks up a face.
namespace WorkspaceLabelFontFaces {

// Lists the installed faces anew when fontconfig's configuration changed since the last listing
// (or none was made). A worker's call: the listing takes as long as there are fonts.
void prepare();
// How many listings this process made, and forgetting the index (tests).
int listingsForTesting();
void forgetForTesting();

// None when no installed face has exactly this PostScript name.
std::optional<WorkspaceLabelFontFace> face(std::string_view postScriptName);
// The face of `face`'s family that has `trait` when `face` lacks it, or lacks it when `face`
// has it, keeping the other trait and the width as close as the family allows; `face` itself
// when the family has no such face.
WorkspaceLabelFontFace converted(const WorkspaceLabelFontFace& face, WorkspaceLabelFontTrait trait);
bool hasTrait(const WorkspaceLabelFontFace& face, WorkspaceLabelFontTrait trait);
// A font drawing `postScriptName` at `pixelSize`; the application font when it is not installed.
QFont font(std::string_view postScriptName, double pixelSize);

}  // namespace WorkspaceLabelFontFaces

}  // namespace mirel::workspace
