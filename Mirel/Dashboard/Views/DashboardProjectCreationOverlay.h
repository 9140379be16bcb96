#pragma once

#include <QString>
#include <QWidget>

#include "Mirel/Dashboard/Devices/DashboardProjectCreationSelection.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace mirel::dashboard {

class DashboardThumbnailLoader;
class DashboardThumbnailView;

// The sheet in which a new project made from a device, a composition or a template is named: the
// resource's artwork, what the project will start with, a name field with a proposed name, and
// Cancel and Create. It holds no project logic: it reports the trimmed name and every way of
// cancelling (scrim click, Escape, the close button, Cancel) to its presenter, which decides.
class DashboardProjectCreationOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 660;
    static constexpr int kCardHeight = 464;

    DashboardProjectCreationOverlay(DashboardProjectCreationSelection selection,
                                    DashboardThumbnailLoader* loader, QWidget* parent);

    const DashboardProjectCreationSelection& selection() const { return selection_; }
    // A newer description of the same selection (the device summary arrived); the name is kept.
    void setSelection(DashboardProjectCreationSelection selection);
    // While creating, Create is disabled and does nothing.
    void setCreating(bool creating);

    // The proposed name of a selection in the interface language.
    static QString defaultName(const DashboardProjectCreationSelection& selection);
    // A device is ready once its description is known; the others always are.
    bool isReady() const;

    QLineEdit* nameField() const { return nameField_; }
    QPushButton* createButton() const { return createButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* closeButton() const { return closeButton_; }
    QString canvasSummary() const;
    QString sceneSummary() const;

    // The one create path (Create and Return).
    void create();

Q_SIGNALS:
    void cancelRequested();
    void createRequested(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QRect cardRect() const;

    DashboardProjectCreationSelection selection_;
    bool creating_ = false;
    bool focusedOnce_ = false;
    QWidget* card_ = nullptr;
    DashboardThumbnailView* artwork_ = nullptr;
    QLabel* captionName_ = nullptr;
    QLabel* caption_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLabel* canvasValue_ = nullptr;
    QLabel* sceneValue_ = nullptr;
    QPushButton* createButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

}  // namespace mirel::dashboard
