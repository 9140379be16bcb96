#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/MediaTestFiles.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"
#include "Workspace/OutsideWriteStream.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneDocument;
using testing::BackgroundTestWorkspace;

constexpr const char* kProject = "project_background";

std::optional<std::string> messageOf(const std::optional<scene::ProjectOperationFailure>& failure) {
    if (!failure)
        return std::nullopt;
    return failure->message;
}

// The person picks a colour while another program changes the gradient's noise (another field)
// or the colour (the same field).
TEST(BackgroundOutsideWriteTest, AnOutsideWriteOfTheBackgroundIsMergedWithThePersonsColour) {
    std::unique_ptr<BackgroundTestWorkspace> workspace;
    double picked = 0;
    testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<BackgroundTestWorkspace>();
            EXPECT_TRUE(workspace->settle());
            auto& model = workspace->background();
            testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.edit = [&model, &picked](int step) {
                picked = 0.1 + 0.001 * step;
                model.previewColor({picked, picked, picked, 1});
                model.commitInteraction();
            };
            row.adopt = testing::adoptFromDisk(*workspace->session, workspace->library, kProject);
            row.writeOutside = [&](bool sameField) {
                testing::writeDocumentOutside(
                    workspace->library, kProject, [sameField](SceneDocument document) {
                        auto background = scene::SceneBackgroundProjection::settings(document);
                        if (sameField)
                            background.color = {0.9, 0.8, 0.7, 1};
                        else
                            background.linear.noiseEnabled = !background.linear.noiseEnabled;
                        return scene::SceneBackgroundProjection::applying(background, document);
                    });
            };
            const bool noiseBefore = model.settings().linear.noiseEnabled;
            row.settled = [&, noiseBefore](bool sameField) {
                const auto onDisk = workspace->backgroundOnDisk();
                if (!(workspace->background().settings() == onDisk))
                    return false;
                if (sameField)
                    return onDisk.color == scene::SceneBackgroundColor{0.9, 0.8, 0.7, 1};
                return onDisk.color == scene::SceneBackgroundColor{picked, picked, picked, 1} &&
                       onDisk.linear.noiseEnabled != noiseBefore;
            };
            row.failureMessage = [&] { return messageOf(workspace->background().failure()); };
            row.editOnDisk = [&] {
                return workspace->backgroundOnDisk().color ==
                       scene::SceneBackgroundColor{picked, picked, picked, 1};
            };
            row.dragTo = [&model, &picked](int step) {
                if (step == 0)
                    model.beginInteraction();
                picked = 0.3 + 0.1 * step;
                model.previewColor({picked, picked, picked, 1});
            };
            row.endDrag = [&model] { model.commitInteraction(); };
            return row;
        },
        [&] { workspace.reset(); });
}

// The files of a project package's media copies: placed assets and staged files.
std::vector<std::filesystem::path> mediaCopiesIn(const std::filesystem::path& package) {
    std::vector<std::filesystem::path> copies;
    for (const char* folder : {"Assets/Backgrounds", ".transactions/scene-v1/media-staging"}) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(package / folder, ignored))
            copies.push_back(entry.path());
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

// One kind of media import of the background or environment editor.
struct MediaImportKind {
    const char* name;
    // Starts the person's import; `second` for the one over the other writer's write (a
    // wallpaper import needs another wallpaper than the one already chosen).
    std::function<void(BackgroundTestWorkspace&, bool second)> start;
    // The media slot the import writes, as `document` holds it.
    std::function<std::optional<scene::SceneBackgroundMediaSettings>(const SceneDocument&)> media;
    // Another field of the section the import writes, changed, and whether `document` holds
    // that change.
    std::function<SceneDocument(SceneDocument)> writeAnotherField;
    std::function<bool(const SceneDocument&)> holdsAnotherField;
    // What the import writes too: the saturation of the media it replaces; the section's mode,
    // which it sets.
    std::function<SceneDocument(SceneDocument, double saturation)> writeSaturation;
    std::function<SceneDocument(SceneDocument)> writeMode;
    // The editor's section as it shows it equals the one in `document`.
    std::function<bool(const BackgroundTestWorkspace&, const SceneDocument&)> shows;
    std::function<std::optional<scene::ProjectOperationFailure>(const BackgroundTestWorkspace&)>
        failure;
    std::function<bool(const BackgroundTestWorkspace&)> waits;
    // Where set: the other writer takes away the media the import replaces.
    std::function<SceneDocument(SceneDocument)> removeMedia;
    // The words of a refusal of the import.
    std::string refusal;
};

