#include "Workspace/InteractionStreamTable.h"

#include <gtest/gtest.h>

#include <QObject>

#include <map>
#include <memory>
#include <random>

#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceMutationTurn.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {

namespace {

// When the other writer's write lands, seen from the person's interaction.
enum class StreamTableTiming {
    beforeTheInteraction,
    whileItIsOpen,
    asItsSaveCommits,
    afterItsSave,
};

const char* streamTableTimingName(StreamTableTiming timing) {
    switch (timing) {
        case StreamTableTiming::beforeTheInteraction:
            return "before the interaction";
        case StreamTableTiming::whileItIsOpen:
            return "while it is open";
        case StreamTableTiming::asItsSaveCommits:
            return "as its save commits";
        case StreamTableTiming::afterItsSave:
            return "after its save";
    }
    return "";
}

// Every document the store installs, and the other writer's writes by revision: a revision not
// written outside is one the window committed.
class StreamTableRecorder {
public:
    explicit StreamTableRecorder(WorkspaceSession& session) : store_(session.documentStore()) {
        QObject::connect(&store_, &WorkspaceDocumentStore::documentChanged, &context_,
                         [this] { installed_[store_.revision()] = store_.document(); });
    }
    // The other writer's write at `revision`: of another field, its count; of the person's
    // field, none.
    void outsideWrote(std::int64_t revision, std::optional<int> count) {
        outside_[revision] = count;
    }
    // The revisions the window committed, with the other writer's count it met (none before the
    // first write of the other writer).
    std::vector<std::pair<const scene::SceneDocument*, std::optional<int>>> windowCommits() const {
        std::vector<std::pair<const scene::SceneDocument*, std::optional<int>>> commits;
        for (const auto& [revision, document] : installed_) {
            if (outside_.contains(revision))
                continue;
            std::optional<int> met;
            for (auto below = outside_.lower_bound(revision); below != outside_.begin();) {
                --below;
                if (below->second) {
                    met = below->second;
                    break;
                }
            }
            commits.emplace_back(&document, met);
        }
        return commits;
    }
    std::size_t windowCommitCount() const { return windowCommits().size(); }

private:
    WorkspaceDocumentStore& store_;
    QObject context_;
    std::map<std::int64_t, scene::SceneDocument> installed_;
    std::map<std::int64_t, std::optional<int>> outside_;
};

// No revision the window committed lacks the other writer's value of another field it met.
void expectNothingOfTheOtherWriterErased(const StreamTableRecorder& recorder,
                                         const StreamInteraction& interaction) {
    for (const auto& [document, met] : recorder.windowCommits()) {
        if (met) {
            EXPECT_TRUE(interaction.holdsOutsideValue(*document, *met, false))
                << "revision " << document->revision << " erased the other writer's write " << *met;
        }
    }
}

// The package watch adopted the write at `revision` and whatever its adoption saved is saved.
bool streamTableAdopted(const StreamTableRow& row, std::int64_t revision) {
    return waitUntil([&] {
        return row.session->documentStore().revision() >= revision &&
               !row.session->mutationQueue().isPerforming() && !row.editor->isSaving() &&
               !row.editor->hasQueuedSaves();
    });
}

void runStreamTableCase(const StreamTableRow& row, const StreamInteraction& interaction,
                        StreamTableTiming timing, bool sameField) {
    WorkspaceSession& session = *row.session;
    StreamTableRecorder recorder(session);
    const auto write = [&] {
        const std::int64_t revision = interaction.writeOutside(0, sameField);
        recorder.outsideWrote(revision, sameField ? std::nullopt : std::optional(0));
        return revision;
    };
    // The person's interaction up to its commit, three values shown for a drag.
    int lastStep = 0;
    const auto interact = [&](bool commit) {
        if (interaction.typed) {
            interaction.show(0);
        } else {
            interaction.show(0);
            interaction.show(1);
            lastStep = 1;
        }
        if (commit)
            interaction.commit();
    };
    std::size_t commitsBeforeTheDrag = 0;
    switch (timing) {
        case StreamTableTiming::beforeTheInteraction: {
            const std::int64_t revision = write();
            ASSERT_TRUE(streamTableAdopted(row, revision));
            ASSERT_TRUE(waitUntil(row.showsTheProject));
            interact(true);
            break;
        }
        case StreamTableTiming::whileItIsOpen:
            if (interaction.typed) {
                // The save waits for the turn the test holds while the write is adopted in it, as
                // the synchronisation adopts.
                WorkspaceMutationIntentQueue& queue = session.mutationQueue();
                std::optional<WorkspaceMutationTurn> heldTurn;
                queue.acquireTurn([&](WorkspaceMutationTurn turn, std::exception_ptr) {
                    heldTurn = std::move(turn);
                });
                ASSERT_TRUE(waitUntil([&] { return heldTurn.has_value(); }));
                interact(true);
                write();
                session.editors().setOutsideWriter(row.writer);
                session.documentStore().synchronizeCanonical(row.documentOnDisk());
                row.editor->reloadAfterOutsideWrite();
                heldTurn->release();
            } else {
                // The drag is held while the package watch adopts the write.
                commitsBeforeTheDrag = recorder.windowCommitCount();
                interaction.show(0);
                const std::int64_t revision = write();
                ASSERT_TRUE(streamTableAdopted(row, revision));
                interaction.show(1);
                interaction.show(2);
                lastStep = 2;
                EXPECT_EQ(recorder.windowCommitCount(), commitsBeforeTheDrag)
                    << "the drag was saved while it was held";
                interaction.commit();
            }
            break;
        case StreamTableTiming::asItsSaveCommits:
            // Written in the same turn of the event loop as the commit: the save meets it.
            interact(true);
            write();
            break;
        case StreamTableTiming::afterItsSave: {
            interact(true);
            ASSERT_TRUE(waitUntil([&] {
                return !row.editor->hasUnsavedEdits() && !session.mutationQueue().isPerforming() &&
                       interaction.holdsPersonValue(row.documentOnDisk(), lastStep);
            }));
            write();
            break;
        }
    }
    // The person's value stands unless the other writer's same-field write came later or met
    // the save; the other writer's value stands wherever its write did not come first.
    const bool personsValueStands = !sameField || timing == StreamTableTiming::beforeTheInteraction;
    const bool told = sameField && (timing == StreamTableTiming::whileItIsOpen ||
                                    timing == StreamTableTiming::asItsSaveCommits);
    EXPECT_TRUE(waitUntil([&] {
        const scene::SceneDocument onDisk = row.documentOnDisk();
        return !row.editor->hasUnsavedEdits() && !session.mutationQueue().isPerforming() &&
               session.documentStore().revision() == onDisk.revision && row.showsTheProject() &&
               (personsValueStands ? interaction.holdsPersonValue(onDisk, lastStep)
                                   : interaction.holdsOutsideValue(onDisk, 0, true)) &&
               (sameField || interaction.holdsOutsideValue(onDisk, 0, false));
    })) << "the person's value "
        << (interaction.holdsPersonValue(row.documentOnDisk(), lastStep) ? "on disk" : "lost")
        << ", the other writer's "
        << (interaction.holdsOutsideValue(row.documentOnDisk(), 0, sameField) ? "on disk" : "lost")
        << ", unsaved " << row.editor->hasUnsavedEdits() << ", shows the project "
        << row.showsTheProject();
    const std::optional<std::string> message = row.failureMessage();
    if (told) {
        EXPECT_EQ(message, row.conflictMessage.value_or(changedAlsoByFailure(row.writer).message));
    } else {
        EXPECT_FALSE(message) << *message;
    }
    if (!interaction.typed && timing == StreamTableTiming::whileItIsOpen && !sameField) {
        EXPECT_EQ(recorder.windowCommitCount(), commitsBeforeTheDrag + 1) << "one drag, one save";
    }
    if (!sameField)
        expectNothingOfTheOtherWriterErased(recorder, interaction);
}

// Fifty writes of another field, one per adoption, while the person commits values: typed ones
// every few writes, some in the very turn of a write, or drags each held across several writes.
void runStreamTableStream(const StreamTableRow& row, const StreamInteraction& interaction) {
    constexpr int kWrites = 50;
    constexpr int kWritesPerValue = 5;
    WorkspaceSession& session = *row.session;
    StreamTableRecorder recorder(session);
    // The person's committed value still to be seen on disk: its step and the write it followed.
    std::optional<std::pair<int, int>> pending;
    int step = 0;
    int committed = 0;
    std::size_t commitsBeforeTheDrag = 0;
    for (int count = 0; count < kWrites; ++count) {
        const int phase = count % kWritesPerValue;
        // The person acts just before this write lands (in its turn) or once it was adopted; a
        // drag begins once the value before it was seen on disk.
        const bool inTheWritesTurn = (count / kWritesPerValue) % 2 == 0 && phase != 0;
        const auto act = [&] {
            if (interaction.typed) {
                if (phase != 0)
                    return;
                interaction.show(++step);
                interaction.commit();
                pending = {step, count};
                ++committed;
                return;
            }
            if (phase == 0)
                commitsBeforeTheDrag = recorder.windowCommitCount();
            interaction.show(++step);
            if (phase == kWritesPerValue - 1) {
                EXPECT_EQ(recorder.windowCommitCount(), commitsBeforeTheDrag)
                    << "the drag was saved while it was held (write " << count << ")";
                interaction.commit();
                pending = {step, count};
                ++committed;
            }
        };
        if (inTheWritesTurn)
            act();
        const std::int64_t revision = interaction.writeOutside(count, false);
        recorder.outsideWrote(revision, count);
        ASSERT_TRUE(streamTableAdopted(row, revision)) << "write " << count << " never adopted";
        if (pending && pending->second < count) {
            // The value waited behind one write at most: on disk once that write is adopted.
            EXPECT_TRUE(interaction.holdsPersonValue(row.documentOnDisk(), pending->first))
                << "the value committed at write " << pending->second
                << " is not on disk after write " << count << " was adopted";
            pending.reset();
        }
        if (!inTheWritesTurn)
            act();
    }
    EXPECT_TRUE(waitUntil([&] {
        const scene::SceneDocument onDisk = row.documentOnDisk();
        return !row.editor->hasUnsavedEdits() && !session.mutationQueue().isPerforming() &&
               session.documentStore().revision() == onDisk.revision && row.showsTheProject() &&
               interaction.holdsPersonValue(onDisk, step) &&
               interaction.holdsOutsideValue(onDisk, kWrites - 1, false);
    })) << "the last value "
        << (interaction.holdsPersonValue(row.documentOnDisk(), step) ? "on disk" : "lost");
    EXPECT_EQ(committed, kWrites / kWritesPerValue);
    if (!interaction.typed) {
        EXPECT_EQ(recorder.windowCommitCount(), std::size_t(committed)) << "one drag, one save";
    }
    const std::optional<std::string> message = row.failureMessage();
    EXPECT_FALSE(message) << *message;
    expectNothingOfTheOtherWriterErased(recorder, interaction);
    // Only the person writes their field here: every revision the window committed holds a value
    // the person showed, never one they did not.
    for (const auto& [document, met] : recorder.windowCommits()) {
        bool shown = false;
        for (int value = 1; value <= step && !shown; ++value)
            shown = interaction.holdsPersonValue(*document, value);
        EXPECT_TRUE(shown) << "revision " << document->revision
                           << " holds a value the person never showed";
    }
}

// The person's interaction and the other writer's writes of another field and of the same field
// interleaved at random from `seed`, some writes adopted at once, others while the person goes
// on, drags held across them. After each commit: the person's value is on disk, or the person is
// told and the other writer's value of the field stands; a drag saves nothing while it is held;
// no revision the window committed lacks the other writer's value of another field it met.
void runStreamTableInterleaving(const StreamTableRow& row, const StreamInteraction& interaction,
                                unsigned seed) {
    WorkspaceSession& session = *row.session;
    StreamTableRecorder recorder(session);
    std::mt19937 random(seed);
    const auto chance = [&](int in) {
        return std::uniform_int_distribution<int>(0, in - 1)(random) == 0;
    };
    const auto settled = [&] {
        return waitUntil([&] {
            return session.documentStore().revision() == row.documentOnDisk().revision &&
                   !session.mutationQueue().isPerforming() && !row.editor->isSaving() &&
                   !row.editor->hasQueuedSaves();
        });
    };
    int count = 0;
    std::optional<int> lastOfTheField;
    int step = 0;
    bool held = false;
    std::size_t commitsWhenTheDragBegan = 0;
    int commits = 0;
    int writesDuringDrags = 0;
    const auto checkCommitted = [&] {
        ASSERT_TRUE(waitUntil([&] {
            return !row.editor->hasUnsavedEdits() && !session.mutationQueue().isPerforming() &&
                   session.documentStore().revision() == row.documentOnDisk().revision;
        }));
        const scene::SceneDocument onDisk = row.documentOnDisk();
        if (!interaction.holdsPersonValue(onDisk, step)) {
            EXPECT_TRUE(row.failureMessage()) << "the value " << step << " was lost unsaid";
            EXPECT_TRUE(lastOfTheField &&
                        interaction.holdsOutsideValue(onDisk, *lastOfTheField, true))
                << "the value " << step << " is not on disk, nor the other writer's";
        }
        ++commits;
    };
    for (int action = 0; action < 60; ++action) {
        const int kind = std::uniform_int_distribution<int>(0, 9)(random);
        if (kind < 4) {
            // The other writer writes; the package watch adopts it now or while the person goes on.
            const bool sameField = chance(4);
            const std::int64_t revision = interaction.writeOutside(count, sameField);
            recorder.outsideWrote(revision, sameField ? std::nullopt : std::optional(count));
            if (sameField)
                lastOfTheField = count;
            ++count;
            if (held)
                ++writesDuringDrags;
            if (chance(2)) {
                ASSERT_TRUE(settled());
            }
        } else if (interaction.typed) {
            interaction.show(++step);
            interaction.commit();
            checkCommitted();
        } else {
            if (!held) {
                // Pressed once the earlier saves are done.
                ASSERT_TRUE(settled());
                commitsWhenTheDragBegan = recorder.windowCommitCount();
                held = true;
            }
            interaction.show(++step);
            if (kind >= 8) {
                ASSERT_TRUE(settled());
                EXPECT_EQ(recorder.windowCommitCount(), commitsWhenTheDragBegan)
                    << "the drag was saved while it was held";
                interaction.commit();
                held = false;
                checkCommitted();
            }
        }
    }
    if (held) {
        ASSERT_TRUE(settled());
        interaction.commit();
        checkCommitted();
    }
    EXPECT_GE(commits, 3);
    if (!interaction.typed) {
        EXPECT_GE(writesDuringDrags, 3);
    }
    expectNothingOfTheOtherWriterErased(recorder, interaction);
}

// Ten seconds of a simulated clock in steps of 100 ms: the other writer writes the same field or
// another one every 200 ms, the person commits a typed value every 700 ms, in the write's very turn
// where both fall on one step (the save meets a write not adopted yet). Each step runs until the
// workspace is idle again (the package watch adopted the write, and what it saved is saved) before
// the clock moves on, so the outcome does not hang on the machine's speed. Every value the person
// commits is in the store within one simulated second, or, where it met the other writer's write
// of its field, the person is told and that write stands; a value that lands never overwrites a
// write of its field the person had not seen; another field keeps each of the other writer's
// values, and nothing is told where nothing conflicts.
void runStreamTableClock(const StreamTableRow& row, const StreamInteraction& interaction,
                         bool sameField) {
    constexpr int kStep = 100;
    constexpr int kWritesFor = 10'000;
    constexpr int kWriteEvery = 200;
    constexpr int kCommitEvery = 700;
    constexpr int kWithin = 1'000;
    WorkspaceSession& session = *row.session;
    StreamTableRecorder recorder(session);
    const std::string conflict =
        row.conflictMessage.value_or(changedAlsoByFailure(row.writer).message);
    struct Committed {
        int step = 0;
        int at = 0;
        // A write of the person's field came after the commit, before the value was in the store.
        bool metAWriteNotSeen = false;
    };
    std::vector<Committed> pending;
    int step = 0;
    int count = 0;
    int commits = 0;
    int landed = 0;
    int told = 0;
    int expectedTold = 0;
    for (int now = kStep; now <= kWritesFor + kWithin; now += kStep) {
        SCOPED_TRACE(::testing::Message() << "at " << now << " ms");
        const bool commitsNow = now <= kWritesFor && now % kCommitEvery == 0;
        const bool writesNow = now <= kWritesFor && now % kWriteEvery == 0;
        if (commitsNow) {
            interaction.show(++step);
            interaction.commit();
            pending.push_back({step, now, false});
            ++commits;
            if (sameField && writesNow)
                ++expectedTold;
        }
        if (writesNow) {
            const std::int64_t revision = interaction.writeOutside(count, sameField);
            recorder.outsideWrote(revision, sameField ? std::nullopt : std::optional(count));
            ++count;
            if (sameField)
                for (Committed& value : pending)
                    value.metAWriteNotSeen = true;
        }
        ASSERT_TRUE(waitUntil([&] {
            return session.documentStore().revision() == row.documentOnDisk().revision &&
                   !session.mutationQueue().isPerforming() && !row.editor->isSaving() &&
                   !row.editor->hasQueuedSaves();
        })) << "the workspace never settled; unsaved "
            << row.editor->hasUnsavedEdits();
        const scene::SceneDocument stored = session.documentStore().document();
        const std::optional<std::string> message = row.failureMessage();
        if (count > 0 && (!sameField || writesNow)) {
            EXPECT_TRUE(interaction.holdsOutsideValue(stored, count - 1, sameField))
                << "the other writer's write " << count - 1 << " was overwritten";
        }
        if (!sameField) {
            EXPECT_FALSE(message) << *message;
        }
        std::erase_if(pending, [&](const Committed& value) {
            if (interaction.holdsPersonValue(stored, value.step)) {
                EXPECT_FALSE(value.metAWriteNotSeen)
                    << "the value committed at " << value.at
                    << " ms overwrote the other writer's write the person had not seen";
                ++landed;
                return true;
            }
            if (value.metAWriteNotSeen && message == conflict &&
                interaction.holdsOutsideValue(stored, count - 1, true)) {
                ++told;
                return true;
            }
            if (now - value.at >= kWithin) {
                ADD_FAILURE() << "the value committed at " << value.at
                              << " ms is not in the store a second later, and nothing was told";
                return true;
            }
            return false;
        });
    }
    EXPECT_EQ(count, kWritesFor / kWriteEvery);
    EXPECT_EQ(landed + told, commits);
    EXPECT_EQ(told, expectedTold);
    if (!sameField)
        expectNothingOfTheOtherWriterErased(recorder, interaction);
}

}  // namespace

