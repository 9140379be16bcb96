#include <gtest/gtest.h>

#include <httplib.h>

#include <QBuffer>
#include <QImage>

#include "Account/AccountClientFixture.h"
#include "Mirel/Account/Service/AccountFailure.h"

namespace mirel::account::testing {
namespace {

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
                       if (rejectFirst && firstToken.empty()) {
                           firstToken = request.get_header_value("Authorization");
                           response.status = 401;
                           return;
                       }
                       response.set_content(image, contentType);
                   });
    }
    std::string address() const { return service.baseURL() + "/app/file/preview?fileKey=u/1.png"; }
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
    EXPECT_TRUE(service.requestsTo("/app/file/preview").empty());
}

TEST_F(AccountAvatar, DownloadsAreValidatedImages) {
    storeSession();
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
    const Case refused[] = {
        {avatarPNG(16, 16), "image/gif"},
        {avatarPNG(16, 16), ""},
        {"", "image/png"},
        {avatarPNG(8193, 1), "image/png"},
        {std::string(10485761, 'x'), "image/png"},
    };
    for (const Case& test : refused) {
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
    EXPECT_EQ(client->loadAvatar({address()}, {}).data, image);
    const auto requests = service.requestsTo("/app/file/preview");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].header("Authorization"), requests[1].header("Authorization"));
}

}  // namespace
}  // namespace mirel::account::testing