std::vector<MediaImportKind> mediaImportKinds() {
    using scene::SceneBackgroundProjection;
    using scene::SceneEnvironmentProjection;
    const auto desktopImage = [](const SceneDocument& document) {
        return SceneBackgroundProjection::settings(document).desktopImage;
    };
    const auto writeBackground = [](auto change) {
        return [change](SceneDocument document, auto... values) {
            auto background = SceneBackgroundProjection::settings(document);
            change(background, values...);
            return SceneBackgroundProjection::applying(background, document);
        };
    };
    const auto showsBackground = [](const BackgroundTestWorkspace& workspace,
                                    const SceneDocument& document) {
        return workspace.background().settings() == SceneBackgroundProjection::settings(document);
    };
    const auto backgroundFailure = [](const BackgroundTestWorkspace& workspace) {
        return workspace.background().failure();
    };
    const auto backgroundWaits = [](const BackgroundTestWorkspace& workspace) {
        return workspace.background().isImportWaitingForOutsideWrite();
    };
    // A file the person imports into the background as an image or a video, and its slot.
    using Slot =
        std::optional<scene::SceneBackgroundMediaSettings> scene::SceneBackgroundSettings::*;
    const auto backgroundMedia = [&](const char* name, scene::SceneBackgroundMediaKind kind,
                                     Slot slot) -> MediaImportKind {
        return {
            name,
            [kind](BackgroundTestWorkspace& workspace, bool second) {
                const std::string stem = second ? "second" : "first";
                std::filesystem::path file;
                if (kind == scene::SceneBackgroundMediaKind::video) {
                    file = workspace.scratch.path() / (stem + ".mp4");
                    mirel::testing::media::writeMovie(file);
                } else {
                    file = workspace.writeImage(stem + ".png");
                }
                workspace.background().importMedia(
                    file, kind, scene::SceneBackgroundMediaOrigin::importedFile, false);
            },
            [slot](const SceneDocument& document) {
                return SceneBackgroundProjection::settings(document).*slot;
            },
            writeBackground([](scene::SceneBackgroundSettings& background) {
                background.linear.noiseEnabled = !background.linear.noiseEnabled;
            }),
            [](const SceneDocument& document) {
                return SceneBackgroundProjection::settings(document).linear.noiseEnabled !=
                       scene::SceneBackgroundSettings::workspaceDefault().linear.noiseEnabled;
            },
            writeBackground([slot](scene::SceneBackgroundSettings& background, double saturation) {
                (background.*slot)->presentation.saturation = saturation;
            }),
            writeBackground([](scene::SceneBackgroundSettings& background) {
                background.mode = scene::SceneBackgroundMode::linear;
            }),
            showsBackground,
            backgroundFailure,
            backgroundWaits,
            {},
            WorkspaceBackgroundModel::importChangedAlsoFailure(WorkspaceOutsideWriter::unknown)
                .message};
    };
    return {
        backgroundMedia("a background image", scene::SceneBackgroundMediaKind::image,
                        &scene::SceneBackgroundSettings::image),
        backgroundMedia("a background video", scene::SceneBackgroundMediaKind::video,
                        &scene::SceneBackgroundSettings::video),
        {"a wallpaper",
         [](BackgroundTestWorkspace& workspace, bool second) {
             auto& model = workspace.background();
             ASSERT_GE(model.visibleWallpapers().size(), 2u);
             model.selectWallpaper(model.visibleWallpapers()[second ? 1 : 0].id);
         },
         desktopImage,
         writeBackground([](scene::SceneBackgroundSettings& background) {
             background.color = {0.2, 0.4, 0.6, 1};
         }),
         [](const SceneDocument& document) {
             return SceneBackgroundProjection::settings(document).color ==
                    scene::SceneBackgroundColor{0.2, 0.4, 0.6, 1};
         },
         writeBackground([](scene::SceneBackgroundSettings& background, double saturation) {
             background.desktopImage->presentation.saturation = saturation;
         }),
         writeBackground([](scene::SceneBackgroundSettings& background) {
             background.mode = scene::SceneBackgroundMode::linear;
         }),
         showsBackground,
         backgroundFailure,
         backgroundWaits,
         {},
         WorkspaceBackgroundModel::importChangedAlsoFailure(WorkspaceOutsideWriter::unknown)
             .message},
        {"an environment image",
         [](BackgroundTestWorkspace& workspace, bool second) {
             workspace.environment().importImage(
                 workspace.writeImage(second ? "second.png" : "first.png"), false);
         },
         [](const SceneDocument& document) {
             return SceneEnvironmentProjection::settings(document).image;
         },
         [](SceneDocument document) {
             auto environment = SceneEnvironmentProjection::settings(document);
             environment.simpleLightingEnabled = !environment.simpleLightingEnabled;
             return SceneEnvironmentProjection::applying(environment, document);
         },
         [](const SceneDocument& document) {
             return !SceneEnvironmentProjection::settings(document).simpleLightingEnabled;
         },
         [](SceneDocument document, double saturation) {
             auto environment = SceneEnvironmentProjection::settings(document);
             environment.image->presentation.saturation = saturation;
             return SceneEnvironmentProjection::applying(environment, document);
         },
         [](SceneDocument document) {
             auto environment = SceneEnvironmentProjection::settings(document);
             environment.mode = scene::SceneEnvironmentMode::linear;
             return SceneEnvironmentProjection::applying(environment, document);
         },
         [](const BackgroundTestWorkspace& workspace, const SceneDocument& document) {
             return workspace.environment().settings() ==
                    SceneEnvironmentProjection::settings(document);
         },
         [](const BackgroundTestWorkspace& workspace) { return workspace.environment().failure(); },
         [](const BackgroundTestWorkspace& workspace) {
             return workspace.environment().isImportWaitingForOutsideWrite();
         },
         [](SceneDocument document) {
             auto environment = SceneEnvironmentProjection::settings(document);
             environment.image.reset();
             return SceneEnvironmentProjection::applying(environment, document);
         },
         WorkspaceEnvironmentModel::importChangedAlsoFailure(WorkspaceOutsideWriter::unknown)
             .message},
    };
}

