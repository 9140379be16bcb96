#include "Mirel/Dashboard/Views/DashboardCards.h"

#include <QDateTime>
#include <QLocale>
#include <QToolButton>

#include "Mirel/Dashboard/Content/DashboardProjectDesignPresentation.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Views/DashboardAccountPresenting.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Dashboard/Views/DashboardCreationPresentation.h"
#include "Mirel/Dashboard/Views/DashboardResourceDownload.h"
#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"
#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::dashboard::DashboardCards {

namespace {

using widgets::localized;

QString cardText(const std::string& value) {
    return QString::fromStdString(value);
}

void addDownloadState(DashboardCard& card, const DashboardCardContext& context,
                      const std::string& code, scene::ResourceAccessKind kind) {
    if (context.account == nullptr) {
        return;
    }
    const bool installed = context.account->isResourceInstalled(code, kind);
    const auto progress = context.account->installationProgress(code);
    if (!installed || progress) {
        card.setAccessory(new DashboardResourceDownloadAccessory(installed, progress));
    }
    if (progress) {
        card.setBottomBar(new DashboardResourceDownloadProgress(progress));
    }
}

void connectCardAction(DashboardCard* card, std::function<void()> action) {
    QObject::connect(card, &DashboardCard::clicked, card, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
}

}  // namespace

DashboardCard* device(const DashboardDevicePresentation& presentation,
                      const DashboardCardContext& context, std::function<void()> action,
                      QWidget* parent) {
    const catalog::DeviceResourceSummary& summary = presentation.device;
    auto* card = new DashboardCard(
        context.loader,
        std::string(DashboardDeviceCreationPresentation::systemImage(summary.family)), parent);
    card->setObjectName(QStringLiteral("dashboard.device.") + cardText(summary.id));
    card->setTitle(cardText(presentation.title));
    card->setSubtitle(cardText(presentation.subtitle));
    card->setAccessibleDescription(localized("dashboard.device.hint"));
    card->thumbnail().setDeviceURL(summary.previewURL);
    addDownloadState(*card, context, summary.id, scene::ResourceAccessKind::device);
    connectCardAction(card, std::move(action));
    return card;
}

DashboardCard* composition(const catalog::DeviceSceneResourceSummary& composition,
                           const DashboardCardContext& context, std::function<void()> action,
                           QWidget* parent) {
    auto* card = new DashboardCard(context.loader, "rectangle.3.group", parent);
    card->setObjectName(QStringLiteral("dashboard.composition.") + cardText(composition.id));
    const QString title = widgets::localizedComposition(composition.id, composition.name);
    card->setTitle(title);
    const QString count = QString::number(composition.instanceCount);
    card->setSubtitle(localized("dashboard.composition.devices", {{"count", count}}));
    card->setToolTip(localized("dashboard.composition.help", {{"name", title}}));
    card->setAccessibleDescription(localized("dashboard.composition.hint"));
    DashboardCompositionPresentation::showArtwork(card->thumbnail(), composition.id,
                                                  composition.previewURL);
    addDownloadState(*card, context, composition.id, scene::ResourceAccessKind::device);
    connectCardAction(card, std::move(action));
    return card;
}

DashboardCard* templateCard(const DashboardTemplateSummary& summary,
                            const DashboardCardContext& context, std::function<void()> action,
                            QWidget* parent) {
    auto* card = new DashboardCard(context.loader, "square.grid.2x2", parent);
    card->setObjectName(QStringLiteral("dashboard.template.") + cardText(summary.id));
    // A template card shows its name alone; its hint says what choosing it does.
    card->setTitle(cardText(summary.interfaceName()));
    card->setAccessibleDescription(localized("dashboard.template.hint"));
    card->thumbnail().setPreview(summary.preview);
    addDownloadState(*card, context, summary.id, scene::ResourceAccessKind::templateResource);
    connectCardAction(card, std::move(action));
    return card;
}

DashboardCard* project(const DashboardProjectSummary& project, const DashboardCardContext& context,
                       std::function<void()> open, std::function<void()> remove, QWidget* parent) {
    const auto design = designPresentation(project);
    const auto device = context.catalog != nullptr
                            ? context.catalog->device(project.primaryDeviceID)
                            : std::nullopt;
    std::string placeholder = "rectangle.dashed";
    if (design) {
        placeholder = design->deviceSystemImage;
    } else if (device) {
        placeholder = std::string(DashboardDeviceCreationPresentation::systemImage(device->family));
    }
    auto* card = new DashboardCard(context.loader, placeholder, parent);
    card->setObjectName(QStringLiteral("dashboard.project.") + cardText(project.id));
    card->setTitle(cardText(design ? design->title : project.name));
    QString detail;
    if (design) {
        detail = cardText(design->canvas);
    } else if (const auto ratio = project.aspectRatioLabel()) {
        detail = cardText(*ratio);
    } else {
        detail = localized("dashboard.project.local");
    }
    card->setSubtitle(
        localized("dashboard.project.cardSubtitle",
                  {{"date", design ? cardText(design->editedAt) : relativeDate(project.updatedAt)},
                   {"detail", detail}}));
    // The project's own thumbnail first, else the artwork it was made from.
    if (project.preview) {
        card->thumbnail().setPreview(project.preview);
    } else if (design) {
        card->thumbnail().setPreview(design->preview());
    } else if (const auto source = context.templates != nullptr
                                       ? sourceTemplatePreview(project, *context.templates)
                                       : std::nullopt) {
        card->thumbnail().setPreview(source);
    } else if (project.sourceSceneResourceID) {
        DashboardCompositionPresentation::showArtwork(
            card->thumbnail(), *project.sourceSceneResourceID, context.catalog);
    } else if (device && device->previewURL) {
        card->thumbnail().setDeviceURL(device->previewURL);
    }
    QToolButton* trash = card->addTrailingAction(
        "trash", localized("dashboard.projects.deleteNamed", {{"name", cardText(project.name)}}));
    trash->setObjectName(QStringLiteral("dashboard.project.") + cardText(project.id) +
                         QStringLiteral(".delete"));
    trash->setToolTip(localized("dashboard.projects.moveToTrash"));
    connectCardAction(card, std::move(open));
    QObject::connect(card, &DashboardCard::trailingActionTriggered, card,
                     [remove = std::move(remove)] {
                         if (remove) {
                             remove();
                         }
                     });
    return card;
}

QString relativeDate(std::chrono::system_clock::time_point date) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
    const qint64 days = when.date().daysTo(QDate::currentDate());
    if (days <= 0) {
        return localized("dashboard.date.today");
    }
    if (days == 1) {
        return localized("dashboard.date.yesterday");
    }
    if (days < 7) {
        return localized("dashboard.date.daysAgo", {{"count", QString::number(days)}});
    }
    const bool chinese =
        widgets::Localization::shared().language() == widgets::InterfaceLanguage::simplifiedChinese;
    const QLocale locale = chinese ? QLocale(QLocale::Chinese, QLocale::China)
                                   : QLocale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(when.date(), QLocale::ShortFormat);
}

}  // namespace mirel::dashboard::DashboardCards
