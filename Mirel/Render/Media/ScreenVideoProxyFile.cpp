/*
 * Stores scaled video frames as separate JPEG pictures, one after another in a nameless file, and
 * reads any of them back by number. Writing runs from the scaler through the encoder to the end of
 * the file, and an entry with offset and size is recorded once the whole picture is written;
 * reading follows that entry back through a decoder and a second scaler. Both directions share one
 * lock and one packet. Bytes are taken from a space that several files may share, before they are
 * written, and go back when the file closes.
 */
#include "Mirel/Render/Media/ScreenVideoProxyFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "Mirel/Render/Media/FFmpegError.h"
#include "Mirel/Render/Media/FFmpegMediaInput.h"
#include "Mirel/Render/Media/FFmpegPointers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace mirel::render {
namespace {

// JPEG's quantiser scale: 1 is the finest; 2 keeps a screen's text and edges within about 45 dB.
constexpr int kProxyQuantiser = 2;

// Takes the code from the current errno, so callers that find the failure themselves (no space
// left, end of file) set errno first.
[[noreturn]] void throwProxyErrno(const std::string& step) {
    throw std::system_error(errno, std::generic_category(), step);
}

// An unnamed file in `folder`; where the file system has no unnamed files, a named one removed at
// once (it was made here: created exclusively).
int unnamedProxyFile(const std::filesystem::path& folder) {
    int file = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0) {
        return file;
    }
    std::string pattern = (folder / "mirel-screen-video-XXXXXX").string();
    // mkostemp writes the chosen name over the X's in `pattern`, so the same string then names the
    // file to unlink. The open descriptor keeps the nameless file alive.
    file = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (file < 0) {
        throwProxyErrno("create a screen video proxy");
    }
    ::unlink(pattern.c_str());
    return file;
}

}  // namespace

// Named (not file-local): the coding state below holds these, and it is declared in the header.
struct ProxyScalerDeleter {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
using ProxyScalerPointer = std::unique_ptr<SwsContext, ProxyScalerDeleter>;

namespace {

// JPEG's full range and BT.601 matrix, both ways.
void setProxyRange(SwsContext* scaler) {
    // Both sides are marked full range (1); otherwise swscale would treat the YUV444P planes as
    // limited range and shift the levels. Brightness 0 and contrast and saturation 1 << 16 (1.0 in
    // 16.16 fixed point) change nothing.
    const int* matrix = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(scaler, matrix, 1, matrix, 1, 0, 1 << 16, 1 << 16);
}

// The size matters to the encoder alone: a JPEG picture carries its own, which image() compares
// with the file's.
AVCodecContextPointer openProxyCoder(bool encoder, int width, int height) {
    const AVCodec* codec =
        encoder ? avcodec_find_encoder(AV_CODEC_ID_MJPEG) : avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr) {
        throw FFmpegError(AVERROR_ENCODER_NOT_FOUND, "find the JPEG coder");
    }
    AVCodecContextPointer context(avcodec_alloc_context3(codec));
    if (!context) {
        throw std::bad_alloc();
    }
    // With several threads a coder may hold pictures back; append() and image() count on one
    // output straight after each input.
    context->thread_count = 1;
    if (encoder) {
        context->width = width;
        context->height = height;
        // 4:4:4 keeps colour for every pixel, so coloured text does not blur; image() refuses a
        // decoded picture in another format.
        context->pix_fmt = AV_PIX_FMT_YUVJ444P;
        context->color_range = AVCOL_RANGE_JPEG;
        // The encoder needs a time base to open, but the rate is nominal: pictures are found by
        // number, and no times are stored.
        context->time_base = AVRational{1, 30};
        // Fixed quality instead of a bit rate. The value is in lambda units, hence FF_QP2LAMBDA,
        // and append() sets the same one on each picture, so the two change together.
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * kProxyQuantiser;
        context->qmin = 1;
        context->qmax = kProxyQuantiser;
    }
    checkFFmpeg(avcodec_open2(context.get(), codec, nullptr), "open the JPEG coder");
    return context;
}

}  // namespace

