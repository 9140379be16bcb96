#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "Mirel/Agent/Providers/AgentProviderBrandIcon.h"

class QStackedWidget;
class QVBoxLayout;

namespace mirel::widgets {
class WorkspaceInspectorIconButton;
}

namespace mirel::agent {

class AgentProviderModel;
class AgentsFittingLayout;

// The provider's status as a coloured dot (or a turning arc while checking) and a status text.
class AgentsProviderStatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit AgentsProviderStatusBadge(AgentProviderModel& model, QWidget* parent = nullptr);
    QString statusKey() const;
    QColor statusColor() const;
    QString statusText() const { return label_->text(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    AgentProviderModel& model_;
    QLabel* label_;
    int spinnerAngle_ = 0;
    int spinnerTimer_ = 0;
    void timerEvent(QTimerEvent* event) override;
};

// A surface card with the hover background of the agents sheet (control colour at 30 %, 72 %
// while hovered, easing over 0.16 s).
class AgentsHoverCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit AgentsHoverCard(QWidget* parent = nullptr);
    qreal hoverProgress() const { return hover_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void animateTo(qreal target);
    qreal hover_ = 0;
    qreal target_ = 0;
    int timer_ = 0;
};

// The local Codex provider's card: icon, title, the first four model names and the badge.
class AgentsProviderRow : public AgentsHoverCard {
    Q_OBJECT
public:
    AgentsProviderRow(AgentProviderModel& model, std::function<void()> action,
                      QWidget* parent = nullptr);
    QString descriptionText() const { return description_->text(); }
    // Whether the badge sits under the identity (the card is too narrow for one row).
    bool isStacked() const;

private:
    void refresh();
    AgentProviderModel& model_;
    QLabel* title_;
    QLabel* description_;
    AgentsFittingLayout* layout_;
};

// A coming-soon provider's card; clicking it does nothing.
class UpcomingAgentProviderCard : public AgentsHoverCard {
    Q_OBJECT
public:
    explicit UpcomingAgentProviderCard(const UpcomingAgentProvider& provider,
                                       QWidget* parent = nullptr);
    // Whether the coming-soon status sits under the identity.
    bool isStacked() const;

private:
    AgentsFittingLayout* layout_;
};

// The detail page of the local Codex provider.
class AgentsProviderDetail : public QWidget {
    Q_OBJECT
public:
    AgentsProviderDetail(AgentProviderModel& model, std::function<void()> onBack,
                         QWidget* parent = nullptr);
    static QUrl codexCLIURL();
    QString summaryText() const { return summary_->text(); }
    QString getStartedActionKey() const;
    bool isRefreshEnabled() const;
    bool isShowingFailure() const;
    // Whether the actions sit under the identity (the page is too narrow for one header row).
    bool isHeaderStacked() const;

private:
    void refresh();
    AgentProviderModel& model_;
    AgentsFittingLayout* headerLayout_;
    QLabel* summary_;
    widgets::WorkspaceInspectorIconButton* refresh_;
    QAbstractButton* link_;
    QWidget* failure_;
    QLabel* failureMessage_;
    QLabel* failureAction_;
};

// The agents sheet: the local Codex provider with its status and detail, the last failure and
// the providers coming later. Opens on the overview and loads the provider once per launch.
class AgentsSheet : public QDialog {
    Q_OBJECT
public:
    explicit AgentsSheet(AgentProviderModel& model, QWidget* parent = nullptr);
    bool isShowingDetail() const;
    void showDetail(bool shown);
    AgentsProviderRow& providerRow() const { return *row_; }
    AgentsProviderDetail& detail() const { return *detail_; }
    bool isShowingFailure() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    AgentProviderModel& model_;
    QStackedWidget* stack_;
    AgentsProviderRow* row_;
    AgentsProviderDetail* detail_;
    QWidget* failure_;
    QLabel* failureMessage_;
    QLabel* failureAction_;
};

}  // namespace mirel::agent
