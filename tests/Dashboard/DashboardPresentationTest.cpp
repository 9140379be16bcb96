/*
 * Checks the functions that turn dashboard data into what the user reads or picks from: project
 * designs, template previews, device titles, filters, download progress, error keys and creation
 * requests. Small builders make summaries with just the fields a test needs, and a test then
 * changes one field to reach the case it wants. The checks compare returned values directly and
 * open no window. The interface language is the one piece of shared state changed here, so the
 * device test that switches it must put English back before it ends.
 */
#include <gtest/gtest.h>

#include "Mirel/Dashboard/Content/DashboardProjectDesignPresentation.h"
#include "Mirel/Dashboard/Creation/DashboardCreationJSON.h"
#include "Mirel/Dashboard/Views/DashboardCreationPresentation.h"
#include "Mirel/Dashboard/Views/DashboardDeviceLibraryView.h"
#include "Mirel/Dashboard/Views/DashboardDevicePresentation.h"
#include "Mirel/Dashboard/Views/DashboardProjectErrorPresentation.h"
#include "Mirel/Dashboard/Views/DashboardProjectLibraryView.h"
#include "Mirel/Dashboard/Views/DashboardResourceDownload.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::dashboard {
namespace {

using scene::JSONObject;
using scene::JSONValue;

// Each field is filled with fixed text and just the status varies, so whether the result decodes
// depends on the status a test passes in.
JSONValue design(const std::string& status) {
    return JSONObject{{"title", "Launch"},     {"editedAt", "2 hours ago"},
                      {"device", "iPhone"},    {"deviceSystemImage", "iphone"},
                      {"canvas", "16:9"},      {"status", status},
                      {"artworkName", "a.png"}};
}

// The id doubles as the name. That matters where projects are matched by name: `project("Studio")`
// can find a template called Studio without any further setup. Without a second argument the
// project has no design at all.
DashboardProjectSummary project(const std::string& id, std::optional<JSONValue> presentation = {}) {
    DashboardProjectSummary summary;
    summary.id = id;
    summary.name = id;
    summary.qaDashboardPresentation = std::move(presentation);
    return summary;
}

// The preview carries the template's id as its identifier, which lets a test tell from a returned
// preview which template was matched.
DashboardTemplateSummary templateNamed(const std::string& id, const std::string& name,
                                       std::optional<std::string> localized = {}) {
    DashboardTemplateSummary summary;
    summary.id = id;
    summary.name = name;
    summary.localizedName = std::move(localized);
    summary.preview = DashboardPreviewReference{DashboardPreviewSource::bundledTemplate, id,
                                                "Previews/" + id + ".png"};
    return summary;
}

// The id is the model, so two calls with the same arguments give devices that are duplicates in id
// as well as in title.
catalog::DeviceResourceSummary device(const std::string& model, const std::string& manufacturer,
                                      const std::string& family) {
    catalog::DeviceResourceSummary summary;
    summary.id = model;
    summary.model = model;
    summary.manufacturer = manufacturer;
    summary.family = family;
    return summary;
}

TEST(DashboardPresentationTest, DesignPresentationsDecodeOrCountAsNone) {
    EXPECT_EQ(designPresentation(project("p", design("exported")))->status,
              DashboardProjectStatus::exported);
    EXPECT_EQ(designPresentation(project("p", design("exported")))->preview().relativePath,
              "Previews/Projects/a.png");
    // An unknown status rejects the whole design instead of falling back to some default status.
    EXPECT_FALSE(designPresentation(project("p", design("shipped"))));
    JSONValue missing = design("pending");
    // Works on a copy of the object with one key removed. A design lacking its artwork name counts
    // as none, just like a project that never had one.
    JSONObject fields = *missing.object();
    fields.erase("artworkName");
    EXPECT_FALSE(designPresentation(project("p", JSONValue(fields))));
    EXPECT_FALSE(designPresentation(project("p")));
}

TEST(DashboardPresentationTest, ProjectFiltersFollowDesignStatus) {
    const std::vector<DashboardProjectSummary> plain{project("a"), project("b")};
    EXPECT_EQ(visibleProjectFilters(plain),
              std::vector<DashboardProjectFilter>{DashboardProjectFilter::recent});
    // Four kinds of project: no design, two readable ones, and one whose status can't be read.
    const std::vector<DashboardProjectSummary> mixed{project("a"), project("b", design("exported")),
                                                     project("c", design("saved")),
                                                     project("d", design("bogus"))};
    // The two fours count different things: here the filters on offer, on the next line the
    // projects. Recent keeps all of them, including "a" without a design and "d" with the
    // unreadable one.
    EXPECT_EQ(visibleProjectFilters(mixed).size(), 4u);
    EXPECT_EQ(filteredProjects(DashboardProjectFilter::recent, mixed).size(), 4u);
    const auto exported = filteredProjects(DashboardProjectFilter::exported, mixed);
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].id, "b");
    // A filter with no matching project gives an empty list; it does not fall back to the recent
    // projects.
    EXPECT_TRUE(filteredProjects(DashboardProjectFilter::pending, mixed).empty());
    EXPECT_TRUE(filteredProjects(DashboardProjectFilter::favorite, mixed).empty());
}

