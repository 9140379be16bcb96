/*
 * Follows the community QR code from its JSON records through the file cache to
 * MirelCommunityQRCodeService, which talks to a local HTTPS server. The service fetches a
 * description, then the image it points to, checks the image and caches it; when the description
 * can't be had, the cached code may take its place if the request allows it. The server's handlers
 * read the fixture's members at the moment of a request, so a test steers the next answer by
 * changing a member before it calls loadQRCode.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <QBuffer>
#include <QImage>

#include <fstream>

#include "Account/AccountClientFixture.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/CommunityQRCodeRecords.h"
#include "Mirel/Account/Service/CurlHTTPTransport.h"
#include "Mirel/Account/Service/FileCommunityQRCodeCache.h"
#include "Mirel/Account/Service/MirelCommunityQRCodeService.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::account::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Code = AccountFailure::Code;

// Encodes a real picture through Qt, because the service reads the dimensions out of the image.
std::string png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The ID is the SHA-256 of the image bytes. The cache compares the two when loading, so whoever
// changes the image must also compute the ID again.
CachedCommunityQRCode sampleCode(AccountTime validUntil) {
    const std::string image = png(8, 8);
    return {
        support::sha256Hex(image),        image,     "image/png", std::string("Join"), std::nullopt,
        std::chrono::system_clock::now(), validUntil};
}

TEST(CommunityQRCodeRecords, JSONKeepsOptionalsAndRefusesCaseNames) {
    // The first image byte is not valid UTF-8 by itself, so the round trip below also shows that
    // binary data survives in JSON.
    CommunityQRCode code{"id",
                         std::string("\x89PNG", 4),
                         "image/png",
                         std::nullopt,
                         std::nullopt,
                         std::chrono::system_clock::now(),
                         std::chrono::system_clock::now() + 1h,
                         CommunityQRCodeSource::lastValidCache};
    const scene::JSONValue json = code.toJSON();
    EXPECT_FALSE(json.object()->contains("title"));
    EXPECT_EQ(CommunityQRCode::fromJSON(json), code);
    CommunityQRCode titled = code;
    // An empty title and no title are different values.
    titled.title = "";
    EXPECT_NE(titled, code);
    // The source is stored under a name other than the C++ one, and the C++ name isn't accepted
    // when reading.
    scene::JSONObject renamed = *json.object();
    renamed.set("source", scene::JSONValue("lastValidCache"));
    EXPECT_THROW(CommunityQRCode::fromJSON(scene::JSONValue(renamed)), scene::JSONDecodingFailure);
    const LoadCommunityQRCodeResult first{true, code, std::chrono::system_clock::now()};
    LoadCommunityQRCodeResult second = first;
    // The time of fetching belongs to the value: one second changes both equality and the hash.
    second.fetchedAt += 1s;
    EXPECT_NE(first, second);
    EXPECT_NE(first.hash(), second.hash());
    EXPECT_EQ(LoadCommunityQRCodeResult::fromJSON(first.toJSON()), first);
}

TEST(FileCommunityQRCodeCache, KeepsOneIntactCodeAndDropsWhatItCannotTrust) {
    mirel::testing::TemporaryDirectory folder;
    FileCommunityQRCodeCache cache(folder.path() / "Mirel");
    // Whole seconds: the metadata keeps times as seconds in a double, exact for these.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    EXPECT_FALSE(cache.load(now));
    EXPECT_FALSE(fs::exists(folder.path() / "Mirel"));  // nothing created for an empty cache

    cache.save(sampleCode(now + 1h));
    // A different image with its own matching ID, so saving it means a second file name and not an
    // overwrite of the first file.
    const CachedCommunityQRCode second = [&] {
        CachedCommunityQRCode code = sampleCode(now + 1h);
        code.imageData = png(9, 9);
        code.id = support::sha256Hex(code.imageData);
        return code;
    }();
    cache.save(second);
    // Saving the second code has to remove the first image, or old images would pile up in the
    // folder.
    int images = 0;
    for (const auto& entry : fs::directory_iterator(cache.directory())) {
        images += entry.path().filename().string().starts_with("qr-") ? 1 : 0;
    }
    EXPECT_EQ(images, 1);
    EXPECT_EQ(fs::status(cache.directory()).permissions() & fs::perms::all, fs::perms::owner_all);
    const auto loaded = cache.load(now);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->imageData, second.imageData);
    EXPECT_EQ(loaded->title, "Join");

    // Expired at exactly `validUntil`: both files go.
    EXPECT_FALSE(cache.load(now + 1h));
    EXPECT_FALSE(fs::exists(cache.directory() / "metadata.json"));

    // A changed image fails its digest.
    cache.save(second);
    const fs::path image = cache.directory() / ("qr-" + second.id + ".bin");
    // The metadata stays as it was and still names this file, so only comparing the digest can
    // reveal the change.
    std::ofstream(image, std::ios::binary | std::ios::trunc) << "tampered";
    EXPECT_FALSE(cache.load(now));
    EXPECT_FALSE(fs::exists(image));

    CachedCommunityQRCode large = second;
    large.imageData.assign(FileCommunityQRCodeCache::kMaximumImageBytes + 1, 'x');
    EXPECT_THROW(cache.save(large), AccountFailure);
}

TEST(FileCommunityQRCodeCache, AFolderThatIsALinkIsUnsafe) {
    mirel::testing::TemporaryDirectory folder;
    fs::create_directories(folder.path() / "Elsewhere");
    // The link leads to a real folder that could be written to, so the refusal comes from the link
    // itself.
    fs::create_directory_symlink(folder.path() / "Elsewhere", folder.path() / "Mirel");
    FileCommunityQRCodeCache cache(folder.path() / "Mirel");
    try {
        cache.save(sampleCode(std::chrono::system_clock::now() + 1h));
        FAIL();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.message, "社群二维码缓存目录不安全。");
    }
}

// Adds the community routes to the account fixture's server, client and folder. With the initial
// member values the service accepts the image, so a test changes only what it is about.
class CommunityService : public AccountClientFixture {
protected:
    CommunityService() {
        service.on("GET", "/image", [this](const httplib::Request&, httplib::Response& response) {
            response.status = imageStatus;
            response.set_content(image, imageType);
        });
        for (const auto& [path, target] :
             {std::pair<std::string, std::string>{"/moved", service.baseURL() + "/image"},
              {"/downgraded", "http" + service.baseURL().substr(5) + "/image"},
              {"/credentialed", "https://user:secret@" + service.baseURL().substr(8) + "/image"}}) {
            // `target` is captured by value because the list the loop runs over is gone by the
            // time a request arrives.
            service.on("GET", path, [target](const httplib::Request&, httplib::Response& response) {
                response.set_redirect(target, 302);
            });
        }
        service.on("GET", "/app/community/mirel",
                   [this](const httplib::Request&, httplib::Response& response) {
                       // Any other status is sent without a body, so the service has only the
                       // status to go by.
                       if (descriptionStatus != 200) {
                           response.status = descriptionStatus;
                           return;
                       }
                       response.set_content(envelope(description()), "application/json");
                   });
    }
    // Built anew for each request. The checksum has its algorithm in front in capitals, and the
    // expiry lies far ahead so that the code doesn't lapse during a test.
    std::string description() const {
        if (!enabled) {
            return R"({"enabled":false})";
        }
        return R"({"enabled":true,"title":"Join","imageUrl":")" + service.baseURL() + imagePath +
               R"(","checksum":"SHA256:)" + checksum +
               R"(","updatedAt":"2026-01-01T00:00:00Z",)"
               R"("expiresAt":"2099-01-01T00:00:00Z"})";
    }

public:
    std::string imagePath = "/image";
    std::string image = png(64, 64);
    // The parameter after the semicolon must be ignored when the type is checked and dropped from
    // the result.
    std::string imageType = "image/png; charset=binary";
    int imageStatus = 200;
    int descriptionStatus = 200;
    bool enabled = true;
    // Computed once from `image`, which therefore has to be declared earlier. Changing `image`
    // later doesn't update it.
    std::string checksum = support::sha256Hex(image);
    std::shared_ptr<FileCommunityQRCodeCache> cache =
        std::make_shared<FileCommunityQRCodeCache>(folder.path() / "Caches");
    // Declared last because it takes the cache above. Images get their own transport, separate
    // from the account client, and it needs the test server's certificate authority file to
    // connect.
    MirelCommunityQRCodeService community{
        client, std::make_shared<CurlHTTPTransport>(service.certificateAuthorityFile()), cache};
};

TEST_F(CommunityService, DownloadsCachesAndFallsBackUntilSwitchedOff) {
    // The flag allows the cached code as a fallback; a reachable service is still asked first, as
    // the source shows.
    const LoadCommunityQRCodeResult fresh = community.loadQRCode({true}, {});
    ASSERT_TRUE(fresh.qrCode);
    EXPECT_EQ(fresh.qrCode->source, CommunityQRCodeSource::network);
    EXPECT_EQ(fresh.qrCode->contentType, "image/png");
    EXPECT_TRUE(service.requestsTo("/app/community/mirel").at(0).header("authorization").empty());

    descriptionStatus = 503;
    const LoadCommunityQRCodeResult cached = community.loadQRCode({true}, {});
    ASSERT_TRUE(cached.qrCode);
    EXPECT_EQ(cached.qrCode->source, CommunityQRCodeSource::lastValidCache);
    // The cache still holds the code, but without the flag the failure has to reach the caller.
    EXPECT_THROW(community.loadQRCode({false}, {}), AccountFailure);

    descriptionStatus = 404;  // the service's switch-off
    // A 404 counts as an answer and not as an outage, so even with the flag set the cached code
    // isn't shown.
    EXPECT_FALSE(community.loadQRCode({true}, {}).isEnabled);
    descriptionStatus = 503;
    EXPECT_THROW(community.loadQRCode({true}, {}), AccountFailure);  // the cache is gone
}

TEST_F(CommunityService, ImagesAreCheckedBeforeTheyAreShown) {
    struct Case {
        std::function<void(CommunityService&)> change;
        std::string message;
    };
    // The cases also fix the order of the checks. Both oversized images keep the old checksum, so
    // size must be tested before the digest. The picture 4097 pixels wide gets a matching
    // checksum, so only its dimensions can fail. 64 zeros are a well-formed digest that doesn't
    // match, while "abc" is no digest at all and makes the description itself unreadable.
    const Case cases[] = {
        {[](auto& test) { test.imageType = "image/gif"; }, "社群二维码图片格式不受支持。"},
        {[](auto& test) { test.checksum = std::string(64, '0'); }, "社群二维码完整性校验失败。"},
        {[](auto& test) {
             test.image = png(4097, 1);
             test.checksum = support::sha256Hex(test.image);
         },
         "社群二维码图片尺寸无效。"},
        {[](auto& test) {
             test.image.assign(MirelCommunityQRCodeService::kMaximumImageBytes + 1, 'x');
         },
         "社群二维码图片过大。"},
        // Declared far past the cap: refused before any of the body is read.
        {[](auto& test) { test.image.assign(5 * 1024 * 1024, 'x'); }, "社群二维码图片过大。"},
        {[](auto& test) { test.checksum = "abc"; },
         "The account service returned data that couldn't be read."},
    };
    for (const Case& test : cases) {
        // Restored after each case; otherwise the wrong type from the first case would remain and
        // hide the failures the later ones expect.
        const std::string keepImage = image;
        const std::string keepType = imageType;
        const std::string keepChecksum = checksum;
        test.change(*this);
        try {
            community.loadQRCode({false}, {});
            ADD_FAILURE() << test.message;
        } catch (const AccountFailure& failure) {
            EXPECT_EQ(failure.message, test.message);
        }
        image = keepImage;
        imageType = keepType;
        checksum = keepChecksum;
    }
}

TEST_F(CommunityService, ImagesFollowRedirectsToHTTPSOnly) {
    imagePath = "/moved";
    const LoadCommunityQRCodeResult moved = community.loadQRCode({false}, {});
    ASSERT_TRUE(moved.qrCode);
    EXPECT_EQ(moved.qrCode->imageData, image);
    // The redirect was followed exactly once; this count is the base for the check after the next
    // load.
    EXPECT_EQ(service.requestsTo("/image").size(), 1u);

    imagePath = "/downgraded";
    EXPECT_THROW(community.loadQRCode({false}, {}), AccountFailure);
    // Still one: the step down to plain HTTP was refused without another image request reaching
    // the handler.
    EXPECT_EQ(service.requestsTo("/image").size(), 1u);

    // An answer that came from an address with a user name is not accepted.
    imagePath = "/credentialed";
    try {
        community.loadQRCode({false}, {});
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.message, "The account service returned data that couldn't be read.");
    }
}

}  // namespace
}  // namespace mirel::account::testing
