#pragma once

#include <QLabel>
#include <QWidget>
#include <optional>

#include "Mirel/Dashboard/Views/DashboardAccountPresenting.h"

namespace mirel::dashboard {

// The share of a download received: received / total clamped to 0...1, and 0 while the total is
// below 1.
double downloadFraction(const ResourceInstallationProgress& progress);
// The fraction as a whole-number percentage in the system's locale ("42%").
QString downloadPercentText(double fraction);

// The trailing element of a downloadable resource's card footer: the percentage of a running
// download, nothing for an installed resource, else the cloud symbol ("Download required").
class DashboardResourceDownloadAccessory final : public QLabel {
    Q_OBJECT
public:
    DashboardResourceDownloadAccessory(bool isInstalled,
                                       std::optional<ResourceInstallationProgress> progress,
                                       QWidget* parent = nullptr);
};

// A thin bar along a card's bottom edge showing a running download; hidden without one.
class DashboardResourceDownloadProgress final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardResourceDownloadProgress(std::optional<ResourceInstallationProgress> progress,
                                               QWidget* parent = nullptr);

    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
};

}  // namespace mirel::dashboard
