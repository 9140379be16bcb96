#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

#include "Mirel/Workspace/Views/WorkspaceConversationPresenting.h"
#include "Mirel/Workspace/Views/WorkspaceDeviceCommanding.h"
#include "Mirel/Workspace/Views/WorkspaceExportPresenting.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommanding.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryPresenting.h"
#include "Mirel/Workspace/Views/WorkspacePlaybackCommanding.h"

namespace mirel::workspace {

// Change observers as the models of later issues keep them: dropped with their context.
class FakeObservers {
public:
    // Registrations are not merged: the same context added twice is called twice per notify. A
    // null context is stored but its callback never runs, since notify takes it for one already
    // destroyed.
    void add(const QObject* context, std::function<void()> onChange) {
        observers_.emplace_back(QPointer<const QObject>(context), std::move(onChange));
    }
    // Calls back synchronously, in the order of registration. QPointer turns null when its QObject
    // is destroyed, so that entry is skipped, though it stays in the vector. A callback must not
    // add an observer to this same object, because growing the vector would invalidate the loop.
    void notify() {
        for (auto& [context, onChange] : observers_) {
            if (context) {
                onChange();
            }
        }
    }

private:
    std::vector<std::pair<QPointer<const QObject>, std::function<void()>>> observers_;
};

class FakeHistory final : public QObject, public WorkspaceHistoryCommanding {
public:
    bool undoable = false;
    bool redoable = false;
    int undoCount = 0;
    int redoCount = 0;
    FakeObservers observers;

    bool canUndo() const override { return undoable; }
    bool canRedo() const override { return redoable; }
    void undo() override { ++undoCount; }
    void redo() override { ++redoCount; }
    void observe(const QObject* context, std::function<void()> onChange) override {
        observers.add(context, std::move(onChange));
    }
};

// A history whose panel configuration the test sets; its actions are counted.
class FakeHistoryPresenter final : public QObject, public WorkspaceHistoryPresenting {
public:
    WorkspaceHistoryPanelConfiguration configuration;
    int undoCount = 0;
    int redoCount = 0;
    std::vector<std::string> selections;
    FakeObservers observers;

    // The new configuration is in place before observers run, so a listener that calls
    // panelConfiguration from its callback gets the new one.
    void setConfiguration(WorkspaceHistoryPanelConfiguration next) {
        configuration = std::move(next);
        observers.notify();
    }
    bool canUndo() const override { return configuration.canUndo; }
    bool canRedo() const override { return configuration.canRedo; }
    void undo() override { ++undoCount; }
    void redo() override { ++redoCount; }
    // Hands out a copy whose three handlers are replaced, so handlers the test put into
    // `configuration` are not the ones a panel calls. Panel undo and redo raise the same counters
    // as direct calls. The handlers capture this, so the copy must not be used after the presenter
    // is gone.
    WorkspaceHistoryPanelConfiguration panelConfiguration() override {
        auto result = configuration;
        result.onUndo = [this] { undo(); };
        result.onRedo = [this] { redo(); };
        result.onSelectEntry = [this](const std::string& id) { selections.push_back(id); };
        return result;
    }
    void observe(const QObject* context, std::function<void()> onChange) override {
        observers.add(context, std::move(onChange));
    }
};

class FakeDevices final : public QObject, public WorkspaceDeviceCommanding {
public:
    bool mutating = false;
    bool duplicable = true;
    int devices = 2;
    bool selection = true;
    int duplicateCount = 0;
    int removeCount = 0;
    int resetCount = 0;
    FakeObservers observers;

    bool isMutating() const override { return mutating; }
    // A running mutation overrides `duplicable`: with the defaults it is true, and setting only
    // `mutating` makes it false.
    bool canDuplicate() const override { return duplicable && !mutating; }
    int deviceCount() const override { return devices; }
    bool hasValidSelection() const override { return selection; }
    // Commands only count: `devices` stays at 2 after a duplicate or a removal, and canDuplicate
    // is not consulted here.
    void duplicateSelected() override { ++duplicateCount; }
    void removeSelected() override { ++removeCount; }
    void resetLayout() override { ++resetCount; }
    void observe(const QObject* context, std::function<void()> onChange) override {
        observers.add(context, std::move(onChange));
    }
};

class FakePlayback final : public QObject, public WorkspacePlaybackCommanding {
public:
    bool playing = false;
    bool playable = true;
    bool navigable = true;
    int toggleCount = 0;
    std::vector<WorkspaceTimelineNavigationAction> navigations;
    FakeObservers observers;

    bool isPlaying() const override { return playing; }
    bool canPlay() const override { return playable; }
    // One answer serves every action; the test cannot allow one and refuse another.
    bool canNavigateWorkspaceTimeline(WorkspaceTimelineNavigationAction) const override {
        return navigable;
    }
    // `playing` does not flip; the test sets it when playback should appear to have started.
    void togglePlaybackFromCommand() override { ++toggleCount; }
    void navigateTimelineFromCommand(WorkspaceTimelineNavigationAction action) override {
        navigations.push_back(action);
    }
    void observe(const QObject* context, std::function<void()> onChange) override {
        observers.add(context, std::move(onChange));
    }
};

class FakeExport final : public QObject, public WorkspaceExportPresenting {
public:
    bool presented = false;
    bool rendering = false;
    bool stable = true;
    bool overwritePending = false;
    int presentCount = 0;
    int dismissCount = 0;
    int startedOverwrites = 0;
    int cancelCalls = 0;
    FakeObservers observers;

    bool isExportPresented() const override { return presented; }
    bool isRendering() const override { return rendering; }
    bool isWorkspaceStable() const override { return stable; }
    // State changes before the notification, so observers already read the new value. Presenting
    // twice counts and notifies twice.
    void presentExport() override {
        ++presentCount;
        presented = true;
        observers.notify();
    }
    void dismissExport() override {
        ++dismissCount;
        presented = false;
        observers.notify();
    }
    bool requiresOverwriteConfirmation() const override { return overwritePending; }
    // Counts only a confirmation that had something to confirm: two calls after one pending
    // overwrite give startedOverwrites 1. `rendering` is left to the test.
    void confirmOverwrite() override {
        if (overwritePending) {
            overwritePending = false;
            ++startedOverwrites;
            observers.notify();
        }
    }
    // Unlike confirmOverwrite, every call is counted, but observers hear only of one that cleared
    // a pending overwrite.
    void cancelOverwrite() override {
        ++cancelCalls;
        if (overwritePending) {
            overwritePending = false;
            observers.notify();
        }
    }
    void observe(const QObject* context, std::function<void()> onChange) override {
        observers.add(context, std::move(onChange));
    }
};

class FakeConversation final : public QObject, public WorkspaceConversationPresenting {
public:
    bool receiving = false;
    std::vector<std::optional<std::string>> revealedTurns;
    FakeObservers observers;

    bool isReceivingOutput() const override { return receiving; }
    // A call without a turn is recorded too, as an empty optional, so the vector's size equals the
    // number of calls.
    void revealTurn(std::optional<std::string> turnID) override {
        revealedTurns.push_back(std::move(turnID));
    }
    void observe(const QObject* context, std::function<void()> onChange) override {
        observers.add(context, std::move(onChange));
    }
};

}  // namespace mirel::workspace
