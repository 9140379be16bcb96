#pragma once

#include <QScrollArea>

namespace mirel::widgets {

// The inspector's scroll area. Tab and Shift+Tab scroll it only as far as shows the control they
// reach (with the small margin of its focus ring), not to 50 points from an edge as a plain
// QScrollArea does; a widget holding the keys for another control while a save runs (a whole
// section) is not scrolled to at all: the control is, once the focus goes back to it.
class WorkspaceInspectorScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;

protected:
    bool focusNextPrevChild(bool next) override;
};

}  // namespace mirel::widgets
