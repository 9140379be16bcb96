#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <string_view>
#include <vector>

namespace mirel::widgets {

// The application's icons, named by symbol names ("info.circle", "play.fill") and drawn from the
// Material Symbols Rounded SVGs in Resources/Icons (embedded in the library), whose table
// Resources/Icons/symbols.tsv maps each symbol name to its file.
class Icons {
public:
    // The symbol drawn in `tint` at any size the icon is asked for (sharp at every pixel ratio).
    // The disabled mode draws the same shape at 40 % of the tint's opacity. An unknown name gives
    // a null icon (and a debug build logs it once).
    static QIcon icon(std::string_view symbolName, const QColor& tint);

    // Whether the table names `symbolName`.
    static bool contains(std::string_view symbolName);
    // The resource path of the symbol's SVG (":/mirel/icons/<file>.svg"), empty when unknown.
    static QString resourcePath(std::string_view symbolName);
    // Every symbol name of the table, sorted.
    static std::vector<std::string> symbolNames();
};

}  // namespace mirel::widgets
