/*
 * Checks that a directional label mutation is validated, committed and answered with the settings
 * that were stored. Requests go through the use case to a file-backed repository, while a
 * recording validator stands in for the installed fonts and keeps the names it was asked about.
 * Comparing that record with the revision on disk shows which fonts were checked, in which order,
 * and whether a refusal left the project alone. Mutations without effect, the order of request
 * checks and the JSON form are covered as well.
 */
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelsUseCase.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Labels/UseCases/SceneDirectionalLabelFontValidating.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"

namespace mirel::scene {
namespace {

using Code = ProjectOperationFailure::Code;
using Kind = SceneDirectionalLabelMutationKind;
using Slot = SceneDirectionalLabelSlot;
using testing::projectFailureOf;

constexpr const char* kLabelsProject = "project_labels";
const std::string kSetID(SceneDirectionalLabelSettings::kSetID);

// Installed fonts are a fixed set; every question is recorded in order.
class RecordingFontValidator : public SceneDirectionalLabelFontValidating {
public:
    // The transparent comparator lets contains() look up a string_view directly, without building
    // a std::string first.
    std::set<std::string, std::less<>> installed{"DejaVuSans-Bold", "Alpha-Bold", "Beta-Bold"};
    // Mutable because isInstalledFont is const yet has to record each question. A test that counts
    // questions from several requests clears it in between.
    mutable std::vector<std::string> asked;

    bool isInstalledFont(std::string_view name) const override {
        asked.emplace_back(name);
        return installed.contains(name);
    }
};

class UpdateSceneDirectionalLabelsUseCaseTest : public ::testing::Test {
public:
    UpdateSceneDirectionalLabelsUseCaseTest() { library.addPackage(kLabelsProject); }

    static UpdateSceneDirectionalLabelsRequest request(SceneDirectionalLabelMutation mutation,
                                                       std::int64_t revision = 0,
                                                       std::string requestID = "labels_1") {
        return {kLabelsProject,      revision, std::move(requestID), SceneOperationAuthor::human,
                std::move(mutation), {}};
    }
    // Starts from the workspace defaults and sets the top slot alone, so other values, fonts
    // included, remain the defaults.
    static SceneDirectionalLabelSettings labelled(std::string text) {
        SceneDirectionalLabelSettings settings = SceneDirectionalLabelSettings::workspaceDefault();
        settings.setText(std::move(text), Slot::top);
        return settings;
    }
    // Every slot with its own style in `font`, the set-level font `setFont`.
    static SceneDirectionalLabelSettings styledWith(const std::vector<std::string>& fonts,
                                                    std::string setFont) {
        SceneDirectionalLabelSettings settings = labelled("Hello");
        settings.fontPostScriptName = std::move(setFont);
        // The fonts repeat over the slots by index: with two names, slot 0 gets the first, slot 1
        // the second and slot 2 the first again. The list must not be empty, since the index is
        // taken modulo its size.
        for (std::size_t index = 0; index < settings.slots.size(); ++index) {
            // The style is read through the settings and then stored on the slot, so the slot owns
            // a complete style in which the font name alone was replaced.
            SceneDirectionalLabelStyle style = settings.style(settings.slots[index].slot);
            style.fontPostScriptName = fonts[index % fonts.size()];
            settings.slots[index].style = style;
        }
        return settings;
    }

    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    RecordingFontValidator fonts;
    // Declared last because it is built from the repository and the validator, and the repository
    // in turn from the library's root.
    UpdateSceneDirectionalLabelsUseCase useCase{repository, fonts};
};

TEST_F(UpdateSceneDirectionalLabelsUseCaseTest, ReplacesTheSetAndAnswersWithTheCommittedOne) {
    const auto result =
        useCase.execute(request({SceneDirectionalLabelMutation::Replace{labelled("Launch day")}}));
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.changedEntityIDs, std::vector<std::string>{kSetID});
    EXPECT_EQ(result.mutationKind, Kind::replace);
    EXPECT_EQ(result.settings.text(Slot::top), "Launch day");
    // The answer has to equal what is read back from disk, not merely echo the request.
    EXPECT_EQ(result.settings,
              SceneDirectionalLabelProjection::settings(library.documentOnDisk(kLabelsProject)));
    // One question is enough for the default font, however many slots share it.
    EXPECT_EQ(fonts.asked, std::vector<std::string>{"DejaVuSans-Bold"});