TEST(DashboardPresentationTest, SourceTemplatePreview) {
    // The second template's localized name is padded with spaces. Trimmed, it reads "Launch" and
    // collides with the name of the first, which sets up the ambiguous lookup at the end.
    const std::vector<DashboardTemplateSummary> templates{
        templateNamed("t1", "Launch"), templateNamed("t2", "Tour", std::string("  Launch ")),
        templateNamed("t3", "Studio")};
    DashboardProjectSummary byID = project("p");
    byID.sourceTemplateID = "t3";
    EXPECT_EQ(sourceTemplatePreview(byID, templates)->identifier, "t3");
    byID.sourceTemplateID = "unknown";
    // The name now fits t3 exactly, so a lookup that fell back from an unknown identifier to the
    // name would return a preview here.
    byID.name = "Studio";
    EXPECT_FALSE(sourceTemplatePreview(byID, templates));  // the identifier wins over the name
    DashboardProjectSummary byName = project("Studio");
    EXPECT_EQ(sourceTemplatePreview(byName, templates)->identifier, "t3");
    EXPECT_FALSE(sourceTemplatePreview(project("Launch"), templates));  // two display names match
}

TEST(DashboardPresentationTest, FeaturedDevicesComeFirstOnce) {
    // The iPhone stands last and twice, behind a device that is not featured. The expected order
    // is iPhone, Pixel, Other, iPhone: a featured model moves to the front once, and its duplicate
    // stays among the rest instead of being dropped.
    const std::vector<catalog::DeviceResourceSummary> devices{
        device("Pixel 4a", "Google", "unknown"), device("Other", "Acme", "Acme"),
        device("iPhone 16", "Apple", "iPhone"), device("iPhone 16", "Apple", "iPhone")};
    const auto presentations = DashboardDevicePresentation::featured(devices);
    ASSERT_EQ(presentations.size(), 4u);
    EXPECT_EQ(presentations[0].title, "iPhone 16");
    EXPECT_EQ(presentations[1].title, "Pixel 4a");
    EXPECT_EQ(presentations[1].subtitle, "Google \u00B7 其他");
    // Manufacturer and family are both "Acme", so the word is shown once, with no separator.
    EXPECT_EQ(presentations[2].subtitle, "Acme");
    EXPECT_EQ(presentations[3].title, "iPhone 16");
    EXPECT_EQ(DashboardDevicePresentation::catalog(device("W", "Apple", "appleWatch")).subtitle,
              "Apple \u00B7 Watch");
    // The kinds of our own devices are interface words.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(DashboardDevicePresentation::catalog(device("L", "Mirel", "Laptop")).subtitle,
              "Mirel \u00B7 笔记本电脑");
    EXPECT_EQ(DashboardDevicePresentation::catalog(device("W", "Apple", "appleWatch")).subtitle,
              "Apple \u00B7 手表");
    // So are the names of our shipped devices; another device keeps its stored model name.
    catalog::DeviceResourceSummary laptop = device("Laptop 14", "Mirel", "Laptop");
    // The builder used the model as id. The translated title needs this id, since it is what the
    // shipped name is looked up by.
    laptop.id = "mirel.laptop.fourteen";
    EXPECT_EQ(DashboardDevicePresentation::catalog(laptop).title, "14 英寸笔记本电脑");
    // With a default variant set, the creation summary shows the manufacturer and the translated
    // variant name, not the family.
    laptop.defaultVariant = catalog::DeviceCatalogChoiceSummary{"default", "Standard"};
    EXPECT_EQ(DashboardDeviceCreationPresentation::summary(laptop), QStringLiteral("Mirel · 标准"));
    EXPECT_EQ(DashboardDevicePresentation::catalog(device("Pixel 4a", "Google", "unknown")).title,
              "Pixel 4a");
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

