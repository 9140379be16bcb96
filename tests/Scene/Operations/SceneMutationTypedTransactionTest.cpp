/*
 * Exercises the typed wrapper around an untyped JSON transactor. transactSceneMutation turns the
 * intent into JSON, passes a request to the transactor and turns the returned JSON back into the
 * caller's output type. A recording transactor stands in for the real one: it keeps the request,
 * then either calls the result builder or replays a stored output. The tests cover a normal
 * commit, an output that loses data in JSON and a stored output that does not fit the type.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"

namespace mirel::scene {
namespace {

struct RenameIntent {
    std::string name;
    JSONValue toJSON() const { return JSONObject{{"name", JSONValue(name)}}; }
};

// Equality covers all three members while the JSON form carries two. An output with transient set
// therefore differs from its decoded copy, which is the mismatch the lossy test relies on.
struct RenameOutput {
    std::string name;
    std::int64_t revision = 0;
    // Kept in memory only, so an output that sets it does not survive its JSON form.
    bool transient = false;

    friend bool operator==(const RenameOutput&, const RenameOutput&) = default;
    static RenameOutput fromJSON(const JSONValue& value) {
        const JSONRecordReader reader(value);
        // transient is left at its default of false, whatever the encoded output held.
        return {reader.string("name"), reader.int64("revision")};
    }
    JSONValue toJSON() const {
        return JSONObject{{"name", JSONValue(name)}, {"revision", jsonInteger(revision)}};
    }
};

// Commits by calling the result builder once, like an implementation that applies no operations;
// or, when `storedOutput` is set, replays it without calling any builder.
class RecordingTransactor : public SceneMutationIntentTransacting {
public:
    std::optional<SceneMutationIntentTransactionRequest> lastRequest;
    std::optional<JSONValue> storedOutput;
    int resultBuilderCalls = 0;

    JSONValue transactSceneMutationIntent(const SceneMutationIntentTransactionRequest& request,
                                          const SceneMutationOperationsBuilder&,
                                          const SceneMutationResultBuilder& buildResult,
                                          std::stop_token) override {
        // Recorded before the replay branch, so the request can be inspected on both paths.
        lastRequest = request;
        if (storedOutput) {
            return *storedOutput;
        }
        SceneMutationTransactionResult transaction;
        transaction.projectID = request.key.projectID;
        // A commit advances the revision by one, so an expected revision of 7 reaches the builder
        // as 8.
        transaction.revision = request.expectedRevision + 1;
        // Counted before the call, so the attempt is still counted if the builder throws.
        ++resultBuilderCalls;
        return buildResult(SceneDocument{}, transaction);
    }
};

const SceneMutationTransactionKey kKey{"project_alpha", "mirel.scene.project.rename", 1, "r-1"};

TEST(SceneMutationTypedTransactionTest, SendsTheIntentAsJSONAndReturnsTheTypedOutput) {
    RecordingTransactor transactor;
    // The empty braces stand for the operations builder and the stop token, both of which this
    // transactor ignores.
    const RenameOutput output = transactSceneMutation<RenameOutput>(
        transactor, kKey, 7, SceneOperationAuthor::automation, RenameIntent{"Launch"}, {},
        [](const SceneDocument&, const SceneMutationTransactionResult& transaction) {
            return RenameOutput{"Launch", transaction.revision};
        },
        {});
    // The 8 shows that the output went through the builder with the transactor's result: 7 was
    // sent and the transactor added one.
    EXPECT_EQ(output, (RenameOutput{"Launch", 8}));
    ASSERT_TRUE(transactor.lastRequest.has_value());
    EXPECT_EQ(transactor.lastRequest->key, kKey);
    EXPECT_EQ(transactor.lastRequest->expectedRevision, 7);
    EXPECT_EQ(transactor.lastRequest->author, SceneOperationAuthor::automation);
    EXPECT_EQ(transactor.lastRequest->intent, RenameIntent{"Launch"}.toJSON());
}

TEST(SceneMutationTypedTransactionTest, RefusesOutputsThatDoNotSurviveTheirJSONForm) {
    RecordingTransactor transactor;
    // Encoding {"Launch", 1, true} drops the flag and decoding gives {"Launch", 1, false}, which
    // is not equal to the original.
    const auto lossyBuilder = [](const SceneDocument&, const SceneMutationTransactionResult&) {
        return RenameOutput{"Launch", 1, true};
    };
    try {
        transactSceneMutation<RenameOutput>(transactor, kKey, 0, SceneOperationAuthor::human,
                                            RenameIntent{"Launch"}, {}, lossyBuilder, {});
        FAIL() << "a lossy output was accepted";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure, sceneMutationInvalidResponseFailure());
        EXPECT_EQ(failure.message, "The scene transaction response is invalid or too large.");
        EXPECT_EQ(failure.suggestedAction, "Inspect the project transaction journal.");
    }
    // The refusal comes after the builder ran, and the builder is not tried a second time.
    EXPECT_EQ(transactor.resultBuilderCalls, 1);
}

TEST(SceneMutationTypedTransactionTest, RefusesAStoredOutputOfAnotherShape) {
    RecordingTransactor transactor;
    // Without "revision" the stored JSON cannot fill a RenameOutput. The caller must see a
    // ProjectOperationFailure, not the JSON decoding error.
    transactor.storedOutput = JSONObject{{"name", JSONValue("Launch")}};
    EXPECT_THROW(transactSceneMutation<RenameOutput>(
                     transactor, kKey, 0, SceneOperationAuthor::human, RenameIntent{"Launch"}, {},
                     [](const SceneDocument&, const SceneMutationTransactionResult&) {
                         return RenameOutput{};
                     },
                     {}),
                 ProjectOperationFailure);
    // Zero calls prove that the replay path was taken, so the refusal concerns the stored JSON and
    // not a newly built output.
    EXPECT_EQ(transactor.resultBuilderCalls, 0);
}

}  // namespace
}  // namespace mirel::scene