// A background import refused because another writer changed its media or mode reads, for each
// writer, wholly in Chinese under the Chinese interface (the product name aside).
TEST(BackgroundOutsideWriteTest, AnImportRefusalReadsInTheInterfaceLanguage) {
    for (const WorkspaceOutsideWriter writer :
         {WorkspaceOutsideWriter::agent, WorkspaceOutsideWriter::otherWindow,
          WorkspaceOutsideWriter::unknown, WorkspaceOutsideWriter::undetermined}) {
        const std::string message =
            WorkspaceBackgroundModel::importChangedAlsoFailure(writer).message;
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
        QString text = widgets::localizedSentence(message);
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
        text.remove(QStringLiteral("Mirel"));
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            << text.toStdString();
        EXPECT_EQ(widgets::localizedSentence(message).toStdString(), message);
    }
}

// An image, a video, a wallpaper or an environment image the person imports while another program's
// write is on disk and not adopted: built on that write inside the import's own transaction where
// the write left what the import writes alone (another section, another field of the same section):
// both stand, the store holds what the disk holds, nothing waits. Where the write changed the
// media the import replaces or the section's mode the import sets, the import is refused and told
// in its own words once the write is adopted, and the copy it made is gone. An import replaces the
// media with its presentation: the other writer's saturation of it merges.
TEST(BackgroundOutsideWriteTest,
     AMediaImportOverAnUnadoptedOutsideWriteIsRefusedOnlyWhereItConflicts) {
    enum class Outside { anotherSection, anotherField, saturation, mode, media };
    struct Case {
        const char* name;
        Outside outside;
    };
    for (const MediaImportKind& kind : mediaImportKinds()) {
        for (const Case c : {Case{"the timeline's duration", Outside::anotherSection},
                             Case{"another field of the section", Outside::anotherField},
                             Case{"the saturation of the media replaced", Outside::saturation},
                             Case{"the section's mode", Outside::mode},
                             Case{"the media replaced taken away", Outside::media}}) {
            if (c.outside == Outside::media && !kind.removeMedia)
                continue;
            SCOPED_TRACE(::testing::Message() << kind.name << " over " << c.name);
            BackgroundTestWorkspace workspace;
            ASSERT_TRUE(workspace.settle());
            // The media the second import replaces.
            kind.start(workspace, false);
            ASSERT_TRUE(workspace.settle());
            ASSERT_FALSE(kind.failure(workspace)) << kind.failure(workspace)->message;
            const SceneDocument before = workspace.library.documentOnDisk(kProject);
            const auto replaced = kind.media(before);
            ASSERT_TRUE(replaced);
            const std::filesystem::path package = workspace.library.packagePath(kProject);
            const auto copiesBefore = mediaCopiesIn(package);

            // Nothing adopts the write unless the test does.
            workspace.session->stopExternalSynchronization();
            testing::writeDocumentOutside(workspace.library, kProject, [&](SceneDocument document) {
                switch (c.outside) {
                    case Outside::anotherSection:
                        document.canvas.duration = 9;
                        return document;
                    case Outside::anotherField:
                        return kind.writeAnotherField(std::move(document));
                    case Outside::saturation:
                        return kind.writeSaturation(std::move(document), 0.25);
                    case Outside::media:
                        return kind.removeMedia(std::move(document));
                    case Outside::mode:
                        break;
                }
                return kind.writeMode(std::move(document));
            });
            const SceneDocument written = workspace.library.documentOnDisk(kProject);
            int adoptionsAskedFor = 0;
            const QObject counting;
            QObject::connect(&workspace.session->mutationQueue(),
                             &WorkspaceMutationIntentQueue::outsideWriteAdoptionRequested,
                             &counting, [&adoptionsAskedFor] { ++adoptionsAskedFor; });
            kind.start(workspace, true);

            const bool merges = c.outside == Outside::anotherSection ||
                                c.outside == Outside::anotherField ||
                                c.outside == Outside::saturation;
            if (merges) {
                ASSERT_TRUE(workspace.settle());
                EXPECT_FALSE(kind.waits(workspace));
                EXPECT_EQ(adoptionsAskedFor, 0);
                EXPECT_FALSE(kind.failure(workspace)) << kind.failure(workspace)->message;
                const SceneDocument onDisk = workspace.library.documentOnDisk(kProject);
                EXPECT_EQ(onDisk.revision, before.revision + 2);
                const auto imported = kind.media(onDisk);
                ASSERT_TRUE(imported);
                EXPECT_NE(imported->reference.assetID, replaced->reference.assetID);
                if (c.outside == Outside::anotherSection)
                    EXPECT_EQ(onDisk.canvas.duration, 9);
                else if (c.outside == Outside::anotherField)
                    EXPECT_TRUE(kind.holdsAnotherField(onDisk));
                // The other writer's saturation went with the media it was set on, as if it had
                // landed before the import.
                else
                    EXPECT_EQ(imported->presentation.saturation, replaced->presentation.saturation);
                // The store holds the write met, then the import on it; the editor shows it.
                EXPECT_EQ(workspace.session->documentStore().document(), onDisk);
                EXPECT_TRUE(kind.shows(workspace, onDisk));
                const auto record = scene::SceneBackgroundAssetProjection::record(
                    imported->reference.assetID, onDisk);
                ASSERT_TRUE(record);
                EXPECT_TRUE(std::filesystem::exists(package / record->relativePath));
                continue;
            }
            // Refused inside its transaction: it waits for the write's adoption, asked for at
            // once, which tells it.
            ASSERT_TRUE(testing::waitUntil([&] { return kind.waits(workspace); }));
            EXPECT_EQ(adoptionsAskedFor, 1);
            testing::adoptFromDisk(*workspace.session, workspace.library, kProject)();
            workspace.session->editors().reloadAll(before.revision, /*afterOutsideWrite=*/true);
            ASSERT_TRUE(workspace.settle());
            EXPECT_FALSE(kind.waits(workspace));
            ASSERT_TRUE(kind.failure(workspace));
            EXPECT_EQ(kind.failure(workspace)->message, kind.refusal);
            // The project holds the other writer's write as it wrote it, nothing of the import.
            const SceneDocument onDisk = workspace.library.documentOnDisk(kProject);
            EXPECT_EQ(onDisk, written);
            EXPECT_EQ(workspace.session->documentStore().document(), onDisk);
            EXPECT_TRUE(kind.shows(workspace, onDisk));
            EXPECT_EQ(mediaCopiesIn(package), copiesBefore);
        }
    }
}

