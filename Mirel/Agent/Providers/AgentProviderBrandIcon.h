#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace mirel::agent {

// A provider's logo from the bundled "AgentProviderIcons" SVGs, drawn in one colour (the SVG's
// own colours are ignored). A missing file draws nothing and is looked up again next time.
class AgentProviderBrandIcon : public QWidget {
public:
    AgentProviderBrandIcon(QString resourceName, int size, QColor tint, QWidget* parent = nullptr);
    void setTint(const QColor& tint);
    QSize sizeHint() const override { return {frame_, frame_}; }

    // The image of `name`, cached for the process once loaded; an empty 24×24 image when missing.
    static QImage image(const QString& name);
    static QString resourcePath(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString resourceName_;
    int size_;
    int frame_ = 32;
    QColor tint_;
};

// A coding agent listed as coming soon.
struct UpcomingAgentProvider {
    QString id;
    QString displayName;
    QString iconResourceName;
};
const std::vector<UpcomingAgentProvider>& upcomingAgentProviders();

}  // namespace mirel::agent
