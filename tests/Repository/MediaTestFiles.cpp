/*
 * Builds the media files that the repository tests feed to the code under test. Still images come
 * from Qt and are then patched at fixed byte offsets where a test needs a special header. Movies
 * go through FFmpeg in a strict order: set up the encoders and streams, write the header, encode
 * and mux all video, then all audio, and finish with the trailer. Failures while encoding an image
 * or a movie are thrown as runtime_error, so a broken fixture does not pass for a finding about
 * the tested code.
 */
#include "Repository/MediaTestFiles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
}

#include <QBuffer>
#include <QImage>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace mirel::testing::media {

namespace {

// FFmpeg reports errors as negative values. Zero and positive results both count as success.
void check(int result, const char* step) {
    if (result < 0) {
        throw std::runtime_error(std::string("movie fixture: ") + step + " failed");
    }
}

// Bitwise form of the reflected CRC-32 that PNG uses for its chunks. The range from offset to
// offset + length must lie inside the string, as nothing checks it.
std::uint32_t crc32(const std::string& bytes, std::size_t offset, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t index = offset; index < offset + length; ++index) {
        // The cast stops a byte of 0x80 or more from being sign-extended into the upper bits.
        crc ^= static_cast<unsigned char>(bytes[index]);
        for (int bit = 0; bit < 8; ++bit) {
            // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is applied only when the bit shifted out was 1.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Overwrites four existing bytes and never grows the string. For example, 16384 (0x4000) is stored
// as 00 00 40 00.
void putBigEndian32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (int index = 0; index < 4; ++index) {
        bytes[offset + index] = static_cast<char>((value >> (24 - 8 * index)) & 0xFF);
    }
}

// Both pointers stay null when the movie lacks this track. The codec context is freed by
// writeMovie, while the stream belongs to the output context.
struct Track {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
};

// Sends one frame and writes every packet the encoder has ready. An encoder may hold frames back,
// so a call can write no packet at all. A null frame ends the input and drains the rest, after
// which the encoder takes no more frames.
void writePackets(AVFormatContext* output, Track& track, const AVFrame* frame) {
    check(avcodec_send_frame(track.codec, frame), "sending a frame");
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(track.codec, packet) == 0) {
        if (packet->duration == 0 && track.codec->codec_type == AVMEDIA_TYPE_VIDEO) {
            packet->duration = 1;  // one frame, so the last frame counts towards the length
        }
        // Timestamps count in the encoder's time base, but the muxer may have chosen another one
        // for the stream when the header was written. With 1/10 and 1/10240, for example, frame 3
        // becomes 3072.
        av_packet_rescale_ts(packet, track.codec->time_base, track.stream->time_base);
        packet->stream_index = track.stream->index;
        // This call takes over the packet's data and leaves the packet blank, so the loop can fill
        // it again.
        check(av_interleaved_write_frame(output, packet), "writing a packet");
    }
    av_packet_free(&packet);
}

// H.264 and HEVC encoders are looked up by library name, because a lookup by codec ID could pick
// another encoder that lacks the options set in writeMovie. An unknown name and an FFmpeg build
// without the encoder both end in the same exception.
const AVCodec* videoEncoder(const std::string& codec) {
    const AVCodec* encoder = nullptr;
    if (codec == "mpeg4") {
        encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    } else if (codec == "h264") {
        encoder = avcodec_find_encoder_by_name("libx264");
    } else if (codec == "hevc") {
        encoder = avcodec_find_encoder_by_name("libx265");
    }
    if (encoder == nullptr) {
        throw std::runtime_error("movie fixture: no encoder for " + codec);
    }
    return encoder;
}

}  // namespace

// A file that cannot be opened gives an empty string, not an error.
std::string readBytes(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string monoWAV(std::uint32_t samples) {
    auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
        return out;
    };
    // Two bytes for each sample. The RIFF size leaves out its own first 8 bytes, so the 44-byte
    // header adds 36: one sample gives 2 data bytes and a RIFF size of 38.
    const std::uint32_t dataBytes = samples * 2;
    std::string file = "RIFF" + le(36 + dataBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
                       le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" +
                       le(dataBytes, 4);
    // The mask keeps values within 0 to 32767, so no sample is negative. The ramp wraps at sample
    // 886, where 32782 becomes 14.
    for (std::uint32_t i = 0; i < samples; ++i) {
        file += le((i * 37) & 0x7FFF, 2);
    }
    return file;
}

std::string encodeImage(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) {
        throw std::runtime_error("image fixture: cannot encode");
    }
    return bytes.toStdString();
}