// The person drags the reflection intensity while another program switches simple lighting
// (another field) or sets the intensity (the same field).
TEST(BackgroundOutsideWriteTest, AnOutsideWriteOfTheEnvironmentIsMergedWithThePersonsIntensity) {
    std::unique_ptr<BackgroundTestWorkspace> workspace;
    double intensity = 0;
    testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<BackgroundTestWorkspace>();
            EXPECT_TRUE(workspace->settle());
            auto& model = workspace->environment();
            testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.edit = [&model, &intensity](int step) {
                intensity = 100 + step;
                model.setReflectionProbeIntensity(intensity);
            };
            row.adopt = testing::adoptFromDisk(*workspace->session, workspace->library, kProject);
            row.writeOutside = [&](bool sameField) {
                testing::writeDocumentOutside(
                    workspace->library, kProject, [sameField](SceneDocument document) {
                        auto environment = scene::SceneEnvironmentProjection::settings(document);
                        if (sameField)
                            environment.reflectionProbeIntensity = 333;
                        else
                            environment.simpleLightingEnabled = !environment.simpleLightingEnabled;
                        return scene::SceneEnvironmentProjection::applying(environment, document);
                    });
            };
            const bool lightingBefore = model.settings().simpleLightingEnabled;
            row.settled = [&, lightingBefore](bool sameField) {
                const auto onDisk = workspace->environmentOnDisk();
                if (!(workspace->environment().settings() == onDisk))
                    return false;
                if (sameField)
                    return onDisk.reflectionProbeIntensity == 333;
                return onDisk.reflectionProbeIntensity == intensity &&
                       onDisk.simpleLightingEnabled != lightingBefore;
            };
            row.failureMessage = [&] { return messageOf(workspace->environment().failure()); };
            row.dragTo = [&model, &intensity](int step) {
                if (step == 0)
                    model.beginInteraction();
                intensity = 150 + 10 * step;
                auto shown = model.settings();
                shown.reflectionProbeIntensity = intensity;
                model.preview(shown);
            };
            row.endDrag = [&model] { model.commitInteraction(); };
            return row;
        },
        [&] { workspace.reset(); });
}