std::int64_t ScreenVideoProxySpace::of(const std::filesystem::path& folder, std::int64_t reserved) {
    struct statfs system {};
    struct statvfs space {};
    if (::statfs(folder.c_str(), &system) != 0 || ::statvfs(folder.c_str(), &space) != 0) {
        return 0;
    }
    // Files there are pages of memory.
    if (system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC) {
        return 0;
    }
    // With 4096-byte blocks, 103 of them free and 10000 bytes reserved, the reserve rounds up to 3
    // blocks, and half of the other 100 gives 50 blocks, or 204800 bytes.
    const auto blocks = static_cast<std::uint64_t>(space.f_bavail);
    const auto blockSize = static_cast<std::uint64_t>(space.f_frsize);
    const auto largest = static_cast<std::uint64_t>(kLargestSpace);
    if (blockSize == 0) {
        return 0;
    }
    // In blocks first: the free bytes themselves may not fit in 64 bits.
    const std::uint64_t reservedBlocks =
        reserved <= 0 ? 0 : (static_cast<std::uint64_t>(reserved) + blockSize - 1) / blockSize;
    if (blocks <= reservedBlocks) {
        return 0;
    }
    return static_cast<std::int64_t>(std::min((blocks - reservedBlocks) / 2, largest / blockSize) *
                                     blockSize);
}

// A failed exchange reloads `left`, so the test is repeated against what other files have taken
// meanwhile, and two of them cannot both get the last bytes.
bool ScreenVideoProxySpace::take(std::int64_t bytes) {
    std::int64_t left = left_.load();
    do {
        if (bytes > left) {
            return false;
        }
    } while (!left_.compare_exchange_weak(left, left - bytes));
    return true;
}

// The encoder, its scaler and the picture go in finishWriting(); the packet stays because image()
// reads into it too.
struct ScreenVideoProxyFile::Coding {
    AVCodecContextPointer encoder;
    ProxyScalerPointer encodeScaler;
    // The source size encodeScaler was made for; append() makes a new scaler when it changes.
    int scaledFromWidth = 0;
    int scaledFromHeight = 0;
    AVFramePointer picture;
    AVPacketPointer packet;
    AVCodecContextPointer decoder;
    ProxyScalerPointer decodeScaler;
    AVFramePointer decoded;
    std::int64_t pts = 0;
};

ScreenVideoProxyFile::ScreenVideoProxyFile(const std::filesystem::path& folder, int width,
                                           int height, std::shared_ptr<ScreenVideoProxySpace> space)
    : width_(width),
      height_(height),
      space_(std::move(space)),
      coding_(std::make_unique<Coding>()) {
    if (width < 1 || height < 1 || !space_) {
        throw std::invalid_argument("screen video proxy size");
    }
    coding_->encoder = openProxyCoder(true, width, height);
    coding_->decoder = openProxyCoder(false, width, height);
    coding_->picture.reset(av_frame_alloc());
    coding_->packet.reset(av_packet_alloc());
    coding_->decoded.reset(av_frame_alloc());
    if (!coding_->picture || !coding_->packet || !coding_->decoded) {
        throw std::bad_alloc();
    }
    // av_frame_get_buffer sizes the planes from the format and dimensions, so these are set first.
    coding_->picture->format = AV_PIX_FMT_YUVJ444P;
    coding_->picture->width = width;
    coding_->picture->height = height;
    coding_->picture->color_range = AVCOL_RANGE_JPEG;
    checkFFmpeg(av_frame_get_buffer(coding_->picture.get(), 0), "allocate a proxy picture");
    // Opened last: the destructor does not run for a constructor that throws, so a failure above
    // leaves no descriptor open.
    file_ = unnamedProxyFile(folder);
}

ScreenVideoProxyFile::~ScreenVideoProxyFile() {
    if (file_ >= 0) {
        ::close(file_);
        // end_ counts whole pictures; append() has already given back the bytes of a failed one.
        space_->give(end_);
    }
}

