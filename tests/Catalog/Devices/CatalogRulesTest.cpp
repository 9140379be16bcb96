// The catalog's rule tables: manifest and rights-record checks, the summary contract, the
// list and describe use cases' request and catalog checks, and creation-form decoding.

#include <gtest/gtest.h>

#include <fstream>

#include "Catalog/Devices/CatalogCopy.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceManifest.h"
#include "Mirel/Catalog/Devices/Manifests/CatalogFileReader.h"
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogContractValidator.h"
#include "Mirel/Catalog/Devices/SceneResources/BundledDeviceSceneResourceProvider.h"
#include "Mirel/Catalog/Devices/UseCases/DescribeDeviceResourcesUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/ListDeviceResourcesUseCase.h"
#include "Mirel/Scene/Clips/Articulation/BundledDeviceArticulationValidator.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {
namespace {

// Parses the file again on each call, so a test may alter its manifest without affecting another.
// The limit of 2'097'152 bytes is 2 MiB.
BundledDeviceManifest shippedManifest(const char* device = "mirel.laptop.fourteen") {
    return BundledDeviceManifest::fromJSON(CatalogFileReader::readJSON(
        testing::shippedResources() / "Devices" / device, "DeviceManifest.json", 2'097'152));
}

TEST(ManifestRules, RefusesEachBrokenRule) {
    // breakIt edits a valid manifest in place, and name labels the failed expectation, since the
    // loop would otherwise not say which edit slipped through.
    struct Case {
        const char* name;
        std::function<void(BundledDeviceManifest&)> breakIt;
    };
    // Each edit breaks one thing in a manifest that otherwise passes, so a throw points at that
    // rule. Several sit just past a limit, such as 63 digits, 16385 pixels or an opacity of 1.01.
    // The edits reach into optional lists with at(0), so the shipped laptop must keep at least one
    // screen, colour, variant and articulation.
    const std::vector<Case> cases{
        {"schema 1.1", [](auto& m) { m.schemaVersion.minor = 1; }},
        {"upper-case checksum",
         [](auto& m) { m.modelResource.checksum = "sha256:" + std::string(64, 'A'); }},
        {"63 digits", [](auto& m) { m.modelResource.checksum = "sha256:" + std::string(63, 'a'); }},
        {"capital prefix",
         [](auto& m) { m.modelResource.checksum = "SHA256:" + std::string(64, 'a'); }},
        {"scene archive format", [](auto& m) { m.modelResource.format = "sceneKitArchive"; }},
        {"development only", [](auto& m) { m.modelResource.developmentOnly = true; }},
        {"uri with folder", [](auto& m) { m.modelResource.uri = "a/model.glb"; }},
        {"uri ..", [](auto& m) { m.modelResource.uri = ".."; }},
        {"no screens", [](auto& m) { m.screenSurfaces.reset(); }},
        {"empty screens", [](auto& m) { m.screenSurfaces->clear(); }},
        {"screen 16385", [](auto& m) { m.screenSurfaces->at(0).pixelWidth = 16385; }},
        {"screen 0", [](auto& m) { m.screenSurfaces->at(0).pixelHeight = 0; }},
        {"orientation 45", [](auto& m) { m.screenSurfaces->at(0).defaultOrientationDegrees = 45; }},
        {"screen id with blank", [](auto& m) { m.screenSurfaces->at(0).id = " primary"; }},
        {"duplicate screen", [](auto& m) { m.screenSurfaces->push_back(m.screenSurfaces->at(0)); }},
        {"colour without value", [](auto& m) { m.colors->at(0).color.reset(); }},
        {"colour out of range", [](auto& m) { m.colors->at(0).color->red = 1.01; }},
        {"duplicate variant", [](auto& m) { m.variants->push_back(m.variants->at(0)); }},
        {"shadow 1.01", [](auto& m) { m.intrinsicShadowOpacity = 1.01; }},
        {"year 1799", [](auto& m) { m.introducedYear = 1799; }},
        {"status", [](auto& m) { m.license.status = "proprietary"; }},
        {"articulation default outside", [](auto& m) { m.articulations->at(0).defaultValue = 9; }},
        {"zero axis",
         [](auto& m) {
             // A vector of length zero has no direction, so it cannot serve as an axis.
             m.articulations->at(0).axis = {0, 0, 0};
         }},
    };
    // The untouched manifest has to pass first; if it were refused, every throw in the loop below
    // would prove nothing.
    EXPECT_NO_THROW(shippedManifest().validateForCatalog());
    for (const auto& testCase : cases) {
        // A fresh manifest for each case keeps an earlier edit from causing a later throw.
        auto manifest = shippedManifest();
        testCase.breakIt(manifest);
        EXPECT_THROW(manifest.validateForCatalog(), scene::BundledDeviceCatalogValidationError)
            << testCase.name;
    }
    // The accepted side of the limits: 16384 pixels, opacity 1 and alpha 1.0 all pass, so these
    // upper bounds are inclusive.
    auto accepted = shippedManifest();
    accepted.screenSurfaces->at(0).pixelWidth = 16384;
    accepted.intrinsicShadowOpacity = 1;
    accepted.colors->at(0).color->alpha = 1.0;
    // Negative zero compares equal to zero, so it must not be taken for a value below the range.
    accepted.colors->at(0).color->red = -0.0;
    // Channels of 7 pass on a variant, while 1.01 is refused in the colour list above. The range
    // rule for listed colours is not applied to a variant's own colour.
    accepted.variants->at(0).color = BundledDeviceManifestColor{7, 7, 7, 7};
    EXPECT_NO_THROW(accepted.validateForCatalog());
}

TEST(ManifestRules, RightsRecordMustMatchItsManifest) {
    const auto manifest = shippedManifest();
    // The record comes from the same device folder as the manifest, so the unedited pair must
    // agree. Its size limit is smaller, 262'144 bytes or 256 KiB.
    const auto record = BundledDeviceLicenseRecord::fromJSON(CatalogFileReader::readJSON(
        testing::shippedResources() / "Devices" / "mirel.laptop.fourteen", "license.json",
        262'144));
    EXPECT_NO_THROW(record.validate(manifest));
    // The first three edits make the record disagree with the manifest. The last two concern the
    // form of recordedAt: a date without a time is refused, and so is a time with a fraction of a
    // second.
    for (const auto& breakIt : std::vector<std::function<void(BundledDeviceLicenseRecord&)>>{
             [](auto& r) { r.deviceID = "other"; },
             [](auto& r) { r.source = "elsewhere"; },
             [](auto& r) { r.reference = "other"; },
             [](auto& r) { r.recordedAt = "2026-12-01"; },
             [](auto& r) { r.recordedAt = "2026-12-01T00:00:00.5Z"; },
         }) {
        // Works on a copy, so the record that passed stays intact for the next edit.
        auto broken = record;
        breakIt(broken);
        EXPECT_THROW(broken.validate(manifest), scene::BundledDeviceCatalogValidationError);
    }
}

TEST(ManifestRules, FilesOutsideTheirSizeLimitsAreNotRead) {
    mirel::testing::TemporaryDirectory folder;
    // The unnamed stream creates a file of zero bytes and closes it at the end of the statement.
    // The two lines after it work the same way, so each file is complete before it is read.
    std::ofstream(folder.path() / "empty.json");
    // One byte more than the limit of 2'097'152 passed to the reader below.
    std::ofstream(folder.path() / "large.json") << std::string(2'097'153, ' ');
    // Two braces and 262'142 blanks make exactly 262'144 bytes, the limit used below. JSON allows
    // blanks after the value, so the file still parses.
    std::ofstream(folder.path() / "limit.json") << "{}" << std::string(262'142, ' ');
    EXPECT_THROW(CatalogFileReader::read(folder.path(), "empty.json", 2'097'152),
                 scene::BundledDeviceCatalogValidationError);
    EXPECT_THROW(CatalogFileReader::read(folder.path(), "large.json", 2'097'152),
                 scene::BundledDeviceCatalogValidationError);
    EXPECT_NO_THROW(CatalogFileReader::readJSON(folder.path(), "limit.json", 262'144));
    // The link points at the file that was just accepted, so size and content cannot be the reason
    // for the refusal. The expectation leaves the type of the exception open.
    std::filesystem::create_symlink(folder.path() / "limit.json", folder.path() / "link.json");
    EXPECT_ANY_THROW(CatalogFileReader::read(folder.path(), "link.json", 262'144));
}

// Builds a summary that meets the contract as it stands, so a test can change one field and blame
// the refusal on it. The values are positional: a new field in the record shifts their meaning.
DeviceResourceSummary summary(std::string id = "device") {
    return {std::move(id), "Model",      "Maker", "Phone",          2024, std::nullopt,
            std::nullopt,  std::nullopt, {},      {{"red", "Red"}}, {}};
}

TEST(SummaryContract, AppliesItsBounds) {
    EXPECT_TRUE(DeviceCatalogContractValidator::isSafe(summary(std::string(240, 'a'))));
    EXPECT_FALSE(DeviceCatalogContractValidator::isSafe(summary(std::string(241, 'a'))));
    // 240 characters of three bytes each pass, so the limit of 240 shown above does not count
    // bytes.
    std::string wide;
    for (int i = 0; i < 240; ++i)
        wide += "\xE2\x82\xAC";  // 720 bytes
    EXPECT_TRUE(DeviceCatalogContractValidator::isSafe(summary(wide)));
    std::string tooWide;
    for (int i = 0; i < 240; ++i)
        tooWide += "\xF0\x9F\x98\x80";  // 960 bytes
    // Brings the text to 242 characters and 968 bytes. It is over the 240 characters as well as
    // longer in bytes, so the refusal does not tell which bound was hit.
    tooWide += "\xF0\x9F\x98\x80\xF0\x9F\x98\x80";
    EXPECT_FALSE(DeviceCatalogContractValidator::isSafe(summary(tooWide)));
    auto broken = summary();
    broken.introducedYear = 3001;
    EXPECT_FALSE(DeviceCatalogContractValidator::isSafe(broken));
    broken = summary();
    // A tab is a control character, refused even in the middle of a name.
    broken.model = "Tab\tModel";
    EXPECT_FALSE(DeviceCatalogContractValidator::isSafe(broken));
    broken = summary();
    // U+200D takes no visible space, so a name holding it would look the same as one without it.
    broken.model = "Zero\u200dJoiner";
    EXPECT_FALSE(DeviceCatalogContractValidator::isSafe(broken));
    broken = summary();
    // The identifier alone decides what counts as a duplicate; a different name does not make the
    // second "red" acceptable.
    broken.colors.push_back({"red", "Another red"});
    EXPECT_FALSE(DeviceCatalogContractValidator::isSafe(broken));
    broken = summary();
    // The default of 1 sits on the upper end of the range from 0 to 1 and is accepted; 1.5 below
    // is outside it.
    broken.articulations = {
        {"lid", "Lid", scene::DeviceArticulationKind::rotationRadians, 0, 1, 1}};
    EXPECT_TRUE(DeviceCatalogContractValidator::isSafe(broken));
    broken.articulations[0].defaultValue = 1.5;
    EXPECT_FALSE(DeviceCatalogContractValidator::isSafe(broken));
    broken = summary();
    // The identifiers run from 0 to 100 and are all different, so the count of 101 causes the
    // refusal, not a duplicate. Removing one leaves 100, which passes even though every variant is
    // named "V".
    for (int i = 0; i < 101; ++i)
        broken.variants.push_back({std::to_string(i), "V"});
    EXPECT_FALSE(DeviceCatalogContractValidator::isSafe(broken));
    broken.variants.pop_back();
    EXPECT_TRUE(DeviceCatalogContractValidator::isSafe(broken));
}

// Serves both ports from one in-memory snapshot: the list use case reads it whole, the describe
// use case asks for one identifier at a time. Tests change the public fields between calls to
// alter what comes back.
class FakeCatalog final : public DeviceResourceCatalogProviding,
                          public DeviceResourceDescriptorProviding {
public:
    DeviceResourceCatalogSnapshot loadDeviceResources(std::stop_token) override { return snapshot; }
    std::optional<DeviceResourceSummary> loadDeviceResource(const std::string& id,
                                                            std::stop_token) override {
        // Recorded before the search, so identifiers that are not found show up as well.
        asked.push_back(id);
        for (const auto& resource : snapshot.resources) {
            // A set answer replaces the match only when the identifier exists in the snapshot.
            // This lets a test return a summary that belongs to another device.
            if (resource.id == id)
                return answer ? *answer : resource;
        }
        return std::nullopt;
    }
    DeviceResourceCatalogSnapshot snapshot;
    std::vector<std::string> asked;
    std::optional<DeviceResourceSummary> answer;
};

// Turns the outcome into text that can be compared. A call that returns normally gives "no
// failure", and an exception of another type leaves this function and fails the test.
std::string failureMessage(auto call) {
    try {
        call();
    } catch (const scene::ProjectOperationFailure& failure) {
        return failure.message;
    }
    return "no failure";
}

TEST(ListDevices, FiltersFoldsOrdersAndPages) {
    FakeCatalog catalog;
    auto pro = summary("b");
    pro.model = "Éclair";
    pro.defaultColor = DeviceCatalogChoiceSummary{"blue", "Pro Blue"};
    auto lower = summary("a");
    lower.family = "phone";
    auto tablet = summary("c");
    tablet.family = "Tablet";
    catalog.snapshot.resources = {pro, lower, tablet};
    ListDeviceResourcesUseCase list(catalog);
    const auto all = list.execute({std::nullopt, std::nullopt, 100}, {});
    // "Phone" and "phone" fold into one family, so three resources give two names.
    EXPECT_EQ(all.availableFamilies, (std::vector<std::string>{"Phone", "Tablet"}));
    ASSERT_EQ(all.resources.size(), 3u);
    EXPECT_EQ(all.resources[0].id, "b");  // "eclair" sorts before "model"
    // The query is trimmed and folded for case and accents: "  ECLA " becomes "ecla", which is
    // found in the folded "eclair".
    EXPECT_EQ(list.execute({"  ECLA ", std::nullopt, 100}, {}).matchingResourceCount, 1);
    // No model contains "pro"; the match comes from the default colour "Pro Blue".
    EXPECT_EQ(list.execute({"pro", std::nullopt, 100}, {}).resources.at(0).id, "b");
    const auto phones = list.execute({std::nullopt, "PHONE", 1}, {});
    // The count covers both phones although the limit of 1 returns a single one, so it is taken
    // before the page is cut.
    EXPECT_EQ(phones.matchingResourceCount, 2);
    EXPECT_EQ(phones.resources.size(), 1u);

    // Both the filter of 121 characters and the limit of 0 are out of range. The filter message
    // shows that filters are checked first.
    EXPECT_EQ(failureMessage([&] {
                  list.execute({std::string(121, 'q'), std::nullopt, 0}, {});
              }),
              "A device catalog filter is outside the supported range.");
    EXPECT_EQ(failureMessage([&] {
                  list.execute({"a\nb", std::nullopt, 1}, {});
              }),
              "A device catalog filter is outside the supported range.");
    EXPECT_EQ(failureMessage([&] {
                  list.execute({std::nullopt, std::nullopt, 101}, {});
              }),
              "The device resource limit must be between 1 and 100.");
    // The request is valid this time, and the second "a" spoils the catalog. A limit of 1 does not
    // hide it, because the catalog is checked as a whole and not just the returned page.
    catalog.snapshot.resources.push_back(summary("a"));
    EXPECT_EQ(failureMessage([&] {
                  list.execute({std::nullopt, std::nullopt, 1}, {});
              }),
              "The bundled device catalog could not be validated.");
}

TEST(DescribeDevices, DropsRepeatsReportsMissingAndChecksAnswers) {
    FakeCatalog catalog;
    catalog.snapshot.resources = {summary("a"), summary("b")};
    DescribeDeviceResourcesUseCase describe(catalog);
    // An empty request gives an empty result without asking the catalog at all.
    EXPECT_EQ(describe.execute({}, {}), DescribeDeviceResourcesResult{});
    EXPECT_TRUE(catalog.asked.empty());
    const auto result = describe.execute({{"a", "a", "b", "z"}}, {});
    // The repeated "a" is asked for once and the order of first appearance is kept. The unknown
    // "z" is reported as missing and does not fail the request.
    EXPECT_EQ(catalog.asked, (std::vector<std::string>{"a", "b", "z"}));
    EXPECT_EQ(result.resources.size(), 2u);
    EXPECT_EQ(result.missingDeviceIDs, (std::vector<std::string>{"z"}));
    // These 101 identifiers would shrink to one without repeats, yet they are refused, so the
    // limit applies to the request as given.
    EXPECT_EQ(failureMessage([&] { describe.execute({std::vector<std::string>(101, "a")}, {}); }),
              "Device resource identifiers are outside the supported range.");
    // The catalog now answers a question about "a" with a summary whose identifier is "other",
    // which must not reach the caller.
    catalog.answer = summary("other");
    EXPECT_EQ(failureMessage([&] { describe.execute({{"a"}}, {}); }),
              "The requested device resource could not be validated.");
    // The wrong answer is still in place, so the cancellation message shows that the stop is
    // noticed before that mismatch is reported.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(failureMessage([&] { describe.execute({{"a"}}, stopped.get_token()); }),
              "The project operation was cancelled.");
}

TEST(CreationDecoding, TimingsCamerasAndAnimationForms) {
    using namespace BundledDeviceSceneResourceProvider;
    EXPECT_EQ(decodeCreationTiming({"linear", {}, {}, {}, {}}), scene::SceneMotionTiming::linear());
    EXPECT_EQ(decodeCreationTiming({"cubicBezier", 0.1, 0.2, 0.3, 0.4}),
              scene::SceneMotionTiming::cubicBezier(0.1, 0.2, 0.3, 0.4));
    // An unknown kind, a known kind in the wrong case and a curve lacking its fourth value are all
    // refused; nothing falls back to linear.
    for (const auto& bad : std::vector<CreationTimingRecord>{{"spring", {}, {}, {}, {}},
                                                             {"Linear", {}, {}, {}, {}},
                                                             {"cubicBezier", 0.1, 0.2, 0.3, {}}}) {
        EXPECT_THROW(decodeCreationTiming(bad), scene::BundledDeviceCatalogValidationError);
    }

    CreationCameraRecord camera;
    camera.id = "camera_main";
    camera.name = "Main";
    camera.transform = {{0, 0, 50}, {1, 1, 1}, {0, 0, 0, 1}};
    camera.fieldOfViewDegrees = 30;
    auto converted = decodeCreationCamera(camera);
    // Positions are scaled by one tenth, so 50 becomes 5. The focus distance follows in the same
    // scale.
    EXPECT_DOUBLE_EQ(converted.rig.cameraLocalPosition.z, 5);
    EXPECT_DOUBLE_EQ(converted.lensEffects.focusBlur.focusDistance, 5);
    camera.transform.position = {0, 0, 0};
    // A camera at the origin would have a focus distance of 0; the result is held at 0.01. The
    // rotation of all zeros does not make the conversion fail either.
    camera.transform.rotation = {0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(decodeCreationCamera(camera).lensEffects.focusBlur.focusDistance, 0.01);

    CreationCameraAnimationRecord clip;
    clip.id = "clip";
    clip.name = "Original Camera Animation 2";
    clip.startTime = 0;
    clip.endTime = 2;
    clip.startCamera = camera;
    clip.endCamera = camera;
    auto animation = decodeCreationAnimation(clip);
    // The leading words are replaced and the number at the end is kept.
    EXPECT_EQ(animation.name, "Initial Animation 2");
    EXPECT_EQ(animation.motionPayload.schemaVersion, 2);
    EXPECT_TRUE(animation.motionPayload.easingPreset.has_value());
    // The only keyframe lies 0.0000005 past the end time of 2. It adds nothing, so the payload
    // stays at version 2 without keyframes.
    clip.keyframes = std::vector<CreationCameraKeyframeRecord>{
        {2.0000005, camera, std::nullopt, {"linear", {}, {}, {}, {}}}};
    animation = decodeCreationAnimation(clip);
    EXPECT_EQ(animation.motionPayload.schemaVersion, 2);
    EXPECT_FALSE(animation.motionPayload.keyframes.has_value());
    // A keyframe clearly inside the clip switches the payload to version 3. Its time is stored as
    // a share of the duration: 1.9 / 2 = 0.95.
    clip.keyframes->at(0).time = 1.9;
    animation = decodeCreationAnimation(clip);
    EXPECT_EQ(animation.motionPayload.schemaVersion, 3);
    EXPECT_DOUBLE_EQ(animation.motionPayload.keyframes->at(0).relativeTime, 0.95);
    // The plural form does not match the pattern, so the name comes back unchanged.
    EXPECT_EQ(localizedCreationAnimationName("Original Camera Animations"),
              "Original Camera Animations");
}

}  // namespace
}  // namespace mirel::catalog