// Another program writes the background's colour over and over while the person switches the
// gradient's noise, and the workspace adopts none of its writes (as when every adoption takes
// longer than the writer's pause): each switch is built inside its own transaction on the
// background as the writer left it, so it lands while the writer still writes, and the colour the
// writer had written stands in the very revision the person's save committed. A colour the person
// picks after the writer changed it too keeps the writer's, and the person is told.
TEST(BackgroundOutsideWriteTest, SavesLandWhileAnOutsideWriterKeepsWritingUnadopted) {
    BackgroundTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.background();
    const scene::SceneBackgroundColor opened = model.settings().color;
    const auto streamed = [](int count) {
        return scene::SceneBackgroundColor{0.001 * (count % 500), 0.25, 0.5, 1};
    };
    {
        testing::OutsideWriteStream stream(std::chrono::milliseconds(20), [&](int count) {
            testing::writeDocumentOutside(workspace.library, kProject, [&](SceneDocument document) {
                auto background = scene::SceneBackgroundProjection::settings(document);
                background.color = streamed(count);
                return scene::SceneBackgroundProjection::applying(background, document);
            });
            return true;
        });
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(::testing::Message() << "switch " << step);
            const std::size_t writes = stream.taken().size();
            ASSERT_TRUE(testing::waitUntil([&] { return stream.taken().size() > writes; }));
            const std::int64_t storeBefore = workspace.session->documentStore().revision();
            auto shown = model.settings();
            shown.linear.noiseEnabled = step % 2 == 0;
            model.previewSettings(shown);
            model.commitInteraction();
            // Lands while the stream still writes: the stream runs until the test ends it.
            ASSERT_TRUE(testing::waitUntil([&] {
                return !model.isSaving() &&
                       workspace.session->documentStore().revision() > storeBefore;
            })) << model.failure().value_or(WorkspaceBackgroundModel::saveFailure()).message;
            EXPECT_FALSE(model.failure()) << model.failure()->message;
            // The revision the save committed holds the person's noise and a colour the writer
            // wrote, never the colour the workspace last read.
            const auto committed = scene::SceneBackgroundProjection::settings(
                workspace.session->documentStore().document());
            EXPECT_EQ(committed.linear.noiseEnabled, step % 2 == 0);
            EXPECT_NE(committed.color, opened);
            EXPECT_EQ(model.settings(), committed);
            // The history holds the write the save was built on, then the person's change.
            const std::int64_t revision = workspace.session->documentStore().revision();
            ASSERT_TRUE(testing::waitUntil([&] {
                const auto& history = workspace.session->historyModel().state();
                return history && !history->entries.empty() &&
                       history->entries.back().revision == revision;
            }));
            const auto& entries = workspace.session->historyModel().state()->entries;
            ASSERT_GE(entries.size(), 2u);
            EXPECT_EQ(entries[entries.size() - 2].id,
                      "history_external_revision_" + std::to_string(revision - 1));
        }
    }
    const auto onDisk = workspace.backgroundOnDisk();
    EXPECT_TRUE(onDisk.linear.noiseEnabled);
    EXPECT_NE(onDisk.color, opened);

    // The same field: the writer's colour stays and the person is told.
    testing::writeDocumentOutside(workspace.library, kProject, [](SceneDocument document) {
        auto background = scene::SceneBackgroundProjection::settings(document);
        background.color = {0.9, 0.1, 0.1, 1};
        return scene::SceneBackgroundProjection::applying(background, document);
    });
    model.previewColor({0.1, 0.9, 0.1, 1});
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.backgroundOnDisk().color, (scene::SceneBackgroundColor{0.9, 0.1, 0.1, 1}));
    ASSERT_TRUE(model.failure());
    EXPECT_EQ(model.failure()->message,
              changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// Another program switches the simple lighting (the environment's section) and the person picks a
// background colour before the window adopted that write, so the save lands on it. Afterwards
// the environment editor shows the other program's lighting, the history holds that write once
// (the synchronisation that reads the package after the save finds nothing new), and undoing the
// person's colour keeps the other program's lighting.
TEST(BackgroundOutsideWriteTest, ALandedSaveShowsTheOtherWriteOnceAndItsUndoKeepsIt) {
    BackgroundTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    auto& background = workspace.background();
    auto& environment = workspace.environment();
    const scene::SceneBackgroundColor opened = background.settings().color;
    const bool lightingBefore = environment.settings().simpleLightingEnabled;
    testing::writeDocumentOutside(workspace.library, kProject, [](SceneDocument document) {
        auto settings = scene::SceneEnvironmentProjection::settings(document);
        settings.simpleLightingEnabled = !settings.simpleLightingEnabled;
        return scene::SceneEnvironmentProjection::applying(settings, document);
    });
    const std::int64_t outsideRevision = workspace.revisionOnDisk();
    const scene::SceneBackgroundColor picked{0.2, 0.4, 0.6, 1};
    background.previewColor(picked);
    background.commitInteraction();
    ASSERT_TRUE(testing::waitUntil([&] {
        return !background.isSaving() && workspace.revisionOnDisk() == outsideRevision + 1 &&
               environment.settings().simpleLightingEnabled != lightingBefore;
    }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(background.failure()) << background.failure()->message;
    EXPECT_EQ(workspace.backgroundOnDisk().color, picked);
    EXPECT_EQ(environment.settings(), workspace.environmentOnDisk());

    const std::string outsideEntry = "history_external_revision_" + std::to_string(outsideRevision);
    const auto entriesNamed = [&](const std::string& id) {
        const auto& history = workspace.session->historyModel().state();
        std::size_t count = 0;
        if (history)
            for (const auto& entry : history->entries)
                count += entry.id == id ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(testing::waitUntil([&] {
        const auto& history = workspace.session->historyModel().state();
        return history && !history->entries.empty() &&
               history->entries.back().revision == outsideRevision + 1;
    }));
    EXPECT_EQ(entriesNamed(outsideEntry), 1u);

    ASSERT_TRUE(workspace.session->historyModel().canUndo());
    workspace.session->historyModel().undo();
    ASSERT_TRUE(testing::waitUntil([&] { return background.settings().color == opened; }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.backgroundOnDisk().color, opened);
    EXPECT_NE(workspace.environmentOnDisk().simpleLightingEnabled, lightingBefore);
    EXPECT_NE(environment.settings().simpleLightingEnabled, lightingBefore);
    EXPECT_EQ(entriesNamed(outsideEntry), 1u);
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// An image, a video, a wallpaper or an environment image imported over another program's write
// of the other editor's section (the environment's lighting, the background's noise), the
// synchronisation running: the import lands on that write, the other editor shows it, the history
// holds it once, and undoing the import puts back the media it replaced while the other program's
// change stays.
TEST(BackgroundOutsideWriteTest, ALandedImportShowsTheOtherWriteAndItsUndoKeepsIt) {
    for (const MediaImportKind& kind : mediaImportKinds()) {
        SCOPED_TRACE(kind.name);
        BackgroundTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        kind.start(workspace, false);
        ASSERT_TRUE(workspace.settle());
        ASSERT_FALSE(kind.failure(workspace)) << kind.failure(workspace)->message;
        const SceneDocument before = workspace.library.documentOnDisk(kProject);
        const auto replaced = kind.media(before);
        ASSERT_TRUE(replaced);
        const bool importsEnvironment =
            replaced == scene::SceneEnvironmentProjection::settings(before).image;
        const bool lightingBefore = workspace.environment().settings().simpleLightingEnabled;
        const bool noiseBefore = workspace.background().settings().linear.noiseEnabled;
        testing::writeDocumentOutside(
            workspace.library, kProject, [importsEnvironment](SceneDocument document) {
                if (importsEnvironment) {
                    auto noise = scene::SceneBackgroundProjection::settings(document);
                    noise.linear.noiseEnabled = !noise.linear.noiseEnabled;
                    return scene::SceneBackgroundProjection::applying(noise, document);
                }
                auto lighting = scene::SceneEnvironmentProjection::settings(document);
                lighting.simpleLightingEnabled = !lighting.simpleLightingEnabled;
                return scene::SceneEnvironmentProjection::applying(lighting, document);
            });
        const std::int64_t outsideRevision = workspace.revisionOnDisk();
        const auto otherChanged = [&](const SceneDocument& document) {
            return importsEnvironment
                       ? scene::SceneBackgroundProjection::settings(document).linear.noiseEnabled !=
                             noiseBefore
                       : scene::SceneEnvironmentProjection::settings(document)
                                 .simpleLightingEnabled != lightingBefore;
        };
        const auto othersShow = [&](const SceneDocument& document) {
            return workspace.background().settings() ==
                       scene::SceneBackgroundProjection::settings(document) &&
                   workspace.environment().settings() ==
                       scene::SceneEnvironmentProjection::settings(document);
        };
        kind.start(workspace, true);
        ASSERT_TRUE(testing::waitUntil([&] {
            const SceneDocument onDisk = workspace.library.documentOnDisk(kProject);
            const auto media = kind.media(onDisk);
            return media && media->reference.assetID != replaced->reference.assetID &&
                   othersShow(onDisk) && !workspace.background().isImporting() &&
                   !workspace.environment().isImporting();
        }));
        ASSERT_TRUE(workspace.settle());
        EXPECT_FALSE(kind.failure(workspace)) << kind.failure(workspace)->message;
        const SceneDocument imported = workspace.library.documentOnDisk(kProject);
        EXPECT_TRUE(otherChanged(imported));
        EXPECT_TRUE(othersShow(imported));

        const std::string outsideEntry =
            "history_external_revision_" + std::to_string(outsideRevision);
        auto& history = workspace.session->historyModel();
        ASSERT_TRUE(testing::waitUntil([&] {
            return history.state() && !history.state()->entries.empty() &&
                   history.state()->entries.back().revision == imported.revision;
        }));
        std::size_t outsideEntries = 0;
        for (const auto& entry : history.state()->entries)
            outsideEntries += entry.id == outsideEntry ? 1 : 0;
        EXPECT_EQ(outsideEntries, 1u);

        ASSERT_TRUE(history.canUndo());
        history.undo();
        ASSERT_TRUE(testing::waitUntil([&] {
            const SceneDocument& stored = workspace.session->documentStore().document();
            const auto media = kind.media(stored);
            return media && media->reference.assetID == replaced->reference.assetID &&
                   othersShow(stored);
        }));
        ASSERT_TRUE(workspace.settle());
        const SceneDocument undone = workspace.library.documentOnDisk(kProject);
        EXPECT_TRUE(otherChanged(undone));
        EXPECT_TRUE(othersShow(undone));
        // The copy of the media put back is still in the package.
        const auto record =
            scene::SceneBackgroundAssetProjection::record(replaced->reference.assetID, undone);
        ASSERT_TRUE(record);
        EXPECT_TRUE(std::filesystem::exists(workspace.library.packagePath(kProject) /
                                            record->relativePath));
        EXPECT_TRUE(workspace.background().settings() ==
                    scene::SceneBackgroundProjection::settings(undone));
        EXPECT_TRUE(workspace.environment().settings() ==
                    scene::SceneEnvironmentProjection::settings(undone));
        EXPECT_EQ(workspace.session->documentStore().document(), undone);
        EXPECT_EQ(undone.revision, imported.revision + 1);
    }
}

// Another program writes another field of the section over and over, none of its writes adopted,
// while the person imports an image, a video, a wallpaper or an environment image: the import
// lands on the writer's latest write, its copy is in the package, and nothing is told.
TEST(BackgroundOutsideWriteTest, AnImportLandsWhileAnOutsideWriterKeepsWritingUnadopted) {
    for (const MediaImportKind& kind : mediaImportKinds()) {
        SCOPED_TRACE(kind.name);
        BackgroundTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        kind.start(workspace, false);
        ASSERT_TRUE(workspace.settle());
        const auto replaced = kind.media(workspace.library.documentOnDisk(kProject));
        ASSERT_TRUE(replaced);
        workspace.session->stopExternalSynchronization();
        testing::OutsideWriteStream stream(std::chrono::milliseconds(20), [&](int count) {
            testing::writeDocumentOutside(workspace.library, kProject, [&](SceneDocument document) {
                document.canvas.duration = 5 + (count % 50) * 0.1;
                return kind.writeAnotherField(std::move(document));
            });
            return true;
        });
        ASSERT_TRUE(testing::waitUntil([&] { return stream.taken().size() > 2; }));
        kind.start(workspace, true);
        ASSERT_TRUE(workspace.settle());
        const SceneDocument stored = workspace.session->documentStore().document();
        const auto media = kind.media(stored);
        ASSERT_TRUE(media);
        EXPECT_NE(media->reference.assetID, replaced->reference.assetID);
        EXPECT_FALSE(kind.failure(workspace)) << kind.failure(workspace)->message;
        EXPECT_TRUE(kind.shows(workspace, stored));
        const auto record =
            scene::SceneBackgroundAssetProjection::record(media->reference.assetID, stored);
        ASSERT_TRUE(record);
        EXPECT_TRUE(std::filesystem::exists(workspace.library.packagePath(kProject) /
                                            record->relativePath));
    }
}

// The person picks a colour and, at once, a reflection intensity, after another program changed
// the lighting and the background's noise: the colour's save lands on that write and the
// intensity's save waits behind it for the turn. Both of the person's values and both of the
// other program's stand on disk, each editor shows the disk, and nobody is told of a conflict.
TEST(BackgroundOutsideWriteTest, ASaveQueuedBehindALandedOneKeepsThePersonsValue) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        BackgroundTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        auto& background = workspace.background();
        auto& environment = workspace.environment();
        const bool lightingBefore = environment.settings().simpleLightingEnabled;
        const bool noiseBefore = background.settings().linear.noiseEnabled;
        testing::writeDocumentOutside(workspace.library, kProject, [](SceneDocument document) {
            auto lighting = scene::SceneEnvironmentProjection::settings(document);
            lighting.simpleLightingEnabled = !lighting.simpleLightingEnabled;
            auto noise = scene::SceneBackgroundProjection::settings(document);
            noise.linear.noiseEnabled = !noise.linear.noiseEnabled;
            return scene::SceneEnvironmentProjection::applying(
                lighting, scene::SceneBackgroundProjection::applying(noise, document));
        });
        const scene::SceneBackgroundColor picked{0.2, 0.4, 0.6, 1};
        const double intensity = 120 + round;
        background.previewColor(picked);
        background.commitInteraction();
        environment.setReflectionProbeIntensity(intensity);
        ASSERT_TRUE(testing::waitUntil([&] {
            return !background.isSaving() && !environment.isSaving() &&
                   workspace.environmentOnDisk().reflectionProbeIntensity == intensity &&
                   environment.settings() == workspace.environmentOnDisk() &&
                   background.settings() == workspace.backgroundOnDisk();
        }));
        ASSERT_TRUE(workspace.settle());
        const auto backgroundOnDisk = workspace.backgroundOnDisk();
        const auto environmentOnDisk = workspace.environmentOnDisk();
        EXPECT_EQ(backgroundOnDisk.color, picked);
        EXPECT_NE(backgroundOnDisk.linear.noiseEnabled, noiseBefore);
        EXPECT_EQ(environmentOnDisk.reflectionProbeIntensity, intensity);
        EXPECT_NE(environmentOnDisk.simpleLightingEnabled, lightingBefore);
        EXPECT_EQ(environment.settings(), environmentOnDisk);
        EXPECT_EQ(background.settings(), backgroundOnDisk);
        EXPECT_FALSE(background.failure()) << background.failure()->message;
        EXPECT_FALSE(environment.failure()) << environment.failure()->message;
    }
}

}  // namespace
}  // namespace mirel::workspace