void runInteractionStreamTable(const std::function<StreamTableRow()>& makeRow,
                               const std::function<void()>& releaseRow) {
    std::size_t interactions = 0;
    {
        interactions = makeRow().interactions.size();
        releaseRow();
    }
    for (std::size_t index = 0; index < interactions; ++index) {
        for (const StreamTableTiming timing :
             {StreamTableTiming::beforeTheInteraction, StreamTableTiming::whileItIsOpen,
              StreamTableTiming::asItsSaveCommits, StreamTableTiming::afterItsSave}) {
            for (const bool sameField : {false, true}) {
                const StreamTableRow row = makeRow();
                const StreamInteraction& interaction = row.interactions.at(index);
                SCOPED_TRACE(::testing::Message()
                             << interaction.name << ", the other writer's write of "
                             << (sameField ? "the same field " : "another field ")
                             << streamTableTimingName(timing));
                runStreamTableCase(row, interaction, timing, sameField);
                releaseRow();
            }
        }
        const StreamTableRow row = makeRow();
        const StreamInteraction& interaction = row.interactions.at(index);
        SCOPED_TRACE(::testing::Message()
                     << interaction.name << ", fifty writes of another field, one per adoption");
        runStreamTableStream(row, interaction);
        releaseRow();
        for (const unsigned seed : {7u, 2026u}) {
            const StreamTableRow seeded = makeRow();
            SCOPED_TRACE(::testing::Message() << seeded.interactions.at(index).name
                                              << ", interleaved from seed " << seed);
            runStreamTableInterleaving(seeded, seeded.interactions.at(index), seed);
            releaseRow();
        }
    }
}

void runInteractionStreamClock(const std::function<StreamTableRow()>& makeRow,
                               const std::function<void()>& releaseRow) {
    std::size_t interactions = 0;
    {
        interactions = makeRow().interactions.size();
        releaseRow();
    }
    for (std::size_t index = 0; index < interactions; ++index) {
        for (const bool sameField : {false, true}) {
            const StreamTableRow row = makeRow();
            const StreamInteraction& interaction = row.interactions.at(index);
            if (interaction.typed) {
                SCOPED_TRACE(::testing::Message()
                             << interaction.name << " every 700 ms, the other writer writing "
                             << (sameField ? "the same field" : "another field")
                             << " every 200 ms for 10 s");
                runStreamTableClock(row, interaction, sameField);
            }
            releaseRow();
        }
    }
}

}  // namespace mirel::workspace::testing