std::size_t ScreenVideoProxyFile::count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// Entries and end_ change after the last byte is written, so a failure before that leaves the
// earlier pictures and their numbers as they were.
std::size_t ScreenVideoProxyFile::append(const engine::ImageData& frame, int left, int top,
                                         int width, int height) {
    std::lock_guard lock(mutex_);
    Coding& coding = *coding_;
    if (!coding.encoder) {
        throw std::logic_error("screen video proxy already finished");
    }
    // Subtracting avoids an overflow in left + width. In a frame 1920 wide, a part 800 wide may
    // start at 1120 but not at 1121.
    if (frame.format != engine::PixelFormat::rgba8SRGB || !frame.isValid() || frame.isCubeMap() ||
        left < 0 || top < 0 || width < 1 || height < 1 || left > frame.width - width ||
        top > frame.height - height) {
        throw std::invalid_argument("screen video proxy frame");
    }
    if (!coding.encodeScaler || coding.scaledFromWidth != width ||
        coding.scaledFromHeight != height) {
        // An area filter: each picture pixel averages the frame's pixels it covers.
        // Full-range 4:4:4 as the JPEG picture holds it (the planes of the coder's deprecated
        // full-range format).
        coding.encodeScaler.reset(sws_getContext(width, height, AV_PIX_FMT_RGBA, width_, height_,
                                                 AV_PIX_FMT_YUV444P, SWS_AREA | SWS_ACCURATE_RND,
                                                 nullptr, nullptr, nullptr));
        if (!coding.encodeScaler) {
            throw FFmpegError(AVERROR(EINVAL), "scale a screen video frame");
        }
        setProxyRange(coding.encodeScaler.get());
        coding.scaledFromWidth = width;
        coding.scaledFromHeight = height;
    }
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame one of its own before it is overwritten.
    checkFFmpeg(av_frame_make_writable(coding.picture.get()), "write a proxy picture");
    // The stride is that of the whole frame, so the scaler steps over pixels beside the part. For
    // a frame 1920 wide, left 10 and top 2 start at byte 2 * 7680 + 40 = 15400.
    const std::size_t stride = static_cast<std::size_t>(frame.width) * 4;
    const std::uint8_t* source[4] = {frame.bytes.data() + static_cast<std::size_t>(top) * stride +
                                         static_cast<std::size_t>(left) * 4,
                                     nullptr, nullptr, nullptr};
    const int strides[4] = {frame.width * 4, 0, 0, 0};
    sws_scale(coding.encodeScaler.get(), source, strides, 0, height, coding.picture->data,
              coding.picture->linesize);
    coding.picture->pts = coding.pts++;
    coding.picture->quality = FF_QP2LAMBDA * kProxyQuantiser;
    checkFFmpeg(avcodec_send_frame(coding.encoder.get(), coding.picture.get()),
                "code a proxy picture");
    checkFFmpeg(avcodec_receive_packet(coding.encoder.get(), coding.packet.get()),
                "code a proxy picture");
    const std::uint8_t* bytes = coding.packet->data;
    std::int64_t remaining = coding.packet->size;
    // A frame held on screen (a slower recording, the samples of one frame) codes alike.
    if (!entries_.empty() && lastPicture_.size() == static_cast<std::size_t>(remaining) &&
        std::memcmp(lastPicture_.data(), bytes, lastPicture_.size()) == 0) {
        av_packet_unref(coding.packet.get());
        // Just the last stored picture is compared: frames A, A, B, A get the numbers 0, 0, 1, 2.
        return entries_.size() - 1;
    }
    if (!space_->take(remaining)) {
        av_packet_unref(coding.packet.get());
        errno = ENOSPC;
        throwProxyErrno("keep a screen video proxy within its space");
    }
    std::int64_t at = end_;
    while (remaining > 0) {
        // pwrite may write less than asked, so the loop goes on from where it stopped.
        const ssize_t written = ::pwrite(file_, bytes, static_cast<std::size_t>(remaining), at);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                // A write of 0 bytes sets no errno.
                errno = EIO;
            }
            // What this picture took goes back; the bytes written of it are overwritten next.
            space_->give(coding.packet->size);
            av_packet_unref(coding.packet.get());
            throwProxyErrno("write a screen video proxy");
        }
        bytes += written;
        remaining -= written;
        at += written;
    }
    lastPicture_.assign(coding.packet->data, coding.packet->data + coding.packet->size);
    entries_.push_back({end_, coding.packet->size});
    end_ = at;
    av_packet_unref(coding.packet.get());
    return entries_.size() - 1;
}

