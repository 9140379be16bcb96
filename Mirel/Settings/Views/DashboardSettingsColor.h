#pragma once

#include <QColor>

namespace mirel::settings::DashboardSettingsColor {

// The settings palette: opaque sRGB, the same in light and dark appearance. All but
// `sectionTitle` repeat colours of the dashboard's palette.
inline QColor primary() {
    return {36, 36, 36};
}
inline QColor secondary() {
    return {133, 133, 133};
}
inline QColor sectionTitle() {
    return {122, 122, 122};
}
inline QColor tertiary() {
    return {164, 164, 164};
}
inline QColor border() {
    return {235, 234, 232};
}
inline QColor field() {
    return {248, 248, 247};
}
inline QColor blue() {
    return {37, 99, 235};
}
inline QColor blueSoft() {
    return {239, 246, 255};
}
inline QColor green() {
    return {22, 163, 74};
}
inline QColor orange() {
    return {217, 119, 6};
}
inline QColor red() {
    return {220, 38, 38};
}
inline QColor redSoft() {
    return {254, 242, 242};
}

}  // namespace mirel::settings::DashboardSettingsColor
