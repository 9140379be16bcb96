#include "Mirel/Dashboard/Views/DashboardPageView.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Dashboard/Views/DashboardCreationPresentation.h"
#include "Mirel/Dashboard/Views/DashboardResponsiveGrid.h"
#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

namespace {

using widgets::localized;
using widgets::Palette;

constexpr std::size_t kHomeRowLimit = 8;

QLocale interfaceLocale() {
    return widgets::Localization::shared().language() ==
                   widgets::InterfaceLanguage::simplifiedChinese
               ? QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China)
               : QLocale(QLocale::English, QLocale::UnitedStates);
}

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

bool matches(const QString& query, std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) {
        if (QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                .contains(query, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// The preview a project card shows: its own thumbnail, else the artwork of what it was made from.
std::optional<DashboardPreviewReference> projectPreview(
    const DashboardProjectSummary& project,
    const std::vector<DashboardTemplateSummary>& templates) {
    if (project.preview) {
        return project.preview;
    }
    if (project.sourceSceneResourceID) {
        return DashboardCompositionPresentation::artwork(*project.sourceSceneResourceID);
    }
    if (project.sourceTemplateID) {
        for (const DashboardTemplateSummary& candidate : templates) {
            if (candidate.id == *project.sourceTemplateID) {
                return candidate.preview;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

DashboardPageView::DashboardPageView(DashboardViewModel& model, DashboardThumbnailLoader* loader,
                                     DashboardPageActions actions, QWidget* parent)
    : QWidget(parent),
      model_(model),
      catalog_(model.deviceCatalog()),
      loader_(loader),
      actions_(std::move(actions)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);

    // Changes arrive in bursts (a load publishes several lists): one rebuild per turn.
    const auto queue = [this] {
        if (rebuildQueued_) {
            return;
        }
        rebuildQueued_ = true;
        QTimer::singleShot(0, this, [this] { rebuild(); });
    };
    connect(&model_, &DashboardViewModel::phaseChanged, this, queue);
    connect(&model_, &DashboardViewModel::recentProjectsChanged, this, queue);
    connect(&model_, &DashboardViewModel::templatesChanged, this, queue);
    connect(&model_, &DashboardViewModel::warningsChanged, this, queue);
    if (catalog_ != nullptr) {
        connect(catalog_, &DashboardDeviceCatalogModel::phaseChanged, this, queue);
        connect(catalog_, &DashboardDeviceCatalogModel::devicesChanged, this, queue);
        connect(catalog_, &DashboardDeviceCatalogModel::compositionsChanged, this, queue);
        connect(catalog_, &DashboardDeviceCatalogModel::projectDevicesByIDChanged, this, queue);
    }
    widgets::Localization::shared().track(this, [this] { rebuild(); });
}

void DashboardPageView::setDestination(DashboardDestination destination) {
    if (destination_ == destination) {
        return;
    }
    destination_ = destination;
    rebuild();
    scroll_->verticalScrollBar()->setValue(0);
}

void DashboardPageView::setSearchQuery(const QString& query) {
    const QString trimmed = query.trimmed();
    if (query_ == trimmed) {
        return;
    }
    query_ = trimmed;
    rebuild();
}

std::vector<DashboardCard*> DashboardPageView::cards() const {
    return cards_;
}

void DashboardPageView::rebuild() {
    rebuildQueued_ = false;
    cards_.clear();
    const int scrollPosition = scroll_->verticalScrollBar()->value();
    content_ = new QWidget();
    content_->setObjectName(QStringLiteral("dashboard.page.") +
                            QString::fromUtf8(toString(destination_).data()));
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(40, 32, 40, 40);
    column_->setSpacing(14);
    if (!query_.isEmpty()) {
        buildSearch();
    } else {
        switch (destination_) {
            case DashboardDestination::home:
                buildHome();
                break;
            case DashboardDestination::devices:
                buildDevices();
                break;
            case DashboardDestination::templates:
                buildTemplates();
                break;
            case DashboardDestination::projects:
                buildProjects();
                break;
        }
    }
    column_->addStretch(1);
    scroll_->setWidget(content_);  // deletes the previous content
    scroll_->verticalScrollBar()->setValue(scrollPosition);
}

// ---- Building blocks ----

void DashboardPageView::addHeader(const QString& title, const QString& subtitle) {
    column_->addWidget(makeLabel(title, widgets::DashboardTypography::font(26, QFont::DemiBold),
                                 Palette::dashboardTextPrimary(), content_));
    if (!subtitle.isEmpty()) {
        column_->addWidget(makeLabel(subtitle, widgets::DashboardTypography::font(13),
                                     Palette::dashboardTextSecondary(), content_));
    }
    column_->addSpacing(8);
}

void DashboardPageView::addSectionTitle(const QString& title, DashboardDestination target,
                                        bool showsButton) {
    auto* row = new QHBoxLayout();
    row->addWidget(makeLabel(title, widgets::DashboardTypography::sectionTitle(),
                             Palette::dashboardTextPrimary(), content_));
    row->addStretch(1);
    if (showsButton) {
        auto* button = new QToolButton(content_);
        button->setAutoRaise(true);
        button->setFixedSize(28, 28);
        button->setIcon(widgets::Icons::icon("square.grid.2x2", Palette::dashboardBlue()));
        button->setToolTip(localized("dashboard.home.seeAll"));
        button->setAccessibleName(button->toolTip());
        button->setObjectName(QStringLiteral("dashboard.section.") +
                              QString::fromUtf8(toString(target).data()));
        connect(button, &QToolButton::clicked, this, [this, target] {
            if (actions_.showDestination) {
                actions_.showDestination(target);
            }
        });
        row->addWidget(button);
    }
    column_->addSpacing(10);
    column_->addLayout(row);
}

void DashboardPageView::addState(const QString& title, const QString& detail,
                                 std::function<void()> retry, bool showsProgress) {
    auto* box = new QWidget(content_);
    box->setObjectName(showsProgress ? QStringLiteral("dashboard.loading")
                                     : QStringLiteral("dashboard.state"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 28, 0, 28);
    layout->setSpacing(8);
    if (showsProgress) {
        auto* progress = new QProgressBar(box);
        progress->setRange(0, 0);
        progress->setFixedWidth(160);
        progress->setTextVisible(false);
        layout->addWidget(progress, 0, Qt::AlignHCenter);
    }
    auto* titleLabel = makeLabel(title, widgets::DashboardTypography::font(15, QFont::Medium),
                                 Palette::dashboardTextPrimary(), box);
    layout->addWidget(titleLabel, 0, Qt::AlignHCenter);
    if (!detail.isEmpty()) {
        auto* detailLabel = makeLabel(detail, widgets::DashboardTypography::font(12),
                                      Palette::dashboardTextSecondary(), box);
        detailLabel->setWordWrap(true);
        detailLabel->setAlignment(Qt::AlignHCenter);
        layout->addWidget(detailLabel, 0, Qt::AlignHCenter);
    }
    if (retry) {
        auto* button = new QPushButton(localized("dashboard.state.retry"), box);
        button->setObjectName(QStringLiteral("dashboard.retry"));
        connect(button, &QPushButton::clicked, this, [retry] { retry(); });
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    column_->addWidget(box);
}

void DashboardPageView::addProjects(const std::vector<DashboardProjectSummary>& projects,
                                    std::size_t limit) {
    auto* grid = new DashboardResponsiveGrid(content_);
    grid->setObjectName(QStringLiteral("dashboard.projects.library"));
    const QLocale locale = interfaceLocale();
    for (std::size_t index = 0; index < projects.size() && index < limit; ++index) {
        const DashboardProjectSummary& project = projects[index];
        std::string placeholder = "folder";
        const auto device =
            catalog_ != nullptr ? catalog_->device(project.primaryDeviceID) : std::nullopt;
        if (device) {
            placeholder =
                std::string(DashboardDeviceCreationPresentation::systemImage(device->family));
        }
        auto* card = new DashboardCard(loader_, placeholder, grid);
        card->setObjectName(QStringLiteral("dashboard.project.") +
                            QString::fromStdString(project.id));
        card->setTitle(QString::fromStdString(project.name));
        const QDateTime updated =
            QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               project.updatedAt.time_since_epoch())
                                               .count());
        QString subtitle = localized("dashboard.project.edited",
                                     {{"date", locale.toString(updated, QLocale::ShortFormat)}});
        if (project.canvasWidth && project.canvasHeight) {
            subtitle +=
                QStringLiteral("  ·  ") +
                localized(
                    "dashboard.project.canvas",
                    {{"width", QString::number(static_cast<long long>(*project.canvasWidth))},
                     {"height", QString::number(static_cast<long long>(*project.canvasHeight))}});
        }
        card->setSubtitle(subtitle);
        if (const auto preview = projectPreview(project, model_.templates())) {
            card->thumbnail().setPreview(preview);
        } else if (device && device->previewURL) {
            card->thumbnail().setDeviceURL(device->previewURL);
        }
        card->addTrailingAction("trash", localized("dashboard.projects.delete"));
        connect(card, &DashboardCard::clicked, this, [this, project] {
            if (actions_.openProject) {
                actions_.openProject(project);
            }
        });
        connect(card, &DashboardCard::trailingActionTriggered, this, [this, project] {
            if (actions_.deleteProject) {
                actions_.deleteProject(project);
            }
        });
        grid->addItem(card);
        cards_.push_back(card);
    }
    column_->addWidget(grid);
}

void DashboardPageView::addDevices(const std::vector<catalog::DeviceResourceSummary>& devices,
                                   std::size_t limit) {
    auto* grid = new DashboardResponsiveGrid(content_);
    for (std::size_t index = 0; index < devices.size() && index < limit; ++index) {
        const catalog::DeviceResourceSummary& device = devices[index];
        auto* card = new DashboardCard(
            loader_, std::string(DashboardDeviceCreationPresentation::systemImage(device.family)),
            grid);
        card->setObjectName(QStringLiteral("dashboard.device.") +
                            QString::fromStdString(device.id));
        card->setTitle(QString::fromStdString(device.model));
        card->setSubtitle(DashboardDeviceCreationPresentation::summary(device));
        card->thumbnail().setDeviceURL(device.previewURL);
        connect(card, &DashboardCard::clicked, this, [this, device] {
            if (actions_.selectDevice) {
                actions_.selectDevice(device);
            }
        });
        grid->addItem(card);
        cards_.push_back(card);
    }
    column_->addWidget(grid);
}

void DashboardPageView::addCompositions(
    const std::vector<catalog::DeviceSceneResourceSummary>& compositions, std::size_t limit) {
    auto* grid = new DashboardResponsiveGrid(content_);
    for (std::size_t index = 0; index < compositions.size() && index < limit; ++index) {
        const catalog::DeviceSceneResourceSummary& composition = compositions[index];
        auto* card = new DashboardCard(loader_, "rectangle.3.group", grid);
        card->setObjectName(QStringLiteral("dashboard.composition.") +
                            QString::fromStdString(composition.id));
        card->setTitle(QString::fromStdString(composition.name));
        card->setSubtitle(localized("dashboard.composition.devices",
                                    {{"count", QString::number(composition.instanceCount)}}));
        if (composition.previewURL) {
            card->thumbnail().setDeviceURL(composition.previewURL);
        } else {
            card->thumbnail().setPreview(DashboardCompositionPresentation::artwork(composition.id));
        }
        connect(card, &DashboardCard::clicked, this, [this, composition] {
            if (actions_.selectComposition) {
                actions_.selectComposition(composition);
            }
        });
        grid->addItem(card);
        cards_.push_back(card);
    }
    column_->addWidget(grid);
}

void DashboardPageView::addTemplates(const std::vector<DashboardTemplateSummary>& templates,
                                     std::size_t limit) {
    auto* grid = new DashboardResponsiveGrid(content_);
    for (std::size_t index = 0; index < templates.size() && index < limit; ++index) {
        const DashboardTemplateSummary& summary = templates[index];
        auto* card = new DashboardCard(loader_, "square.grid.2x2", grid);
        card->setObjectName(QStringLiteral("dashboard.template.") +
                            QString::fromStdString(summary.id));
        card->setTitle(QString::fromStdString(summary.displayName()));
        card->setSubtitle(QString::fromStdString(summary.source));
        card->thumbnail().setPreview(summary.preview);
        connect(card, &DashboardCard::clicked, this, [this, summary] {
            if (actions_.selectTemplate) {
                actions_.selectTemplate(summary);
            }
        });
        grid->addItem(card);
        cards_.push_back(card);
    }
    column_->addWidget(grid);
}

// Whether the project list can be shown; otherwise its state is added (when asked).
bool DashboardPageView::projectsReady(bool showStates) {
    using Kind = DashboardViewModel::Phase::Kind;
    const Kind kind = model_.phase().kind;
    if (!model_.recentProjects().empty()) {
        return true;
    }
    if (showStates) {
        if (kind == Kind::idle || kind == Kind::loading) {
            addState(localized("dashboard.state.loading"), {}, {}, true);
        } else if (kind == Kind::failed) {
            addState(
                localized("dashboard.state.failed"), {}, [this] { model_.reload(); }, false);
        }
    }
    return kind == Kind::loaded;
}

bool DashboardPageView::devicesReady(bool showStates) {
    if (catalog_ == nullptr) {
        return false;
    }
    using Kind = DashboardDeviceCatalogModel::Phase::Kind;
    const Kind kind = catalog_->phase().kind;
    if (!catalog_->devices().empty() || !catalog_->compositions().empty()) {
        return true;
    }
    if (showStates) {
        if (kind == Kind::idle || kind == Kind::loading) {
            addState(localized("dashboard.state.loading"), {}, {}, true);
        } else if (kind == Kind::failed) {
            addState(
                localized("dashboard.state.failed"), {}, [this] { catalog_->reload(); }, false);
        }
    }
    return kind == Kind::loaded;
}

// ---- Pages ----

void DashboardPageView::buildHome() {
    addHeader(localized("dashboard.home.title"), localized("dashboard.home.subtitle"));
    if (!model_.recentProjects().empty()) {
        addSectionTitle(localized("dashboard.home.recent"), DashboardDestination::projects, true);
        addProjects(model_.recentProjects(), 4);
    }
    addSectionTitle(localized("dashboard.home.devices"), DashboardDestination::devices, true);
    if (devicesReady(true)) {
        addDevices(catalog_->devices(), kHomeRowLimit);
        if (!catalog_->compositions().empty()) {
            addSectionTitle(localized("dashboard.home.compositions"), DashboardDestination::devices,
                            true);
            addCompositions(catalog_->compositions(), 4);
        }
    }
    if (!model_.templates().empty()) {
        addSectionTitle(localized("dashboard.home.templates"), DashboardDestination::templates,
                        true);
        addTemplates(model_.templates(), 4);
    }
}

void DashboardPageView::buildDevices() {
    addHeader(localized("dashboard.devices.title"), localized("dashboard.devices.subtitle"));
    if (devicesReady(true)) {
        addDevices(catalog_->devices(), catalog_->devices().size());
        if (!catalog_->compositions().empty()) {
            addSectionTitle(localized("dashboard.devices.compositions"),
                            DashboardDestination::devices, false);
            addCompositions(catalog_->compositions(), catalog_->compositions().size());
        }
    }
}

void DashboardPageView::buildTemplates() {
    addHeader(localized("dashboard.templates.title"), localized("dashboard.templates.subtitle"));
    using Kind = DashboardViewModel::Phase::Kind;
    if (!model_.templates().empty()) {
        addTemplates(model_.templates(), model_.templates().size());
    } else if (model_.phase().kind == Kind::loading || model_.phase().kind == Kind::idle) {
        addState(localized("dashboard.state.loading"), {}, {}, true);
    } else if (model_.hasTemplateCatalogFailure() || model_.phase().kind == Kind::failed) {
        addState(
            localized("dashboard.templates.unavailable"),
            localized("dashboard.templates.unavailableDetail"), [this] { model_.reload(); }, false);
    } else {
        addState(localized("dashboard.templates.empty"), {}, {}, false);
    }
}

void DashboardPageView::buildProjects() {
    const std::size_t count = model_.recentProjects().size();
    addHeader(localized("dashboard.projects.title"),
              count == 0   ? QString()
              : count == 1 ? localized("dashboard.projects.count.one")
                           : localized("dashboard.projects.count.other",
                                       {{"count", QString::number(count)}}));
    if (!projectsReady(true)) {
        return;
    }
    if (count == 0) {
        addState(localized("dashboard.projects.empty.title"),
                 localized("dashboard.projects.empty.message"), {}, false);
        auto* browse = new QPushButton(localized("dashboard.projects.browseDevices"), content_);
        browse->setObjectName(QStringLiteral("dashboard.projects.browseDevices"));
        connect(browse, &QPushButton::clicked, this, [this] {
            if (actions_.browseDevices) {
                actions_.browseDevices();
            }
        });
        column_->addWidget(browse, 0, Qt::AlignHCenter);
        return;
    }
    addProjects(model_.recentProjects(), count);
}

void DashboardPageView::buildSearch() {
    addHeader(localized("dashboard.search.results", {{"query", query_}}), {});
    const bool all = destination_ == DashboardDestination::home;
    std::size_t found = 0;
    if (all || destination_ == DashboardDestination::devices) {
        if (catalog_ != nullptr) {
            std::vector<catalog::DeviceResourceSummary> devices;
            for (const auto& device : catalog_->devices()) {
                if (matches(query_, {device.model, device.manufacturer, device.family})) {
                    devices.push_back(device);
                }
            }
            std::vector<catalog::DeviceSceneResourceSummary> compositions;
            for (const auto& composition : catalog_->compositions()) {
                if (matches(query_, {composition.name})) {
                    compositions.push_back(composition);
                }
            }
            if (!devices.empty()) {
                addSectionTitle(localized("dashboard.search.devices"),
                                DashboardDestination::devices, false);
                addDevices(devices, devices.size());
            }
            if (!compositions.empty()) {
                addSectionTitle(localized("dashboard.devices.compositions"),
                                DashboardDestination::devices, false);
                addCompositions(compositions, compositions.size());
            }
            found += devices.size() + compositions.size();
        }
    }
    if (all || destination_ == DashboardDestination::templates) {
        std::vector<DashboardTemplateSummary> templates;
        for (const auto& summary : model_.templates()) {
            if (matches(query_, {summary.name, summary.displayName(), summary.source})) {
                templates.push_back(summary);
            }
        }
        if (!templates.empty()) {
            addSectionTitle(localized("dashboard.search.templates"),
                            DashboardDestination::templates, false);
            addTemplates(templates, templates.size());
        }
        found += templates.size();
    }
    if (all || destination_ == DashboardDestination::projects) {
        std::vector<DashboardProjectSummary> projects;
        for (const auto& project : model_.recentProjects()) {
            if (matches(query_, {project.name})) {
                projects.push_back(project);
            }
        }
        if (!projects.empty()) {
            addSectionTitle(localized("dashboard.search.projects"), DashboardDestination::projects,
                            false);
            addProjects(projects, projects.size());
        }
        found += projects.size();
    }
    if (found == 0) {
        addState(localized("dashboard.search.empty", {{"query", query_}}),
                 localized("dashboard.search.emptyDetail"), {}, false);
    }
}

}  // namespace mirel::dashboard