TEST(DashboardPresentationTest, DeviceFiltersMatchExactly) {
    const std::vector<catalog::DeviceResourceSummary> devices{
        device("A", "Apple", "iPhone"), device("B", "Google", "unknown"),
        device("C", "Apple", "macBook"), device("D", "apple", "appleWatch")};
    // Matches A and C. D is left out because its manufacturer is written "apple" and the
    // comparison is case-sensitive.
    EXPECT_EQ(filteredDevices(DashboardDeviceFilter::apple, devices).size(), 2u);
    // Matches A by its family and also B, since a device of family "unknown" is counted as a
    // phone.
    EXPECT_EQ(filteredDevices(DashboardDeviceFilter::phones, devices).size(), 2u);
    EXPECT_EQ(filteredDevices(DashboardDeviceFilter::computers, devices).size(), 1u);
    EXPECT_EQ(filteredDevices(DashboardDeviceFilter::wearables, devices).size(), 1u);
    // No device belongs to the compositions filter.
    EXPECT_TRUE(filteredDevices(DashboardDeviceFilter::compositions, devices).empty());
    EXPECT_TRUE(showsCompositions(DashboardDeviceFilter::all));
    EXPECT_FALSE(showsCompositions(DashboardDeviceFilter::apple));
}

TEST(DashboardPresentationTest, DownloadFractionIsClamped) {
    struct Case {
        std::int64_t received, total;
        double fraction;
    };
    // Traced: 1 of 3 gives a third, so the division must not be done in integers; a total of 0
    // gives 0 instead of dividing; 9 of 4 would be 2.25 and is held at 1; -2 of 4 would be -0.5
    // and is held at 0.
    for (const Case& c : {Case{1, 3, 1.0 / 3}, Case{5, 0, 0}, Case{9, 4, 1}, Case{-2, 4, 0}}) {
        EXPECT_DOUBLE_EQ(downloadFraction({"r", c.received, c.total}), c.fraction)
            << c.received << "/" << c.total;
    }
}

TEST(DashboardPresentationTest, EveryFailureCodeHasAMessageKey) {
    using Code = scene::ProjectOperationFailure::Code;
    EXPECT_STREQ(DashboardProjectErrorPresentation::description(Code::renderJobInterrupted),
                 "dashboard.error.projectLibraryUnavailable");
    EXPECT_STREQ(DashboardProjectErrorPresentation::description(Code::internalError),
                 "dashboard.error.projectLibraryUnavailable");
    EXPECT_STREQ(DashboardProjectErrorPresentation::description(Code::requestIDReused),
                 "dashboard.error.invalidRequest");
    EXPECT_STREQ(DashboardProjectErrorPresentation::description(Code::invalidAudio),
                 "dashboard.error.invalidBackground");
    // Casting each index relies on the codes running without gaps from 0 up to the count. A code
    // that has no key of its own would show up here as a null pointer.
    for (int index = 0; index < scene::ProjectOperationFailure::kCodeCount; ++index) {
        EXPECT_NE(DashboardProjectErrorPresentation::description(static_cast<Code>(index)),
                  nullptr);
    }
}

