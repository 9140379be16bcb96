/*
 * Checks avatar download, avatar upload, account deletion and logout of the account HTTP client
 * against the local service. The fixture registers a preview handler that reads its own fields on
 * each request, so a test changes the next answer by assigning to them. Other tests register
 * handlers that capture local variables by reference and use them in the same way. A session has
 * to be stored with storeSession before an authorised call. The expectations then compare the
 * client's result or failure code with the requests the service recorded.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <QBuffer>
#include <QImage>

#include "Account/AccountClientFixture.h"
#include "Mirel/Account/Service/AccountFailure.h"

namespace mirel::account::testing {
namespace {

// Encodes a real PNG in memory, so a test can choose the pixel size apart from the byte count:
// 8193 by 1 is too wide for the client yet small as a file.
std::string avatarPNG(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class AccountAvatar : public AccountClientFixture {
protected:
    AccountAvatar() {
        service.on("GET", "/app/file/preview",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       // The saved token doubles as the "already rejected" mark. The first request
                       // must therefore carry an Authorization header; with an empty one the mark
                       // stays unset and the next request gets a 401 too.
                       if (rejectFirst && firstToken.empty()) {
                           firstToken = request.get_header_value("Authorization");
                           response.status = 401;
                           return;
                       }
                       // Both fields are read when the request arrives, not when the handler is
                       // registered, so assigning to them between calls is enough.
                       response.set_content(image, contentType);
                   });
    }
    std::string address() const { return service.baseURL() + "/app/file/preview?fileKey=u/1.png"; }
    // Returns the message of the expected failure, or an empty string when the download succeeds.
    // An address or image accepted by mistake thus shows up as a mismatch in the caller's
    // comparison.
    std::string failureMessage(const std::string& url) {
        try {
            client->loadAvatar({url}, {});
        } catch (const AccountFailure& failure) {
            EXPECT_EQ(failure.code, AccountFailure::Code::invalidResponse);
            return failure.message;
        }
        return "";
    }

    std::string image = avatarPNG(16, 16);
    // Upper case and a parameter are deliberate: the client has to reduce this to "image/png"
    // before it compares or returns the type.
    std::string contentType = "IMAGE/PNG; charset=binary";
    bool rejectFirst = false;
    std::string firstToken;
};

TEST_F(AccountAvatar, OnlyTheServicePreviewAddressIsFetched) {
    storeSession();
    const std::string base = service.baseURL();
    for (const std::string& refused :
         {address() + "&x=1",
          "https://localhost" + base.substr(base.find(':', 8)) + "/app/file/preview?fileKey=k",
          "http" + base.substr(5) + "/app/file/preview?fileKey=k"}) {
        EXPECT_EQ(failureMessage(refused),
                  "The account service returned an invalid avatar address.")
            << refused;
    }
    // The refusal has to come before any traffic, since a request to a wrong address would already
    // carry the access token.
    EXPECT_TRUE(service.requestsTo("/app/file/preview").empty());
}

TEST_F(AccountAvatar, DownloadsAreValidatedImages) {
    storeSession();
    // The result carries the reduced type and the exact bytes that were served, not a re-encoded
    // picture.
    const LoadAccountAvatarResult loaded = client->loadAvatar({address()}, {});
    EXPECT_EQ(loaded.contentType, "image/png");
    EXPECT_EQ(loaded.data, image);
    const auto requests = service.requestsTo("/app/file/preview");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Accept"), "image/jpeg,image/png,image/webp");
    EXPECT_TRUE(requests[0].header("X-Request-ID").empty());

    struct Case {
        std::string image;
        std::string contentType;
    };
    // One row per reason to refuse: a declared type that is not accepted, no type, no bytes, a
    // side of 8193 pixels, and a body of 10485761 bytes, which is 10 * 1024 * 1024 + 1.
    const Case refused[] = {
        {avatarPNG(16, 16), "image/gif"},
        {avatarPNG(16, 16), ""},
        {"", "image/png"},
        {avatarPNG(8193, 1), "image/png"},
        {std::string(10485761, 'x'), "image/png"},
    };
    for (const Case& test : refused) {
        // The handler serves these fields, so they must be set before failureMessage starts the
        // download.
        image = test.image;
        contentType = test.contentType;
        EXPECT_EQ(failureMessage(address()),
                  "The account service returned an invalid avatar image.")
            << test.contentType << " " << test.image.size();
    }
}

TEST_F(AccountAvatar, ARejectedTokenIsRefreshedOnce) {
    storeSession();
    rejectFirst = true;
    // The caller sees just the image; the 401 and the refresh stay inside the client.
    EXPECT_EQ(client->loadAvatar({address()}, {}).data, image);
    const auto requests = service.requestsTo("/app/file/preview");
    ASSERT_EQ(requests.size(), 2u);
    // Differing headers prove that the retry used a newly granted token and did not resend the
    // refused one.
    EXPECT_NE(requests[0].header("Authorization"), requests[1].header("Authorization"));
}

TEST_F(AccountAvatar, UploadsAreOneMultipartPartAndUnclearAnswersAreUnknownOutcomes) {
    storeSession();
    std::string answer = envelope(R"({"fileKey":"avatars/1.jpg"})");
    int status = 200;
    std::vector<httplib::MultipartFormData> parts;
    // The handler refers to locals of this test, so later assignments to status and answer change
    // what the next upload receives.
    service.on("POST", "/app/file/upload",
               [&](const httplib::Request& request, httplib::Response& response) {
                   // Keeps the parts of the latest upload alone, so the size check below is not
                   // affected by earlier requests.
                   parts.clear();
                   for (const auto& [name, part] : request.files) {
                       parts.push_back(part);
                   }
                   response.status = status;
                   response.set_content(answer, "application/json");
               });
    const std::string jpeg = "\xFF\xD8\xD9";
    const AccountAvatarUpload upload{jpeg, "a.jpg", "image/jpeg", {}, {}};
    client->updateProfile({"Grace", upload, "request_profile_1"}, {});
    const auto uploads = service.requestsTo("/app/file/upload");
    ASSERT_EQ(uploads.size(), 1u);
    const std::string type = uploads[0].header("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_TRUE(type.starts_with(prefix)) << type;
    const std::string boundary = type.substr(prefix.size());
    // The prefix has 12 characters, so the whole boundary is 12 + 36 = 48 long. Its random part
    // differs between runs, which is why the length is checked and not the text.
    EXPECT_EQ(boundary.size(), std::string("MirelAvatar-").size() + 36);
    // The server parses the part itself; the declared length pins every framing byte.
    const std::string expected = "--" + boundary +
                                 "\r\nContent-Disposition: form-data; name=\"file\"; "
                                 "filename=\"a.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" +
                                 jpeg + "\r\n--" + boundary + "--\r\n";
    // With a 48-character boundary and the 3-byte image the body comes to 202 bytes. A missing
    // line break or closing dash changes that sum even if the server's parser tolerates it.
    EXPECT_EQ(uploads[0].header("Content-Length"), std::to_string(expected.size()));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "file");
    EXPECT_EQ(parts[0].filename, "a.jpg");
    EXPECT_EQ(parts[0].content_type, "image/jpeg");
    EXPECT_EQ(parts[0].content, jpeg);
    // The upload step carries no idempotency key, although the profile update it belongs to was
    // given a request ID.
    EXPECT_TRUE(uploads[0].header("Idempotency-Key").empty());

    struct Case {
        int status;
        std::string answer;
        AccountFailure::Code code;
    };
    // A success status with an unusable file key or unreadable body, and a 502, leave open whether
    // the upload took effect. A 400 is a clear refusal, so it maps to a definite failure.
    const Case cases[] = {
        {200, envelope(R"({"fileKey":"a/../b.jpg"})"), AccountFailure::Code::commitOutcomeUnknown},
        {200, "not json", AccountFailure::Code::commitOutcomeUnknown},
        {502, "", AccountFailure::Code::commitOutcomeUnknown},
        {400, "", AccountFailure::Code::invalidArgument},
    };
    for (const Case& test : cases) {
        status = test.status;
        answer = test.answer;
        try {
            client->updateProfile({"Grace", upload, "request_profile_2"}, {});
            ADD_FAILURE() << test.status << " " << test.answer;
        } catch (const AccountFailure& failure) {
            EXPECT_EQ(failure.code, test.code) << test.status << " " << test.answer;
        }
    }
}

TEST_F(AccountAvatar, DeletionIsDoneOnlyWhenTheServiceConfirmsIt) {
    int status = 200;
    std::string answer;
    bool rejectOnce = false;
    service.on("DELETE", "/app-user/account",
               [&](const httplib::Request&, httplib::Response& response) {
                   // Rejects a single request and then falls through to the configured answer,
                   // which lets the retry after the refresh succeed.
                   if (rejectOnce) {
                       rejectOnce = false;
                       response.status = 401;
                       return;
                   }
                   response.status = status;
                   response.set_content(answer, "application/json");
               });
    storeSession();
    using Code = AccountFailure::Code;
    // None of these confirms the deletion: a success code without data, a truncated body and a
    // gateway error.
    const std::pair<int, std::string> unclear[] = {{200, R"({"code":0})"}, {200, "{"}, {502, ""}};
    for (const auto& [answerStatus, body] : unclear) {
        status = answerStatus;
        answer = body;
        try {
            client->deleteAccount({"request_delete_1"}, {});
            ADD_FAILURE() << body;
        } catch (const AccountFailure& failure) {
            EXPECT_EQ(failure.code, Code::commitOutcomeUnknown) << body;
        }
    }
    // A 403 is a definite answer, so it must not be reported as an unknown outcome.
    status = 403;
    try {
        client->deleteAccount({"request_delete_1"}, {});
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.code, Code::permissionDenied);
    }
    // Neither unclear nor refused deletions may sign the user out, because the account may still
    // exist.
    EXPECT_TRUE(secrets->load());

    service.clearRequests();
    status = 200;
    answer = envelope("true");
    rejectOnce = true;
    const DeleteAccountResult deleted = client->deleteAccount({"request_delete_2"}, {});
    EXPECT_TRUE(deleted.accountDeleted);
    EXPECT_TRUE(deleted.localSessionCleared);
    EXPECT_FALSE(secrets->load());
    const auto deletes = service.requestsTo("/app-user/account");
    ASSERT_EQ(deletes.size(), 2u);
    // Both attempts carry the key of the one call, so the service can recognise the second as a
    // repeat of the same deletion.
    EXPECT_EQ(deletes[0].header("Idempotency-Key"), "request_delete_2");
    EXPECT_EQ(deletes[1].header("Idempotency-Key"), "request_delete_2");
}

TEST_F(AccountAvatar, LogoutAlwaysForgetsTheSessionHere) {
    int status = 204;
    service.on(
        "DELETE", "/token/logout",
        [&](const httplib::Request&, httplib::Response& response) { response.status = status; });
    // Just the 204 counts as revoked on the server. The local session goes in all three rounds, so
    // each round has to store a new one.
    for (const auto& [answerStatus, revoked] :
         {std::pair{204, true}, std::pair{401, false}, std::pair{500, false}}) {
        status = answerStatus;
        storeSession();
        const LogoutAccountResult result = client->logout({"request_logout_1"}, {});
        EXPECT_TRUE(result.localSessionCleared);
        EXPECT_EQ(result.serverSessionRevoked, revoked) << answerStatus;
        EXPECT_FALSE(secrets->load());
        EXPECT_FALSE(metadata->loadCurrent());
    }
    storeSession();
    // The flag is checked in deleteSecret alone, so the expected exception also shows that logout
    // removes the secret through that method. A secret that can't be removed must not be reported
    // as a completed logout.
    secrets->failDeletes = true;
    EXPECT_THROW(client->logout({"request_logout_2"}, {}), AccountFailure);
}

}  // namespace
}  // namespace mirel::account::testing
