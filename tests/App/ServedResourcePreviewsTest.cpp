#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <vector>

#include "Mirel/App/Launch/ServedResourcePreviews.h"
#include "Mirel/Downloads/ResourceAccessServicing.h"
#include "TestSupport/TestSupport.h"

namespace mirel::app {
namespace {

// The web service's resource calls: only the preview is asked for here.
class PreviewService final : public downloads::ResourceAccessServicing {
public:
    downloads::ResourceAccessCatalogSnapshot loadResourceAccessCatalog(std::stop_token) override {
        throw std::logic_error("not asked");
    }
    downloads::ResourceAccessServiceAuthorizationDecision authorizeResourceAccess(
        const downloads::ResourceAccessAuthorizationRequest&, std::stop_token) override {
        throw std::logic_error("not asked");
    }
    downloads::ResourceDownloadGrant redeemResourceDownload(const std::string&, const std::string&,
                                                            std::stop_token) override {
        throw std::logic_error("not asked");
    }
    std::string loadResourcePreview(const std::string& path, std::stop_token) override {
        paths.push_back(path);
        return bytes;
    }

    std::string bytes;
    std::vector<std::string> paths;
};

std::string pngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data.toStdString();
}

// A downloadable resource's card asks the loader for its preview: the loader fetches it from the
// web service once, keeps it on disk, and shows it.
TEST(ServedResourcePreviewsTest, AResourceCardShowsThePreviewTheServiceServes) {
    mirel::testing::TemporaryDirectory folder;
    auto service = std::make_shared<PreviewService>();
    service->bytes = pngBytes(400, 200);
    ServedResourcePreviews previews(service);
    dashboard::DashboardThumbnailLoader loader(dashboard::DashboardThumbnailLoader::Configuration{
        std::nullopt, folder.path() / "Thumbnails", folder.path() / "Previews", &previews,
        std::nullopt, dashboard::DashboardThumbnailMemoryCache::kDefaultByteBudget});
    const dashboard::DashboardPreviewReference reference{
        dashboard::DashboardPreviewSource::resourceCatalog, "device_phone",
        "resources/device_phone/preview.png"};
    const std::optional<QImage> image = loader.image(reference, 128);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 128);
    EXPECT_EQ(service->paths, std::vector<std::string>{"resources/device_phone/preview.png"});

    // A fresh loader (the next start) reads the kept copy without asking the service again.
    dashboard::DashboardThumbnailLoader next(loader.configuration());
    EXPECT_TRUE(next.image(reference, 128));
    EXPECT_EQ(service->paths.size(), 1u);
}

}  // namespace
}  // namespace mirel::app
