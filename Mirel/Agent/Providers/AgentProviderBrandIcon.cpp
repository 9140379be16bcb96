/*
 * Paints an agent provider's mark in one tint: the SVG is rendered into a cache shared by all
 * icons, and each paint uses that image's alpha as a stencil for the tint. When a name has no
 * usable SVG, the same square holds a letter instead. The list at the end names the upcoming
 * providers and the icon each one uses.
 */
#include "Mirel/Agent/Providers/AgentProviderBrandIcon.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>

namespace mirel::agent {

AgentProviderBrandIcon::AgentProviderBrandIcon(QString resourceName, int size, QColor tint,
                                               QWidget* parent)
    : QWidget(parent), resourceName_(std::move(resourceName)), size_(size), tint_(std::move(tint)) {
    setFixedSize(frame_, frame_);
    setAccessibleName(QString());
}

void AgentProviderBrandIcon::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

QString AgentProviderBrandIcon::resourcePath(const QString& name) {
    return QStringLiteral(":/AgentProviderIcons/%1.svg").arg(name);
}

// Renders at 96 by 96 whatever size is drawn, so one cache entry serves icons of different sizes
// and painting does the scaling. A miss returns a null image, which paintEvent tests for, and is
// not cached.
QImage AgentProviderBrandIcon::image(const QString& name) {
    static QHash<QString, QImage> cache;  // main thread only
    if (const auto found = cache.find(name); found != cache.end()) {
        return *found;
    }
    QSvgRenderer renderer(resourcePath(name));
    if (!QFile::exists(resourcePath(name)) || !renderer.isValid()) {
        return {};  // no mark of the provider's own: the icon draws a monogram
    }
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    cache.insert(name, image);
    return image;
}

void AgentProviderBrandIcon::paintEvent(QPaintEvent*) {
    const QImage source = image(resourceName_);
    // Centres the square in the fixed 32 px frame: size 20 starts at (32 - 20) / 2 = 6. A size
    // above 32 would be cut off at the widget's edge.
    const QRect target((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    if (source.isNull()) {
        // A neutral monogram in the tint: the resource name's first letter in a rounded square.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = tint_;
        fill.setAlphaF(0.16f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(target), size_ * 0.26, size_ * 0.26);
        QFont font = this->font();
        // Size 20 gives 11 px (11.6 cut down); below size 14 the 8 px minimum takes over.
        font.setPixelSize(std::max(8, static_cast<int>(size_ * 0.58)));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(tint_);
        painter.drawText(target, Qt::AlignCenter, resourceName_.left(1).toUpper());
        return;
    }
    // Template rendering: the image's alpha in the tint colour, fitted into the icon's square.
    QImage tinted(source.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(tint_);
    QPainter mask(&tinted);
    // DestinationIn keeps the tint already in the image and multiplies it by the alpha of what is
    // drawn, so the SVG's own colours drop out.
    mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    mask.drawImage(0, 0, source);
    mask.end();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, tinted);
}

// Built on first use and kept for the process, so the reference stays valid. The order here is the
// order of the cards in the sheet. The icon name is stored apart from the id because the two need
// not match.
const std::vector<UpcomingAgentProvider>& upcomingAgentProviders() {
    static const std::vector<UpcomingAgentProvider> providers{
        {"claude-code", "Claude Code", "claudecode"},
        {"openclaw", "OpenClaw", "openclaw"},
        {"hermes-agent", "Hermes Agent", "hermesagent"},
        {"gemini-cli", "Gemini CLI", "geminicli"},
        {"opencode", "OpenCode", "opencode"},
        {"github-copilot", "GitHub Copilot", "githubcopilot"},
        {"cursor", "Cursor", "cursor"},
        {"windsurf", "Windsurf", "windsurf"},
        {"cline", "Cline", "cline"},
        {"roo-code", "Roo Code", "roocode"},
        {"workbuddy", "WorkBuddy", "tencent"},
        {"trae", "TRAE", "trae"},
        {"qoder", "Qoder", "qoder"},
        {"codebuddy", "CodeBuddy", "codebuddy"},
        {"tongyi-lingma", QString::fromUtf8("\xE9\x80\x9A\xE4\xB9\x89\xE7\x81\xB5\xE7\xA0\x81"),
         "alibabacloud"},
        {"baidu-comate", QString::fromUtf8("\xE7\x99\xBE\xE5\xBA\xA6 Comate"), "baidu"},
        {"codearts-snap", QString::fromUtf8("\xE5\x8D\x8E\xE4\xB8\xBA\xE4\xBA\x91 CodeArts Snap"),
         "huawei"},
    };
    return providers;
}

}  // namespace mirel::agent