// Only a failure of Mirel's own shipped resources advises reinstalling; one about the project's
// own media names the kind of file.
TEST(DashboardPresentationTest, IntegrityFailuresOfProjectFilesNameTheFileNotAReinstall) {
    using Code = scene::ProjectOperationFailure::Code;
    struct Case {
        Code code;
        const char* message;
        const char* key;
    };
    // Within one code the message text picks the key, so these strings must match the wording the
    // failures are raised with. Unrecognised text falls back to the code's general key, as the
    // "shipped catalog" row shows. The projectNotFound row repeats the audio message to prove that
    // the code is looked at first.
    const Case cases[] = {
        {Code::resourceIntegrityFailed, "A project-owned background file is missing or changed.",
         "dashboard.error.projectPictureOrVideoMissing"},
        {Code::resourceIntegrityFailed, "A project-owned audio file is missing or changed.",
         "dashboard.error.projectAudioMissing"},
        {Code::resourceIntegrityFailed, "The project-owned device screen video is unavailable.",
         "dashboard.error.projectScreenMediaMissing"},
        {Code::resourceIntegrityFailed, "The background media changed during import.",
         "dashboard.error.mediaChangedDuringImport"},
        {Code::resourceIntegrityFailed, "The bundled project template is incomplete or changed.",
         "dashboard.error.resourceIntegrity"},
        {Code::resourceIntegrityFailed, "Some shipped catalog failed.",
         "dashboard.error.resourceIntegrity"},
        {Code::projectNotFound, "A project-owned audio file is missing or changed.",
         "dashboard.error.projectNotFound"},
        // Not a package at all, and a document of a newer format.
        {Code::unsupportedFormat, "The selected item is not a readable Mirel project package.",
         "dashboard.error.notProjectPackage"},
        {Code::unsupportedFormat, "The project uses an unsupported SceneDocument schema.",
         "dashboard.error.unsupportedFormat"},
    };
    for (const Case& c : cases) {
        // The remaining arguments are the same for every row, so only code and message can account
        // for a different key.
        const scene::ProjectOperationFailure failure(c.code, c.message, false, true, std::nullopt,
                                                     std::nullopt);
        EXPECT_STREQ(DashboardProjectErrorPresentation::description(failure), c.key) << c.message;
    }
}

TEST(DashboardPresentationTest, CreationRequestsRoundTripThroughJSON) {
    const CreateProjectFromDeviceRequest device{"Phone", "mirel.phone", std::nullopt, "blue",
                                                "request-1"};
    const JSONValue json = DashboardCreationJSON::toJSON(device);
    // An absent variant leaves its key out of the object altogether, and reading the object back
    // must give an empty optional again for the next check to hold.
    EXPECT_FALSE(json.object()->contains("variantID"));
    EXPECT_EQ(DashboardCreationJSON::deviceRequestFromJSON(json), device);
    const CreateProjectFromTemplateRequest templateRequest{"t", "Name", "request-2"};
    EXPECT_EQ(DashboardCreationJSON::templateRequestFromJSON(
                  DashboardCreationJSON::toJSON(templateRequest)),
              templateRequest);
    const CreateProjectFromSceneResourceRequest scene{"Scene", "resource", "request-3"};
    EXPECT_EQ(
        DashboardCreationJSON::sceneResourceRequestFromJSON(DashboardCreationJSON::toJSON(scene)),
        scene);
    // A request lacking required fields throws a decoding failure; it is not filled up with empty
    // strings.
    EXPECT_THROW(DashboardCreationJSON::templateRequestFromJSON(JSONObject{{"name", "x"}}),
                 scene::JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::dashboard