    // The replacement moved the project to revision 1, so this request must expect 1 and carries a
    // new request ID.
    const auto cleared =
        useCase.execute(request({SceneDirectionalLabelMutation::ClearAll{kSetID}}, 1, "labels_2"));
    EXPECT_EQ(cleared.mutationKind, Kind::clearAll);
    EXPECT_EQ(cleared.settings.text(Slot::top), "");
}

TEST_F(UpdateSceneDirectionalLabelsUseCaseTest, ChecksEachEffectiveFontOnceInNameOrder) {
    // Every slot has its own font, so the missing set-level font is never asked about.
    const auto own = styledWith({"Beta-Bold", "Alpha-Bold"}, "Missing-Set-Font");
    EXPECT_NO_THROW(useCase.execute(request({SceneDirectionalLabelMutation::Replace{own}})));
    EXPECT_EQ(fonts.asked, (std::vector<std::string>{"Alpha-Bold", "Beta-Bold"}));

    fonts.asked.clear();
    // In name order the fonts are Alpha-Bold, Gamma-Missing and Zeta-Bold. Checking stops at the
    // first one not installed, so Zeta-Bold, which is not installed either, is never asked about.
    // The third name reaches slot index 2, so the test relies on at least three slots.
    const auto missing =
        styledWith({"Zeta-Bold", "Gamma-Missing", "Alpha-Bold"}, "DejaVuSans-Bold");
    const auto failure = projectFailureOf([&] {
        useCase.execute(request({SceneDirectionalLabelMutation::Replace{missing}}, 1, "x2"));
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, Code::invalidDirectionalLabels);
    EXPECT_EQ(failure->message, "The requested directional-label font is not installed.");
    EXPECT_EQ(fonts.asked, (std::vector<std::string>{"Alpha-Bold", "Gamma-Missing"}));
    // The refused request left the revision at 1, which is why the next one expects 1 again.
    EXPECT_EQ(library.documentOnDisk(kLabelsProject).revision, 1);

    // A font the labels already use is kept without asking (removed since, it is drawn with a
    // fallback face); the others are still checked.
    fonts.asked.clear();
    const auto removed =
        styledWith({"Beta-Bold", "Gamma-Missing", "Alpha-Bold"}, "DejaVuSans-Bold");
    auto kept = request({SceneDirectionalLabelMutation::Replace{removed}}, 1, "x3");
    // Gamma-Missing failed the previous request; being listed here is what lets the same name
    // through.
    kept.fontsAlreadyInUse = {"Gamma-Missing"};
    EXPECT_NO_THROW(useCase.execute(kept));
    EXPECT_EQ(fonts.asked, (std::vector<std::string>{"Alpha-Bold", "Beta-Bold"}));
    EXPECT_EQ(library.documentOnDisk(kLabelsProject).revision, 2);
}

TEST_F(UpdateSceneDirectionalLabelsUseCaseTest, ClearAndResetWithoutARecordChangeNothing) {
    // Both mutations can expect revision 0 because the first one commits nothing. Their request
    // IDs differ through the mutation kind.
    for (const SceneDirectionalLabelMutation& mutation :
         {SceneDirectionalLabelMutation{SceneDirectionalLabelMutation::ClearAll{kSetID}},
          SceneDirectionalLabelMutation{SceneDirectionalLabelMutation::ResetPlacement{kSetID}}}) {
        const auto result = useCase.execute(
            request(mutation, 0, "labels_" + std::string(toString(mutation.kind()))));
        EXPECT_FALSE(result.changed);
        EXPECT_TRUE(result.changedEntityIDs.empty());
        // Without a stored record the answer falls back to the workspace defaults instead of
        // failing.
        EXPECT_EQ(result.settings, SceneDirectionalLabelSettings::workspaceDefault());
    }
    // The set ID is checked even when there is nothing to clear, so an unknown set is a failure
    // and not a request without effect.
    const auto wrongSet = projectFailureOf(
        [&] { useCase.execute(request({SceneDirectionalLabelMutation::ClearAll{"other_set"}})); });
    ASSERT_TRUE(wrongSet);
    EXPECT_EQ(wrongSet->message, "The directional label settings are invalid.");
}

TEST_F(UpdateSceneDirectionalLabelsUseCaseTest, RevisionIsCheckedBeforeTheRequestIdentifier) {
    const auto failure = projectFailureOf([&] {
        // Both the revision and the request ID are unusable here, so the code that comes back
        // tells which check ran first.
        useCase.execute(request({SceneDirectionalLabelMutation::ClearAll{kSetID}}, -1, "bad id!"));
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, Code::revisionConflict);
}

TEST_F(UpdateSceneDirectionalLabelsUseCaseTest, MutationJSONRefusesMembersOfOtherKinds) {
    const SceneDirectionalLabelMutation replace{
        SceneDirectionalLabelMutation::Replace{labelled("Hi")}};
    EXPECT_EQ(SceneDirectionalLabelMutation::fromJSON(replace.toJSON()), replace);
    // The JSON is valid until "setID" is added, a member that belongs to clearing and not to
    // replacing. The decoder must refuse the mix rather than ignore the extra member.
    JSONObject inconsistent = *replace.toJSON().object();
    inconsistent.set("setID", JSONValue(kSetID));
    // Caught by hand because EXPECT_THROW checks the type alone, while the description matters
    // here too. ADD_FAILURE covers the case where nothing is thrown.
    try {
        SceneDirectionalLabelMutation::fromJSON(inconsistent);
        ADD_FAILURE() << "expected a decoding failure";
    } catch (const JSONDecodingFailure& failure) {
        EXPECT_EQ(failure.description, "The directional label mutation is inconsistent.");
    }
    // The same rule from the other side: a clear mutation must not carry settings.
    JSONObject clear =
        *SceneDirectionalLabelMutation{SceneDirectionalLabelMutation::ClearAll{kSetID}}
             .toJSON()
             .object();
    clear.set("settings", labelled("Hi").toJSON());
    EXPECT_THROW(SceneDirectionalLabelMutation::fromJSON(clear), JSONDecodingFailure);

    // A result without the "warnings" key has to decode to the same value as one whose warnings
    // were left at their default.
    UpdateSceneDirectionalLabelsResult result;
    result.settings = SceneDirectionalLabelSettings::workspaceDefault();
    EXPECT_EQ(UpdateSceneDirectionalLabelsResult::fromJSON(
                  testing::withoutKey(result.toJSON(), "warnings")),
              result);
}

}  // namespace
}  // namespace mirel::scene
