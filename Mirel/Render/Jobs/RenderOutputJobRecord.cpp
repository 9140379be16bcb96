/*
 * Translates job records between memory and the JSON kept in the job store. Reading goes field by
 * field through a JSONRecordReader and hands each nested value its own path, so a decoding failure
 * can point at the spot. Writing uses the same keys, so a key changed on one side must change on
 * the other. Decoding settles only shape and type; whether the fields agree with each other is
 * left to RenderOutputJobRecordValidator.
 */
#include "Mirel/Render/Jobs/RenderOutputJobRecord.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::render {

using scene::JSONArray;
using scene::JSONCodingPath;
using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

// These texts are stored in job records and the parser below accepts no others, so changing one
// makes existing records undecodable. Every policy except none takes the second text, so a further
// enumerator needs its own branch here.
std::string_view toString(RenderOutputRecoveryPolicy policy) {
    return policy == RenderOutputRecoveryPolicy::none ? "none" : "exclusive_managed_creation";
}

// The match is exact and case-sensitive: "None" gives nullopt, and the caller decides what an
// unknown text means.
std::optional<RenderOutputRecoveryPolicy> renderOutputRecoveryPolicyFromString(
    std::string_view text) {
    if (text == "none") {
        return RenderOutputRecoveryPolicy::none;
    }
    if (text == "exclusive_managed_creation") {
        return RenderOutputRecoveryPolicy::exclusiveManagedCreation;
    }
    return std::nullopt;
}

ResolvedRenderOutputDestination ResolvedRenderOutputDestination::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ResolvedRenderOutputDestination destination;
    destination.url = reader.string("url");
    destination.allowsOverwrite = reader.boolean("allowsOverwrite");
    const auto policy = renderOutputRecoveryPolicyFromString(reader.string("recoveryPolicy"));
    // Falling back to none would load the record with a different policy than the one stored, so
    // unknown text fails the whole decode.
    if (!policy) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor("recoveryPolicy"),
                                  "Unknown render output recovery policy.");
    }
    destination.recoveryPolicy = *policy;
    return destination;
}

JSONValue ResolvedRenderOutputDestination::toJSON() const {
    return JSONObject{{"url", url},
                      {"allowsOverwrite", allowsOverwrite},
                      {"recoveryPolicy", toString(recoveryPolicy)}};
}

RenderOutputJobRecord RenderOutputJobRecord::fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    RenderOutputJobRecord record;
    // Taken as stored; the comparison with kRecordSchemaVersion happens in the validator.
    record.recordSchemaVersion = reader.int64("recordSchemaVersion");
    record.fingerprint = reader.string("fingerprint");
    record.request =
        SubmitRenderOutputRequest::fromJSON(reader.value("request"), reader.pathFor("request"));
    record.resolvedDestination = ResolvedRenderOutputDestination::fromJSON(
        reader.value("resolvedDestination"), reader.pathFor("resolvedDestination"));
    record.status =
        RenderOutputJobStatusV2::fromJSON(reader.value("status"), reader.pathFor("status"));
    record.workerSessionID = reader.optionalString("workerSessionID");
    // A missing lease leaves the field empty, which is the normal form of a job that has ended.
    if (const JSONValue* lease = reader.optionalValue("workerLeaseExpiresAt")) {
        record.workerLeaseExpiresAt =
            RenderJobClock::decode(*lease, reader.pathFor("workerLeaseExpiresAt"));
    }
    record.generation = reader.int64("generation");
    const JSONArray& receipts = reader.array("cancelReceipts");
    for (std::size_t index = 0; index < receipts.size(); ++index) {
        JSONCodingPath receiptPath = reader.pathFor("cancelReceipts");
        // The index joins the path, so a bad field in the third receipt is reported below
        // cancelReceipts, 2.
        receiptPath.push_back(std::to_string(index));
        const JSONRecordReader receipt(receipts[index], receiptPath);
        // Receipts keep their stored order, because validateTransition compares them position by
        // position.
        record.cancelReceipts.push_back(
            {receipt.string("requestID"), CancelRenderOutputJobResult::fromJSON(
                                              receipt.value("result"), receipt.pathFor("result"))});
    }
    return record;
}

JSONValue RenderOutputJobRecord::toJSON() const {
    JSONArray receipts;
    for (const auto& receipt : cancelReceipts) {
        receipts.push_back(
            JSONObject{{"requestID", receipt.requestID}, {"result", receipt.result.toJSON()}});
    }
    JSONObject object{
        {"recordSchemaVersion", scene::jsonInteger(recordSchemaVersion)},
        {"fingerprint", fingerprint},
        {"request", request.toJSON()},
        {"resolvedDestination", resolvedDestination.toJSON()},
        {"status", status.toJSON()},
        {"generation", scene::jsonInteger(generation)},
        {"cancelReceipts", std::move(receipts)},
    };
    // An empty optional leaves its key out instead of writing null, and reading turns the absent
    // key back into an empty optional.
    if (workerSessionID) {
        object.set("workerSessionID", JSONValue(*workerSessionID));
    }
    if (workerLeaseExpiresAt) {
        object.set("workerLeaseExpiresAt", RenderJobClock::encode(*workerLeaseExpiresAt));
    }
    return object;
}

}  // namespace mirel::render
