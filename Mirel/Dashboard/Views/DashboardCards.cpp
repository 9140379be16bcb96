/*
 * Builds ready-made cards for devices, compositions, templates and projects. Each builder creates
 * a card under the given parent, fills in texts, picture and an object name made from the item's
 * id, and connects the caller's action; all but the project builder also add the download state.
 * Project pictures are chosen by falling through several sources, and relativeDate words a
 * project's edit time as its largest whole calendar unit.
 */
#include "Mirel/Dashboard/Views/DashboardCards.h"

#include <QDateTime>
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

// Reads the account once, while the card is built. An installed resource with no progress gets
// nothing, a missing one gets the accessory, and one in progress gets the accessory and the bar.
// Without an account the card stays plain.
void addDownloadState(DashboardCard& card, const DashboardCardContext& context,
                      const std::string& code, scene::ResourceAccessKind kind) {
    if (context.account == nullptr) {
        return;
    }
    const bool installed = context.account->isResourceInstalled(code, kind);
    const auto progress = context.account->installationProgress(code);
    if (!installed || progress) {
        // The card takes ownership of this widget, and of the bar below.
        card.setAccessory(new DashboardResourceDownloadAccessory(installed, progress));
    }
    if (progress) {
        card.setBottomBar(new DashboardResourceDownloadProgress(progress));
    }
}

void connectCardAction(DashboardCard* card, std::function<void()> action) {
    // With the card as context the connection ends when the card is destroyed, and the action
    // stored in it goes too.
    QObject::connect(card, &DashboardCard::clicked, card, [action = std::move(action)] {
        // An empty function is allowed and makes the click do nothing; calling it unchecked would
        // throw.
        if (action) {
            action();
        }
    });
}

}  // namespace

// The returned card belongs to the given parent; with a null parent the caller has to delete it.
DashboardCard* device(const DashboardDevicePresentation& presentation,
                      const DashboardCardContext& context, std::function<void()> action,
                      QWidget* parent) {
    const catalog::DeviceResourceSummary& summary = presentation.device;
    auto* card = new DashboardCard(context.loader, "iphone.gen3", parent);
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
    // The count appears in the visible subtitle and again in the accessible value, each with its
    // own wording.
    const QString count = QString::number(composition.instanceCount);
    card->setSubtitle(localized("dashboard.composition.devices", {{"count", count}}));
    card->setToolTip(localized("dashboard.composition.help", {{"name", title}}));
    card->setAccessibleValue(
        localized("dashboard.composition.accessibilityValue", {{"count", count}}));
    card->setAccessibleDescription(localized("dashboard.composition.hint"));
    DashboardCompositionPresentation::showArtwork(card->thumbnail(), composition.id,
                                                  composition.previewURL);
    // Compositions are looked up under the device kind, as device cards are.
    addDownloadState(*card, context, composition.id, scene::ResourceAccessKind::device);
    connectCardAction(card, std::move(action));
    return card;
}

DashboardCard* templateCard(const DashboardTemplateSummary& summary,
                            const DashboardCardContext& context, std::function<void()> action,
                            QWidget* parent) {
    auto* card = new DashboardCard(context.loader, "photo", parent);
    card->setObjectName(QStringLiteral("dashboard.template.") + cardText(summary.id));
    // A template card shows its name alone; its hint says what choosing it does.
    card->setTitle(cardText(summary.interfaceName()));
    card->setAccessibleDescription(localized("dashboard.template.hint"));
    card->thumbnail().setPreview(summary.preview);
    addDownloadState(*card, context, summary.id, scene::ResourceAccessKind::templateResource);
    connectCardAction(card, std::move(action));
    return card;
}

// The first source that has something wins: the project's own preview, its prepared design, the
// template it came from, its source composition, then its primary device. The order matters, since
// a project may have several of them.
void showProjectPicture(DashboardThumbnailView& view, const DashboardProjectSummary& project,
                        const DashboardCardContext& context) {
    const auto design = designPresentation(project);
    // Both the catalog and the templates may be null; the steps that need them are then passed
    // over or get the null catalog handed on.
    const auto device = context.catalog != nullptr
                            ? context.catalog->device(project.primaryDeviceID)
                            : std::nullopt;
    if (project.preview) {
        view.setPreview(project.preview);
    } else if (design) {
        view.setPreview(design->preview());
    } else if (const auto source = context.templates != nullptr
                                       ? sourceTemplatePreview(project, *context.templates)
                                       : std::nullopt) {
        view.setPreview(source);
    } else if (project.sourceSceneResourceID) {
        DashboardCompositionPresentation::showArtwork(view, *project.sourceSceneResourceID,
                                                      context.catalog);
    } else if (device && device->previewURL) {
        view.setDeviceURL(device->previewURL);
    } else {
        // Reached when no source applies; the view is explicitly given no preview.
        view.setPreview(std::nullopt);
    }
}