// The same seed gives the same pixels on every run, because the standard fixes the sequence of
// mt19937. Each 32-bit number fills one four-byte pixel, alpha included.
std::string noisePNG(int side, unsigned seed) {
    QImage image(side, side, QImage::Format_RGBA8888);
    std::mt19937 random(seed);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            line[x] = random();
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        throw std::runtime_error("image fixture: cannot encode");
    }
    return bytes.toStdString();
}

std::string jpegWithOrientation(int width, int height, int orientation) {
    const std::string jpeg = encodeImage(width, height, "JPEG");
    // APP1 "Exif" with a big-endian TIFF header and one IFD entry: Orientation (0x0112), SHORT.
    std::string exif(
        "\xFF\xE1\x00\x22"
        "Exif\x00\x00"
        "MM\x00\x2A\x00\x00\x00\x08"
        "\x00\x01"
        "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x00\x00\x00"
        "\x00\x00\x00\x00",
        36);
    // The tag's value field starts at offset 28 of this block. A big-endian SHORT has its low byte
    // second, hence 29.
    exif[29] = static_cast<char>(orientation);
    // A JPEG starts with a two-byte start marker, and the EXIF block has to come after it and
    // before the image data.
    return jpeg.substr(0, 2) + exif + jpeg.substr(2);
}

// In a PNG the IHDR type is at offset 12, width at 16, height at 20 and the chunk's CRC at 29. The
// CRC covers the type and 13 data bytes, 17 in all, so it must be computed after both sizes are in
// place.
std::string pngClaimingSize(std::uint32_t width, std::uint32_t height) {
    std::string png = encodeImage(4, 4, "PNG");
    putBigEndian32(png, 16, width);
    putBigEndian32(png, 20, height);
    putBigEndian32(png, 29, crc32(png, 12, 17));
    return png;
}

