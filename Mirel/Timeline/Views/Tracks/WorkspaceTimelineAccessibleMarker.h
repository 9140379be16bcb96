#pragma once

#include <QWidget>

namespace mirel::timeline {

// A part of a timeline widget that the widget draws itself (the playhead, the skimmer, a clip's
// endpoint handle), made visible to assistive technologies as its own element over the drawn
// part. It draws nothing and leaves the pointer to the widget below.
class WorkspaceTimelineAccessibleMarker final : public QWidget {
public:
    WorkspaceTimelineAccessibleMarker(const char* identifier, QWidget* parent) : QWidget(parent) {
        setObjectName(QString::fromLatin1(identifier));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
};

}  // namespace mirel::timeline