DashboardCard* project(const DashboardProjectSummary& project, const DashboardCardContext& context,
                       std::function<void()> open, std::function<void()> remove, QWidget* parent) {
    const auto design = designPresentation(project);
    auto* card = new DashboardCard(context.loader, kProjectPlaceholderSymbol, parent);
    card->setObjectName(QStringLiteral("dashboard.project.") + cardText(project.id));
    // A design's title takes precedence over the stored project name.
    card->setTitle(cardText(design ? design->title : project.name));
    // A prepared presentation reads "<edited> · <device>"; otherwise the edit time alone.
    card->setSubtitle(
        design ? localized("dashboard.project.cardSubtitle", {{"date", cardText(design->editedAt)},
                                                              {"detail", cardText(design->device)}})
               : relativeDate(project.updatedAt));
    // The label is set only when the project yields an aspect ratio.
    if (const auto ratio = project.aspectRatioLabel()) {
        card->thumbnail().setPlaceholderLabel(cardText(*ratio));
    }
    showProjectPicture(card->thumbnail(), project, context);
    QToolButton* trash = card->addTrailingAction(
        "trash", localized("dashboard.projects.deleteNamed", {{"name", cardText(project.name)}}));
    trash->setObjectName(QStringLiteral("dashboard.project.") + cardText(project.id) +
                         QStringLiteral(".delete"));
    // Must follow addTrailingAction, which sets the tool tip to the longer text naming the
    // project. That text stays as the accessible name, while the short one shows on the button and
    // in the card's context menu.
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
    return relativeDate(date, std::chrono::system_clock::now());
}

// Taking the present moment as an argument lets a caller measure against a fixed time; the
// overload above passes the system clock.
QString relativeDate(std::chrono::system_clock::time_point date,
                     std::chrono::system_clock::time_point now) {
    const auto local = [](std::chrono::system_clock::time_point point) {
        // Converted to local time, so days, months and years follow the user's calendar.
        return QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(point.time_since_epoch())
                .count());
    };
    const QDateTime to = local(now);
    QDateTime cursor = local(date);
    // An edit time equal to or later than now reads as "now", which also keeps the counts below
    // from going negative.
    if (cursor >= to) {
        return localized("dashboard.date.now");
    }
    // Whole calendar units from the edit up to now, largest first, each taken off the rest.
    int years = to.date().year() - cursor.date().year();
    // The difference in year numbers is one too high when the anniversary is still ahead. From 20
    // December 2023 to 10 January 2024 it gives 1, corrected to 0; the month is corrected
    // likewise, leaving 21 days, shown as 3 weeks.
    if (cursor.addYears(years) > to) {
        --years;
    }
    cursor = cursor.addYears(years);
    int months =
        (to.date().year() - cursor.date().year()) * 12 + to.date().month() - cursor.date().month();
    if (cursor.addMonths(months) > to) {
        --months;
    }
    cursor = cursor.addMonths(months);
    qint64 days = cursor.date().daysTo(to.date());
    // Compares the time of day as well: from 18:00 yesterday to 09:00 today is 0 days and 15
    // hours, so the text counts hours instead of saying "yesterday".
    if (cursor.addDays(days) > to) {
        --days;
    }
    cursor = cursor.addDays(days);
    const qint64 seconds = cursor.secsTo(to);
    struct Unit {
        qint64 count;
        const char* one;  // the named form for a single unit ("yesterday"), or the singular
        const char* many;
    };
    // Ordered from largest to smallest, because the loop stops at the first count that is not
    // zero. Smaller rests are dropped: 10 days give 1 week and 3 days, and only the week is
    // reported.
    const Unit units[] = {
        {years, "dashboard.date.lastYear", "dashboard.date.yearsAgo"},
        {months, "dashboard.date.lastMonth", "dashboard.date.monthsAgo"},
        {days / 7, "dashboard.date.lastWeek", "dashboard.date.weeksAgo"},
        {days % 7, "dashboard.date.yesterday", "dashboard.date.daysAgo"},
        {seconds / 3600, "dashboard.date.hourAgo", "dashboard.date.hoursAgo"},
        {seconds % 3600 / 60, "dashboard.date.minuteAgo", "dashboard.date.minutesAgo"},
        {seconds % 60, "dashboard.date.secondAgo", "dashboard.date.secondsAgo"},
    };
    for (const Unit& unit : units) {
        // A count of one has its own text without a number; larger counts fill theirs in.
        if (unit.count == 1) {
            return localized(unit.one);
        }
        if (unit.count > 1) {
            return localized(unit.many, {{"count", QString::number(unit.count)}});
        }
    }
    // Every count is zero when less than a full second has passed.
    return localized("dashboard.date.now");
}

}  // namespace mirel::dashboard::DashboardCards