void writeMovie(const std::filesystem::path& file, const MovieOptions& options) {
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* output = nullptr;
    // The muxer follows options.container and not the file's extension, which lets tests store a
    // movie under a misleading name.
    check(avformat_alloc_output_context2(&output, nullptr, options.container.c_str(), file.c_str()),
          "choosing the muxer");
    const bool globalHeader = (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    Track video;
    Track audio;

    if (options.hasVideo) {
        const AVCodec* encoder = videoEncoder(options.videoCodec);
        video.codec = avcodec_alloc_context3(encoder);
        video.codec->width = options.width;
        video.codec->height = options.height;
        video.codec->time_base = {1, options.framesPerSecond};
        video.codec->framerate = {options.framesPerSecond, 1};
        video.codec->pix_fmt = AV_PIX_FMT_YUV420P;
        video.codec->gop_size = 1;
        // Such containers keep codec setup data in the file header. The flag must be set before
        // the encoder is opened, since that is when the data is produced.
        if (globalHeader) {
            video.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* settings = nullptr;
        if (options.videoCodec == "h264") {
            av_dict_set(&settings, "preset", "ultrafast", 0);
        } else if (options.videoCodec == "hevc") {
            av_dict_set(&settings, "preset", "ultrafast", 0);
            av_dict_set(&settings, "x265-params", "log-level=none", 0);
        }
        const int opened = avcodec_open2(video.codec, encoder, &settings);
        // Freed before the result is checked, so the dictionary is also released when opening
        // fails.
        av_dict_free(&settings);
        check(opened, "opening the video encoder");
        video.stream = avformat_new_stream(output, nullptr);
        video.stream->time_base = video.codec->time_base;
        check(avcodec_parameters_from_context(video.stream->codecpar, video.codec),
              "describing the video");
        if (options.videoCodec == "hevc") {
            video.stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
        }
        // The rotation is stored as a 3 x 3 matrix beside the track and the pixels stay as they
        // are. It has to be attached before the header is written.
        if (options.rotationDegrees != 0) {
            auto* matrix = reinterpret_cast<std::int32_t*>(av_stream_new_side_data(
                video.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
            av_display_rotation_set(matrix, options.rotationDegrees);
        }
    }
    if (options.hasAudio) {
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
        audio.codec = avcodec_alloc_context3(encoder);
        audio.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio.codec->sample_rate = 44100;
        av_channel_layout_default(&audio.codec->ch_layout, 1);
        audio.codec->bit_rate = 64000;
        audio.codec->time_base = {1, 44100};
        if (globalHeader) {
            audio.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        check(avcodec_open2(audio.codec, encoder, nullptr), "opening the audio encoder");
        audio.stream = avformat_new_stream(output, nullptr);
        audio.stream->time_base = audio.codec->time_base;
        check(avcodec_parameters_from_context(audio.stream->codecpar, audio.codec),
              "describing the audio");
    }

    check(avio_open(&output->pb, file.c_str(), AVIO_FLAG_WRITE), "creating the file");
    // All streams must be complete by now. This call may also replace their time bases, which is
    // why packets are rescaled later.
    check(avformat_write_header(output, nullptr), "writing the header");

    AVFrame* frame = av_frame_alloc();
    if (options.hasVideo) {
        // Unreferencing the frame at the end of each turn clears its fields, so format and size
        // are set again. A new buffer is needed because the encoder may still hold the last one.
        for (int index = 0; index < options.frames; ++index) {
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = options.width;
            frame->height = options.height;
            check(av_frame_get_buffer(frame, 0), "allocating a frame");
            for (int y = 0; y < options.height; ++y) {
                for (int x = 0; x < options.width; ++x) {
                    // Rows are addressed through linesize, which can be larger than the width
                    // because of padding. The brightness wraps at 256, and the index term makes
                    // successive frames differ.
                    frame->data[0][y * frame->linesize[0] + x] =
                        static_cast<std::uint8_t>(x * 3 + y + index * 10);
                }
            }
            for (int y = 0; y < options.height / 2; ++y) {
                for (int x = 0; x < options.width / 2; ++x) {
                    frame->data[1][y * frame->linesize[1] + x] = 128;
                    frame->data[2][y * frame->linesize[2] + x] = 64;
                }
            }
            frame->pts = index;
            // With endSeconds 2 at 10 frames per second the last frame gets timestamp 19 and lasts
            // one tick, so the movie ends at 2.0 s. The result must be later than the timestamp of
            // the frame before it.
            if (options.endSeconds > 0 && index == options.frames - 1) {
                frame->pts = std::llround(options.endSeconds * options.framesPerSecond) - 1;
            }
            writePackets(output, video, frame);
            av_frame_unref(frame);
        }
        writePackets(output, video, nullptr);
    }
    if (options.hasAudio) {
        const int frameSize = audio.codec->frame_size;
        const auto startSample =
            static_cast<std::int64_t>(std::llround(options.audioStartSeconds * 44100));
        // Rounds up to whole encoder frames, so the sound can run slightly long. With 1024-sample
        // frames, 0.5 s needs 21.5 frames and becomes 22, about 0.511 s.
        const int frameCount =
            static_cast<int>(std::ceil(options.audioSeconds * 44100 / frameSize));
        for (int index = 0; index < frameCount; ++index) {
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->nb_samples = frameSize;
            frame->sample_rate = 44100;
            av_channel_layout_default(&frame->ch_layout, 1);
            check(av_frame_get_buffer(frame, 0), "allocating samples");
            auto* samples = reinterpret_cast<float*>(frame->data[0]);
            for (int sample = 0; sample < frameSize; ++sample) {
                // The phase counts samples across frames, so the tone has no jump at frame
                // borders.
                samples[sample] =
                    0.2f * std::sin(static_cast<float>(index * frameSize + sample) * 0.06f);
            }
            // Only the timestamps are shifted by the start time; no silence is encoded before it.
            frame->pts = startSample + static_cast<std::int64_t>(index) * frameSize;
            writePackets(output, audio, frame);
            av_frame_unref(frame);
        }
        writePackets(output, audio, nullptr);
    }
    av_frame_free(&frame);
    // Writes out packets still queued for interleaving and completes the file, so it must come
    // before the file is closed.
    check(av_write_trailer(output), "writing the trailer");
    avio_closep(&output->pb);
    avcodec_free_context(&video.codec);
    avcodec_free_context(&audio.codec);
    avformat_free_context(output);
}

}  // namespace mirel::testing::media
