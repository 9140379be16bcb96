/*
 * Drives the controller that takes a resource from request to installed package, with a scripted
 * service and a recording installer in place of the network and the disk. An installation looks
 * the item up in the catalog, asks for authorization, redeems the credential for a grant, hands
 * the grant to the installer and then checks that the objects are present. The fixture starts with
 * answers that agree with each other, and the tests spoil one at a time to see which failure
 * results and how far the work got. The store holds the catalog and the session state between
 * calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "Downloads/ResourceServiceSamples.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Downloads/InstallationResourceAccessController.h"
#include "Mirel/Downloads/MirelResourceWirePayloads.h"
#include "Mirel/Downloads/ResourceAccessServicing.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::downloads {
namespace {

using account::AccountFailure;
using scene::JSONValue;
using scene::ProjectOperationFailure;
using namespace std::chrono_literals;

// A service whose answers the test sets; it counts what was asked of it.
class ScriptedResourceService final : public ResourceAccessServicing {
public:
    ResourceAccessCatalogSnapshot loadResourceAccessCatalog(std::stop_token) override {
        ++catalogLoads;
        // The hook runs after the load has begun and before the answer is returned, so a test can
        // change the session while the request is under way.
        if (duringCatalogLoad) {
            duringCatalogLoad();
        }
        return catalog;
    }
    ResourceAccessServiceAuthorizationDecision authorizeResourceAccess(
        const ResourceAccessAuthorizationRequest& request, std::stop_token) override {
        // Recorded before the hook and the scripted failure, so refused requests are counted too.
        requests.push_back(request);
        if (duringAuthorization) {
            duringAuthorization();
        }
        if (authorizationFailure) {
            throw *authorizationFailure;
        }
        return decision;
    }
    ResourceDownloadGrant redeemResourceDownload(const std::string& code, const std::string&,
                                                 std::stop_token) override {
        ++grantRequests;
        if (grantFailure) {
            throw *grantFailure;
        }
        // The grant echoes the code it was asked for, so the code cannot be what makes a scripted
        // grant fail; a test has to change the revision or the expiry.
        ResourceDownloadGrant answer = grant;
        answer.resourceCode = code;
        return answer;
    }
    std::string loadResourcePreview(const std::string&, std::stop_token) override { return {}; }

    ResourceAccessCatalogSnapshot catalog;
    ResourceAccessServiceAuthorizationDecision decision;
    ResourceDownloadGrant grant;
    std::optional<AccountFailure> authorizationFailure;
    std::optional<AccountFailure> grantFailure;
    std::function<void()> duringCatalogLoad;
    std::function<void()> duringAuthorization;
    int catalogLoads = 0;
    int grantRequests = 0;
    std::vector<ResourceAccessAuthorizationRequest> requests;
};

// Installs by remembering "<code>@<release>"; `skips` names objects it claims but does not
// install.
class RecordingInstaller final : public ResourcePackageInstalling {
public:
    // Looks at code and release only and ignores the third argument. An object at another release
    // therefore counts as not installed.
    bool isInstalled(const std::string& code, const std::string& release,
                     const std::optional<std::string>&) const override {
        return installed.contains(code + "@" + release);
    }
    // Reports progress at the start and the end, so one installation gives exactly two reports. A
    // skipped object is left out without an exception, so only a later isInstalled call can reveal
    // it.
    void install(const ResourceDownloadGrant& grant,
                 const ResourceInstallationProgressHandler& progress,
                 std::stop_token) const override {
        ++installs;
        progress({grant.resourceCode, 0, 10});
        for (const auto& object : grant.objects) {
            if (!skips.contains(object.resourceCode)) {
                installed.insert(object.resourceCode + "@" + object.releaseVersion);
            }
        }
        progress({grant.resourceCode, 10, 10});
    }
    // The interface's install is const, so what it records has to be mutable.
    mutable std::set<std::string> installed;
    std::set<std::string> skips;
    mutable int installs = 0;
};

// Keeps the three collaborators reachable after the controller is built, so tests can change
// answers or reset the session between calls and during them.
class InstallationResourceAccessControllerTest : public ::testing::Test {
protected:
    // Makes answers that fit together: phone depends on case, the catalog, credential and grant
    // share revision 42, and the grant carries objects for both codes. The values pass through the
    // payload parsers, so they have the form the controller would get from real responses.
    InstallationResourceAccessControllerTest() {
        scene::JSONObject item = testing::catalogItemWire("phone");
        item.set("dependencies", JSONValue(scene::JSONArray{JSONValue("case")}));
        service->catalog = MirelResourceCatalogPayload::fromJSON(
                               JSONValue(testing::catalogWire({JSONValue(item)}, 42)))
                               .snapshot();
        // The sample credential gets the catalog's revision here; a lower one is rejected, as the
        // "older revision" case shows.
        service->decision =
            MirelResourceAuthorizationPayload::fromJSON(
                JSONValue(testing::with(testing::credentialWire("phone", "ADD_DEVICE"),
                                        "catalogRevision", JSONValue(42))))
                .decision();
        service->grant = MirelResourceDownloadPayload::fromJSON(
                             JSONValue(testing::grantWire("phone",
                                                          {JSONValue(testing::objectWire("phone")),
                                                           JSONValue(testing::objectWire("case"))},
                                                          "1.0", 42)))
                             .grant();
    }

    // Runs the fixture's current request. The progress handler is passed either way and drops its
    // reports when no vector is given.
    scene::ResourceInstallationResult install(
        std::vector<ResourceInstallationProgress>* reports = nullptr) {
        return controller->installResource(request,
                                           [reports](const ResourceInstallationProgress& report) {
                                               if (reports) {
                                                   reports->push_back(report);
                                               }
                                           },
                                           {});
    }

    // Catches only ProjectOperationFailure. An AccountFailure passes through and fails the test
    // unless it is caught there, which is why some tests call install directly.
    ProjectOperationFailure installFailure() {
        try {
            install();
        } catch (const ProjectOperationFailure& failure) {
            return failure;
        }
        // Records the failure without leaving the function, which still has to return a value; the
        // one below only serves that purpose.
        ADD_FAILURE() << "no ProjectOperationFailure";
        return ProjectOperationFailure(ProjectOperationFailure::Code::internalError, "", false,
                                       true);
    }

    // Matches the scripted decision in code and operation. Tests change its fields to ask for
    // something the catalog does not offer.
    ResourceAccessAuthorizationRequest request{"phone", ResourceAccessKind::device,
                                               ResourceAccessOperation::addDevice, "request_0001"};
    std::shared_ptr<ScriptedResourceService> service = std::make_shared<ScriptedResourceService>();
    std::shared_ptr<InstallationResourceAccessStore> store =
        std::make_shared<InstallationResourceAccessStore>();
    std::shared_ptr<RecordingInstaller> installer = std::make_shared<RecordingInstaller>();
    // Declared after service, store and installer because its initialiser reads them, and members
    // are initialised in order of declaration. The constructor body then fills in the answers
    // through the shared service pointer.
    std::shared_ptr<InstallationResourceAccessController> controller =
        std::make_shared<InstallationResourceAccessController>(service, store, installer);
};

TEST_F(InstallationResourceAccessControllerTest, InstallsThroughCredentialAndGrant) {
    std::vector<ResourceInstallationProgress> reports;
    const auto result = install(&reports);
    // The last field tells whether this call installed anything: true here, false for the repeat
    // below.
    EXPECT_EQ(result, (scene::ResourceInstallationResult{"phone", "1.0", true}));
    // One load because the store had none, one more before the credential.
    EXPECT_EQ(service->catalogLoads, 2);
    EXPECT_EQ(service->grantRequests, 1);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_TRUE(controller->isResourceInstalled("phone", ResourceAccessKind::device));
    // The code exists but as a device, so a lookup needs both code and kind to match.
    EXPECT_FALSE(controller->catalogItem("phone", ResourceAccessKind::templateResource));

    // Installed and published: nothing is sent.
    EXPECT_EQ(install(), (scene::ResourceInstallationResult{"phone", "1.0", false}));
    EXPECT_EQ(service->catalogLoads, 2);
}

TEST_F(InstallationResourceAccessControllerTest, ADependencyAtAnotherReleaseIsNotInstalled) {
    // Phone itself has the right release, so only the case package at 0.9 can make the answer
    // false.
    installer->installed = {"phone@1.0", "case@0.9"};
    // Loads the catalog first, so that a missing catalog is not what makes the answer false.
    controller->refreshCatalog({});
    EXPECT_FALSE(controller->isResourceInstalled("phone", ResourceAccessKind::device));
}

// Runs one altered answer per table row through a fresh controller and expects a fixed message, a
// retry flag and no installation.
TEST_F(InstallationResourceAccessControllerTest, AnswersThatContradictTheRequestOrCatalog) {
    struct Case {
        const char* name;
        // Applied to a copy of the service, so a change does not reach the next row.
        std::function<void(ScriptedResourceService&)> change;
        std::string message;
        bool retryable;
    };
    const std::string invalid = "The resource authorization response is invalid.";
    const std::string notVerified = "Mirel could not verify resource access.";
    const std::string unavailable = "This resource is currently unavailable.";
    // Revision 41 is behind the catalog's 42. A refusal is a decision without a credential, and
    // its error code then picks the message: the disabled code gives the one row that is not
    // retryable. The credential that expires now has run out by the time the controller looks at
    // it. The two grant rows pass authorization and fail one step later.
    const Case cases[] = {
        {"older revision", [](auto& s) { s.decision.catalogRevision = 41; }, invalid, true},
        {"another release", [](auto& s) { s.decision.releaseVersion = "2.0"; }, invalid, true},
        {"another operation",
         [](auto& s) { s.decision.operation = ResourceAccessOperation::replaceDevice; }, invalid,
         true},
        {"disabled refusal",
         [](auto& s) {
             s.decision.downloadCredential.reset();
             s.decision.downloadCredentialExpiresAt.reset();
             s.decision.errorCode = "MIREL_RESOURCE_DISABLED";
         },
         unavailable, false},
        {"other refusal",
         [](auto& s) {
             s.decision.downloadCredential.reset();
             s.decision.downloadCredentialExpiresAt.reset();
             s.decision.errorCode = "MIREL_SOMETHING";
         },
         notVerified, true},
        {"expired credential",
         [](auto& s) { s.decision.downloadCredentialExpiresAt = std::chrono::system_clock::now(); },
         notVerified, true},
        {"empty credential", [](auto& s) { s.decision.downloadCredential = ""; }, notVerified,
         true},
        {"old grant", [](auto& s) { s.grant.catalogRevision = 41; }, notVerified, true},
        {"expired grant",
         [](auto& s) { s.grant.expiresAt = std::chrono::system_clock::now() - 1s; }, notVerified,
         true},
        {"session expired",
         [](auto& s) {
             s.authorizationFailure =
                 AccountFailure(AccountFailure::Code::sessionExpired, "x", false);
         },
         "Mirel could not verify the signed-in account.", true},
        {"service down",
         [](auto& s) {
             s.authorizationFailure =
                 AccountFailure(AccountFailure::Code::serverUnavailable, "x", true);
         },
         notVerified, true},
    };
    // A copy by value, taken before the first change, while the hooks are still empty.
    const ScriptedResourceService pristine = *service;
    for (const Case& test : cases) {
        service = std::make_shared<ScriptedResourceService>(pristine);
        test.change(*service);
        // The store would otherwise carry the last row's catalog and session into this one. The
        // controller is rebuilt last because it takes the three objects when it is constructed.
        store = std::make_shared<InstallationResourceAccessStore>();
        installer = std::make_shared<RecordingInstaller>();
        controller =
            std::make_shared<InstallationResourceAccessController>(service, store, installer);
        const ProjectOperationFailure failure = installFailure();
        // The message is the main difference between rows, and the row's name is printed because
        // the loop gives no other clue to which one failed.
        EXPECT_EQ(failure.message, test.message) << test.name;
        EXPECT_EQ(failure.retryable, test.retryable) << test.name;
        // The account failures thrown during authorization arrive here as access denied, so
        // callers see a single type for this step.
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::resourceAccessDenied) << test.name;
        // The installer must not be reached, not even in the rows where a grant was already
        // issued.
        EXPECT_EQ(installer->installs, 0) << test.name;
    }
}

TEST_F(InstallationResourceAccessControllerTest, ARefusalMarksTheItemDisabledUntilTheNextCatalog) {
    // Without a credential the decision is a refusal; the availability and the error code say that
    // the resource is disabled.
    service->decision.downloadCredential.reset();
    service->decision.downloadCredentialExpiresAt.reset();
    service->decision.availability = ResourceAvailability::disabled;
    service->decision.errorCode = "MIREL_RESOURCE_DISABLED";
    // Only the effect on the stored catalog matters here; the failure itself is checked in the
    // table above.
    installFailure();
    // With both packages present, an available item would count as already installed and succeed
    // without a request. The failure below therefore comes from the disabled mark.
    installer->installed = {"phone@1.0", "case@1.0"};
    const int loads = service->catalogLoads;
    EXPECT_EQ(installFailure().message, "This resource is currently unavailable.");
    // The second attempt is turned down without loading the catalog again, which would replace the
    // mark.
    EXPECT_EQ(service->catalogLoads, loads);
}

TEST_F(InstallationResourceAccessControllerTest, SigningOutMeanwhileCancels) {
    // Resets the session after the authorization was requested and before its answer returns, so
    // the answer belongs to a session that is gone.
    service->duringAuthorization = [this] { store->resetSession(); };
    const ProjectOperationFailure failure = installFailure();
    EXPECT_EQ(failure.code, ProjectOperationFailure::Code::cancelled);

    // Cleared so that the second half tests the catalog load alone.
    service->duringAuthorization = nullptr;
    service->duringCatalogLoad = [this] { store->resetSession(); };
    // A direct refresh reports cancellation as an AccountFailure, while the installation above
    // reports it as a ProjectOperationFailure.
    try {
        controller->refreshCatalog({});
        FAIL();
    } catch (const AccountFailure& cancelled) {
        EXPECT_EQ(cancelled.code, AccountFailure::Code::cancelled);
        EXPECT_EQ(cancelled.message, "The operation was cancelled.");
    }
    // The catalog that arrived after the reset must not be stored, or the new session would start
    // with the old one's data.
    EXPECT_FALSE(store->snapshot().hasLoadedCatalog);
}

TEST_F(InstallationResourceAccessControllerTest, GrantFailuresAndUnverifiedInstallations) {
    // Unlike an authorization failure, this one reaches the caller unchanged, with its own code,
    // so the test catches AccountFailure itself.
    service->grantFailure = AccountFailure(AccountFailure::Code::rateLimited, "请求过于频繁", true);
    try {
        install();
        FAIL();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.code, AccountFailure::Code::rateLimited);
    }
    // The same controller is used again, so the failed grant must not block a later attempt.
    service->grantFailure.reset();
    // The installer finishes normally but leaves out the dependency, so the controller has to
    // notice by checking the result.
    installer->skips = {"case"};
    EXPECT_EQ(installFailure().message,
              "The downloaded resource failed installation verification.");
}

TEST_F(InstallationResourceAccessControllerTest, UnknownCodesAndKindsAreUnavailable) {
    // Phone is listed as a device, so asking for it as a template finds nothing.
    request.kind = ResourceAccessKind::templateResource;
    EXPECT_EQ(installFailure().message, "This resource is currently unavailable.");
    request.kind = ResourceAccessKind::device;
    // A code with path characters is rejected for its form, with a different message from an
    // unknown one.
    request.resourceCode = "../phone";
    EXPECT_EQ(installFailure().message, "The resource identifier is invalid.");
    // Neither request got as far as the authorization call.
    EXPECT_TRUE(service->requests.empty());
}

}  // namespace
}  // namespace mirel::downloads
