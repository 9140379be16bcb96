#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

namespace mirel::dashboard {

enum class DashboardAccountAvatarStyle { sidebar, header };

// The account's round picture: the avatar image scaled to fill, or the first character of the
// user's name (of "Local User" without a user) on a dark (sidebar) or blue (header) disc; the
// header style adds a light blue outline.
class DashboardAccountAvatar final : public QWidget {
    Q_OBJECT
public:
    DashboardAccountAvatar(std::optional<QString> userName, std::optional<QImage> image, int size,
                           DashboardAccountAvatarStyle style, QWidget* parent = nullptr);

    // The initial drawn without a picture.
    static QString initial(const std::optional<QString>& userName);
    static QPixmap render(const std::optional<QString>& userName,
                          const std::optional<QImage>& image, int size,
                          DashboardAccountAvatarStyle style, qreal devicePixelRatio = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> userName_;
    std::optional<QImage> image_;
    DashboardAccountAvatarStyle style_;
};

}  // namespace mirel::dashboard
