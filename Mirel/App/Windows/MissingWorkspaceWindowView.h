#pragma once

#include <QWidget>

namespace mirel::app {

// The content of a workspace window opened without a project: it closes its window as soon as
// it is shown.
class MissingWorkspaceWindowView final : public QWidget {
    Q_OBJECT
public:
    explicit MissingWorkspaceWindowView(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace mirel::app