// From here append() throws std::logic_error, while image() still works with the decoder and
// packet that remain.
void ScreenVideoProxyFile::finishWriting() {
    std::lock_guard lock(mutex_);
    coding_->encoder.reset();
    coding_->encodeScaler.reset();
    coding_->picture.reset();
    lastPicture_.clear();
    lastPicture_.shrink_to_fit();
}

engine::ImageData ScreenVideoProxyFile::image(std::size_t index) {
    std::lock_guard lock(mutex_);
    const Entry entry = entries_.at(index);
    Coding& coding = *coding_;
    AVPacket* packet = coding.packet.get();
    av_packet_unref(packet);
    // av_new_packet also adds the zeroed padding that decoders may read past the data.
    checkFFmpeg(av_new_packet(packet, static_cast<int>(entry.size)), "read a proxy picture");
    std::int64_t done = 0;
    while (done < entry.size) {
        const ssize_t read =
            ::pread(file_, packet->data + done, static_cast<std::size_t>(entry.size - done),
                    entry.offset + done);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            // The file ended inside the picture, which sets no errno.
            if (read == 0) {
                errno = EIO;
            }
            av_packet_unref(packet);
            throwProxyErrno("read a screen video proxy");
        }
        done += read;
    }
    // The result is kept so that the packet is released before a failure is thrown.
    const int sent = avcodec_send_packet(coding.decoder.get(), packet);
    av_packet_unref(packet);
    checkFFmpeg(sent, "decode a proxy picture");
    AVFrame* decoded = coding.decoded.get();
    checkFFmpeg(avcodec_receive_frame(coding.decoder.get(), decoded), "decode a proxy picture");
    // The scaler and the output buffer are laid out for width_ x height_, so another size would
    // make sws_scale read beyond the decoded planes.
    if (decoded->width != width_ || decoded->height != height_) {
        av_frame_unref(decoded);
        throw FFmpegError(AVERROR_INVALIDDATA, "decode a proxy picture");
    }
    if (decoded->format != AV_PIX_FMT_YUVJ444P) {
        av_frame_unref(decoded);
        throw FFmpegError(AVERROR_INVALIDDATA, "decode a proxy picture");
    }
    if (!coding.decodeScaler) {
        // Source and target sizes are equal, so point sampling suffices and just the colours are
        // converted. The scaler is made at the first read and kept.
        coding.decodeScaler.reset(
            sws_getContext(width_, height_, AV_PIX_FMT_YUV444P, width_, height_, AV_PIX_FMT_RGBA,
                           SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        if (!coding.decodeScaler) {
            av_frame_unref(decoded);
            throw FFmpegError(AVERROR(EINVAL), "convert a proxy picture");
        }
        setProxyRange(coding.decodeScaler.get());
    }
    engine::ImageData image;
    image.width = width_;
    image.height = height_;
    image.format = engine::PixelFormat::rgba8SRGB;
    image.bytes.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    std::uint8_t* target[4] = {image.bytes.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {width_ * 4, 0, 0, 0};
    sws_scale(coding.decodeScaler.get(), decoded->data, decoded->linesize, 0, height_, target,
              strides);
    av_frame_unref(decoded);
    return image;
}

}  // namespace mirel::render
